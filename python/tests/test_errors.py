"""Bad input gives a Python exception that says what is wrong, never a crash; a failed write
leaves no part of a file."""
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import planecut
from conftest import CUBE_QUADS, cube_vertices, sample, torus

V = cube_vertices()


@pytest.mark.parametrize(
    "vertices, faces, error, message",
    [
        (V[:, :2], CUBE_QUADS, ValueError, r"vertices must have the shape \(n, 3\), not \(8, 2\)"),
        (V.ravel(), CUBE_QUADS, ValueError, r"shape \(n, 3\), not \(24,\)"),
        (V, CUBE_QUADS[:, :2], ValueError, r"faces must have the shape \(m, 3\) .* not \(6, 2\)"),
        (V, np.zeros((2, 5), np.int32), ValueError, r"\(m, 4\) for quads"),
        (V, CUBE_QUADS.astype(np.float64), TypeError, "faces must hold integers .* not float64"),
        (V.astype(complex), CUBE_QUADS, TypeError, "vertices must hold real numbers, not complex128"),
        (np.array([["a", "b", "c"]]), [[0, 0, 0]], TypeError, "real numbers"),
        ("not an array", CUBE_QUADS, TypeError, "vertices must hold real numbers, not <U12"),
        (V, CUBE_QUADS + 1, ValueError, r"faces\[1, 2\] = 8 is out of range: the mesh has 8 vertices \(0 to 7\)"),
        (V, CUBE_QUADS - 1, ValueError, r"faces\[0, 0\] = -1 is out of range"),
        (V, CUBE_QUADS.astype(np.int64) + 2**40, ValueError, "is out of range"),
        (V, CUBE_QUADS.astype(np.uint64) + 2**63, ValueError, "beyond any vertex"),
        (np.where(np.arange(24).reshape(8, 3) == 4, np.nan, V), CUBE_QUADS, ValueError,
         r"vertices\[1\] = \(1, nan, -1\) is not a finite point"),
        (np.where(np.arange(24).reshape(8, 3) == 0, -np.inf, V), CUBE_QUADS, ValueError, "not a finite point"),
        (V * 1e39, CUBE_QUADS, ValueError, r"beyond the float range"),
        (np.zeros((0, 3)), np.zeros((0, 3), np.int32), ValueError, "The mesh has no vertices"),
        (np.ones((4, 3)), [[0, 1, 2]], ValueError, "no extent: all its vertices are at one point"),
    ],
)
def test_bad_arrays(vertices, faces, error, message):
    with pytest.raises(error, match=message):
        planecut.Mesh(vertices, faces)


def test_a_point_cloud_without_faces_cuts_to_nothing():
    mesh = planecut.Mesh(V, np.zeros((0, 3), np.int32))
    s = mesh.section((0, 0, 0), (0, 0, 1))
    assert s.loops == [] and s.area == 0 and s.segments.shape == (0, 2, 3)
    assert s.properties()["area"] == 0 and not s.complete


@pytest.mark.parametrize(
    "point, normal, message",
    [
        ((0, 0, np.nan), (0, 0, 1), r"finite numbers: point \(0, 0, nan\)"),
        ((0, 0, 0), (0, np.inf, 1), "finite numbers"),
        ((0, 0, 0), (0, 0, 0), "The normal is zero"),
        ((0, 0), (0, 0, 1), r"point must be three numbers \(x, y, z\), not \(0, 0\)"),
        ((0, 0, 0), "up", "normal must be three numbers"),
        ((1e38, 0, 0), (1, 0, 0), "too far from the mesh"),
    ],
)
def test_bad_planes(point, normal, message):
    mesh = planecut.Mesh(V, CUBE_QUADS)
    with pytest.raises(ValueError, match=message):
        mesh.section(point, normal)


def test_bad_plane_lists_and_sweeps():
    mesh = planecut.Mesh(V, CUBE_QUADS)
    with pytest.raises(ValueError, match=r"plane 1: The normal is zero"):
        mesh.sections([[0, 0, 0], [0, 0, 0.5]], [[0, 0, 1], [0, 0, 0]])
    with pytest.raises(ValueError, match="points and normals must be as many, not 2 and 3"):
        mesh.sections(np.zeros((2, 3)), np.ones((3, 3)))
    with pytest.raises(ValueError, match=r"normals must have the shape \(k, 3\) or \(3,\)"):
        mesh.sections(np.zeros((2, 3)), np.ones((2, 2)))
    cases = [
        (("w", 0, 1, 3), ValueError, "axis must be 'x', 'y', 'z', 'pca' or a direction"),
        (("z", 0, 1, 0), ValueError, "A sweep holds 1 to 1000000 planes, not 0"),
        (("z", 0, 1, 2_000_000), ValueError, "not 2000000"),
        (("z", "120%", 1, 3), ValueError, "start: a percentage from 0% to 100%, not 120%"),
        (("z", 0, "abc", 3), ValueError, "stop: expected a number or a percentage"),
        (("z", 0, float("nan"), 3), ValueError, "stop must be a finite number"),
        (("z", None, 1, 3), TypeError, "start must be a number"),
        (((0, 0, 0), 0, 1, 3), ValueError, "The axis is zero"),
        (("z", 0, 1e38, 3), ValueError, "too far from the mesh"),
    ]
    for args, error, message in cases:
        with pytest.raises(error, match=message):
            mesh.sweep(*args)
    flat = planecut.Mesh(np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0]]), [[0, 1, 2]])
    with pytest.raises(ValueError, match="no extent along z"):
        flat.sweep("z", "0%", "100%", 3)


def test_load_errors_say_why(tmp_path):
    with pytest.raises(FileNotFoundError, match="Can't open file .*missing.off: No such file"):
        planecut.load(tmp_path / "missing.off")
    folder = tmp_path / "folder.ply"
    folder.mkdir()
    with pytest.raises(IsADirectoryError, match="folder.ply"):
        planecut.load(folder)
    bad = tmp_path / "bad.off"
    bad.write_text("OFF\n3 1 0\n0 0 0\n1 0 x\n0 1 0\n3 0 1 2\n")
    with pytest.raises(ValueError, match=r"Error reading .*bad.off, line 4"):
        planecut.load(bad)
    out_of_range = tmp_path / "range.off"
    out_of_range.write_text("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n")
    with pytest.raises(ValueError, match="range.off"):
        planecut.load(out_of_range)
    empty = tmp_path / "empty.obj"
    empty.write_text("# nothing\n")
    with pytest.raises(ValueError, match="has no vertices"):
        planecut.load(empty)
    with pytest.raises(ValueError, match="Unknown file format.\nAccepted mesh files: .off, .ply"):
        planecut.load(tmp_path / "mesh.txt")
    with pytest.raises(ValueError, match="crop must be six numbers"):
        planecut.load(sample("torus.off"), crop=(0, 0, 0))
    with pytest.raises(ValueError, match=r"the crop box is empty \(x from 0.8 to 0.2\)"):
        planecut.load(sample("torus.off"), crop=(0.8, 0, 0, 0.2, 1, 1))
    # A crop box keeps only the faces inside it.
    half = planecut.load(sample("torus.ply"), crop=(0, 0, 0, 0.5, 1, 1))
    assert 0 < len(half.faces) < 1024


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file(tmp_path):
    f = tmp_path / "locked.off"
    f.write_text(open(sample("torus.off")).read())
    f.chmod(0)
    with pytest.raises(PermissionError, match="Permission denied"):
        planecut.load(f)


def test_messages_of_a_load():
    mesh = planecut.load(sample("torus.off"))
    assert mesh.messages[0] == "Object File Format."
    assert "Triangles: 512 Quads: 256" in mesh.messages


def test_svg_of_a_section(tmp_path):
    s = planecut.Mesh(*torus(32, 8, 1.0, 0.4)).section((0, 0, 0), (0, 0, 1))
    target = tmp_path / "cut.svg"
    s.to_svg(target)
    text = target.read_text()
    assert text.startswith("<?xml") or text.startswith("<svg")
    assert text.rstrip().endswith("</svg>")
    with pytest.raises(OSError, match="Unable to open file .*cut.svg to write"):
        s.to_svg(tmp_path / "no" / "such" / "folder" / "cut.svg")
    assert list(tmp_path.iterdir()) == [target]


def test_a_failed_svg_write_leaves_the_old_file_and_no_part(tmp_path):
    # A file size limit makes the write fail part of the way through, as a full disk would.
    script = textwrap.dedent(
        """
        import os, resource, signal, sys
        import planecut
        sys.path.insert(0, sys.argv[2])
        from conftest import uv_sphere
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        s = planecut.Mesh(*uv_sphere(512, 257)).section((0, 0, 0), (0, 0, 1))
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        try:
            s.to_svg(os.path.join(sys.argv[1], "cut.svg"))
        except OSError as e:
            print("OSError:", e)
        """
    )
    (tmp_path / "cut.svg").write_text("the old picture\n")
    here = os.path.dirname(os.path.abspath(__file__))
    run = subprocess.run(
        [sys.executable, "-c", script, str(tmp_path), here], capture_output=True, text=True, timeout=120
    )
    assert run.returncode == 0, run.stderr
    assert "OSError: Unable to write file" in run.stdout
    assert (tmp_path / "cut.svg").read_text() == "the old picture\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cut.svg"]
