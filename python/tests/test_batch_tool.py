"""A section from Python is the batch tool's section: the same points, loops, measurements and
section properties, to the last digit the tool's files hold (they print single precision)."""
import json
import subprocess

import numpy as np
import pytest

import planecut
from conftest import sample


def run_batch(tool, tmp_path, mesh, *actions):
    args = [tool, *actions, "--loops", "loops.json", "--measure", "measure.json", "--sections", "sections.json", mesh]
    run = subprocess.run(args, cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr

    def read(name):
        return json.loads((tmp_path / name).read_text())["planes"]

    return read("loops.json"), read("measure.json"), read("sections.json")


def f32(x):
    return np.asarray(x, dtype=np.float64).astype(np.float32)


def same_numbers(got, want, what):
    np.testing.assert_array_equal(f32(got), f32(want), err_msg=what)


def expect_same(sections, batch):
    loops, measure, props = batch
    assert len(sections) == len(loops) == len(measure) == len(props)
    for k, s in enumerate(sections):
        plane = f"plane {k + 1}"
        assert [L.closed for L in s.loops] == [L["closed"] for L in loops[k]["loops"]], plane
        for i, (L, want) in enumerate(zip(s.loops, loops[k]["loops"])):
            assert L.points.shape == (len(want["points"]), 3)
            same_numbers(L.points, want["points"], f"{plane} loop {i + 1} points")
        m = measure[k]
        same_numbers([s.area, s.length], [m["area"], m["length"]], f"{plane} area and length")
        for i, (L, want) in enumerate(zip(s.loops, m["loops"])):
            assert (len(L), L.depth, L.closed) == (want["points"], want["depth"], want["closed"])
            same_numbers([L.length, L.area, *L.centroid], [want["length"], want["area"], *want["centroid"]],
                         f"{plane} loop {i + 1} measurements")
        p = props[k]
        assert s.complete == p["complete"], plane
        same_numbers(s.offset, p["offset"], f"{plane} offset")
        total = s.properties()
        assert list(total) == list(p["total"])
        same_numbers(list(total.values()), list(p["total"].values()), f"{plane} section properties")
        regions = s.region_properties()
        assert len(regions) == len(p["regions"])
        for got, want in zip(regions, p["regions"]):
            same_numbers(list(got.values()), list(want.values()), f"{plane} region properties")


def test_planes_through_points(batch_tool, tmp_path):
    planes = [((0.1, 0.2, 0.05), (0.3, 0.2, 1)), ((0, 0, 0), (0, 0, 1)), ((0.7, -0.3, 0.1), (1, 0.5, 0.25)),
              ((0, 0, 0), (1, 0, 0)), ((0, 0, 5), (0, 0, 1))]
    # The batch tool reads its numbers in single precision: the same planes are floats here.
    points = f32([p for p, _ in planes]).astype(np.float64)
    normals = f32([n for _, n in planes]).astype(np.float64)
    actions = [w for p, n in zip(points, normals) for w in ("--plane-at", *(repr(float(x)) for x in [*p, *n]))]
    mesh = planecut.load(sample("torus.off"))  # triangles and quads
    sections = mesh.sections(points, normals)
    expect_same(sections, run_batch(batch_tool, tmp_path, sample("torus.off"), *actions))
    assert sections[-1].loops == []  # above the torus
    # One plane at a time is the same cut.
    for p, n, s in zip(points, normals, sections):
        np.testing.assert_array_equal(mesh.section(p, n).segments, s.segments)


@pytest.mark.parametrize(
    "file, sweep",
    [("torus.ply", ("z", "-0.35", "0.3", "6")), ("torus.ply", ("pca", "20%", "80%", "5")),
     ("bunny-like.obj", ("y", "10%", "90%", "7")), ("cube.stl", ("x", "-0.5", "0.5", "3")),
     ("octahedron.sub", ("z", "25%", "75%", "3"))],
)
def test_sweeps(batch_tool, tmp_path, file, sweep):
    axis, start, stop, n = sweep
    sections = planecut.load(sample(file)).sweep(axis, start, stop, int(n))
    expect_same(sections, run_batch(batch_tool, tmp_path, sample(file), "--sweep", *sweep))
    assert any(s.loops for s in sections)


def test_exports_are_the_batch_tools_files(batch_tool, tmp_path):
    """The module's DXF and VTP writers are the batch tool's: the same bytes for the same sweep."""
    sweep = ("z", "-0.35", "0.3", "6")
    sections = planecut.load(sample("torus.ply")).sweep("z", -0.35, 0.3, 6)
    run = subprocess.run([batch_tool, "--sweep", *sweep, "--dxf", "tool.dxf", "--vtp", "tool.vtp",
                          sample("torus.ply")], cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    planecut.to_dxf(sections, tmp_path / "py.dxf")
    planecut.to_vtp(sections, tmp_path / "py.vtp")
    assert (tmp_path / "py.dxf").read_bytes() == (tmp_path / "tool.dxf").read_bytes()
    assert (tmp_path / "py.vtp").read_bytes() == (tmp_path / "tool.vtp").read_bytes()
    # One section alone is a drawing of one plane.
    with_loops = next(s for s in sections if s.loops)
    with_loops.to_dxf(tmp_path / "one.dxf")
    with_loops.to_vtp(tmp_path / "one.vtp")
    assert (tmp_path / "one.dxf").read_text().count("\nPOLYLINE\n") == len(with_loops.loops)
    assert f'NumberOfLines="{len(with_loops.loops)}"' in (tmp_path / "one.vtp").read_text()
    # A folder that is not there: OSError with the writer's message, and no file.
    for write in (with_loops.to_dxf, with_loops.to_vtp):
        with pytest.raises(OSError, match="Unable to open file"):
            write(tmp_path / "missing" / "x")
    assert not (tmp_path / "missing").exists()


def test_tracks_are_the_batch_tools(batch_tool, tmp_path):
    """Tracks from Python follow the batch tool's --tracks: the same ids per loop, the same events."""
    sweep = ("x", "5%", "95%", "12")
    run = subprocess.run([batch_tool, "--sweep", *sweep, "--tracks", "t.json", "--tracks", "t.csv",
                          sample("torus.ply")], cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    want = json.loads((tmp_path / "t.json").read_text())
    mesh = planecut.load(sample("torus.ply"))
    got = planecut.tracks(mesh.sweep("x", "5%", "95%", 12))
    assert got["tracks"] == len(want["tracks"])
    assert [(e["plane"], e["kind"], e["from"], e["to"]) for e in got["events"]] == \
        [(e["plane"], e["kind"], e["from"], e["to"]) for e in want["events"]]
    rows = [line.split(",") for line in (tmp_path / "t.csv").read_text().splitlines()[1:]]
    flat = [(p + 1, t["loop"] + 1, t["track"]) for p, loops in enumerate(got["loops"]) for t in loops]
    assert flat == [(int(r[0]), int(r[1]), int(r[2])) for r in rows]
    # Across the flat torus: one ring opens into two arcs and closes again.
    assert [e["kind"] for e in got["events"]] == ["birth", "split", "merge", "death"]
    # Refused: one section, sections of two meshes, planes that are not parallel.
    with pytest.raises(ValueError, match="two sections or more"):
        planecut.tracks(mesh.sweep("z", -0.35, 0.3, 1))
    other = planecut.load(sample("torus.ply"))
    with pytest.raises(ValueError, match="one mesh"):
        planecut.tracks([mesh.section((0, 0, 0), (0, 0, 1)), other.section((0, 0, 0.1), (0, 0, 1))])
    with pytest.raises(ValueError, match="section 1"):
        planecut.tracks([mesh.section((0, 0, 0), (0, 0, 1)), mesh.section((0, 0, 0.1), (0, 1, 1))])
