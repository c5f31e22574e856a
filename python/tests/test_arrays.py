"""Meshes as numpy arrays: what is shared without a copy, what is converted, and the round trips."""
import threading

import numpy as np
import pytest

import planecut
from conftest import CUBE_QUADS, cube_vertices, sample, torus


def test_arrays_of_the_mesh_dtypes_are_kept_without_a_copy():
    v, f = torus(32, 8, 1.0, 0.4)
    v64 = v.astype(np.float64)
    mesh = planecut.Mesh(v64, f)
    assert mesh.vertices is v64
    assert mesh.faces is f
    assert mesh.triangles is f
    assert mesh.quads.shape == (0, 4)
    # The mesh refers to them: they can no longer be changed under it.
    assert not f.flags.writeable and not v64.flags.writeable
    with pytest.raises(ValueError):
        f[0, 0] = 10**6
    q = planecut.Mesh(cube_vertices(), CUBE_QUADS.copy())
    assert q.faces is q.quads
    assert q.triangles.shape == (0, 3)
    assert q.vertices.dtype == np.float32


@pytest.mark.parametrize("faces_dtype", [np.int64, np.uint16, np.int8])
def test_faces_of_other_dtypes_are_converted_and_the_callers_array_left_alone(faces_dtype):
    v, f = torus(8, 4, 1.0, 0.4)
    fv = f.astype(faces_dtype)
    mesh = planecut.Mesh(v, fv)
    assert mesh.faces.dtype == np.int32
    np.testing.assert_array_equal(mesh.faces, fv)
    assert not np.shares_memory(mesh.faces, fv)
    assert fv.flags.writeable and not mesh.faces.flags.writeable


@pytest.mark.parametrize("vertices_dtype", [np.int32, np.float16, np.dtype(">f8")])
def test_vertices_of_other_dtypes_are_converted_and_the_callers_array_left_alone(vertices_dtype):
    v, f = torus(8, 4, 1.0, 0.4)
    vv = (v * 10).astype(vertices_dtype)
    mesh = planecut.Mesh(vv, f)
    assert mesh.vertices.dtype == np.float64
    np.testing.assert_array_equal(mesh.vertices, vv)
    assert not np.shares_memory(mesh.vertices, vv)
    assert vv.flags.writeable and not mesh.vertices.flags.writeable


def test_views_of_writable_arrays_are_copied_so_changes_cannot_reach_the_cut():
    v, f = torus(32, 8, 1.0, 0.4)
    big = np.zeros((len(f) + 5, 3), dtype=np.int32)
    big[5:] = f
    view = big[5:]
    mesh = planecut.Mesh(v, view)
    before = mesh.section((0, 0, 0), (0, 0, 1)).area
    read_only = big[5:]
    read_only.flags.writeable = False  # still writable through big
    guarded = planecut.Mesh(v, read_only)
    big[5:] = 0  # through the base the views came from
    assert not np.shares_memory(mesh.faces, big) and not np.shares_memory(guarded.faces, big)
    assert mesh.section((0, 0, 0), (0, 0, 1)).area == before
    assert guarded.section((0, 0, 0), (0, 0, 1)).area == before
    # Lists work too.
    listed = planecut.Mesh(v.tolist(), f.tolist())
    assert listed.section((0, 0, 0), (0, 0, 1)).area == pytest.approx(before, abs=1e-6)


def test_loaded_faces_are_the_models_own_array():
    mesh = planecut.load(sample("torus.ply"))
    a, b = mesh.faces, mesh.faces
    assert a.shape == (1024, 3) and a.dtype == np.int32
    assert a.ctypes.data == b.ctypes.data  # the same memory each time: no copy
    assert a.base is mesh
    assert not a.flags.writeable
    with pytest.raises(ValueError):
        a.flags.writeable = True
    # The view keeps the mesh alive.
    del mesh
    assert a.max() == 511


def test_loaded_vertices_and_bounds_in_file_units():
    mesh = planecut.load(sample("torus.off"))
    assert mesh.vertices.shape == (512, 3)
    assert mesh.vertices is mesh.vertices  # computed once, kept
    # The file's first vertex, within a float step of the display cube.
    with open(sample("torus.off")) as f:
        lines = [line.split() for line in f if line.strip() and not line.startswith("#")]
    first = np.array(lines[2], dtype=np.float64)
    np.testing.assert_allclose(mesh.vertices[0], first, atol=3e-7)
    np.testing.assert_allclose(mesh.bounds, [[-1.4, -1.4, -0.4], [1.4, 1.4, 0.4]], atol=3e-7)
    assert mesh.triangles.shape == (512, 3) and mesh.quads.shape == (256, 4)
    with pytest.raises(ValueError, match="512 triangles and 256 quads"):
        mesh.faces


def test_a_loaded_mesh_and_its_arrays_cut_alike():
    loaded = planecut.load(sample("torus.ply"))
    again = planecut.Mesh(loaded.vertices, loaded.faces)
    # Arrays nobody can write are shared as they are.
    assert np.shares_memory(again.faces, loaded.faces)
    assert again.vertices is loaded.vertices
    for z in (-0.25, 0.0, 0.31):
        a = loaded.section((0, 0, z), (0.1, 0.2, 1))
        b = again.section((0, 0, z), (0.1, 0.2, 1))
        assert len(a.loops) == len(b.loops)
        assert a.area == pytest.approx(b.area, rel=1e-6)
        for la, lb in zip(a.loops, b.loops):
            # Two cubes, two roundings: a crossing along an edge that runs almost in the plane
            # moves by a few float steps of the display cube.
            np.testing.assert_allclose(la.points, lb.points, atol=1e-5)


def test_repr_says_what_a_thing_is():
    mesh = planecut.Mesh(cube_vertices(), CUBE_QUADS)
    assert repr(mesh) == (
        "<planecut.Mesh from arrays: 8 vertices, 0 triangles, 6 quads, bounds (-1, -1, -1) to (1, 1, 1)>"
    )
    s = mesh.section((0, 0, 0.5), (0, 0, 1))
    assert repr(s) == "<planecut.Section through (0, 0, 0.5) normal (0, 0, 1): 1 loop, area 4, length 8>"
    assert repr(s.loops[0]) == "<planecut.Loop: closed, 8 points, length 8, area 4, outer boundary>"
    assert "torus.off" in repr(planecut.load(sample("torus.off")))


def test_help_and_docstrings():
    assert "planecut" in planecut.__doc__ and "Example" in planecut.__doc__
    for thing in (planecut.load, planecut.Mesh, planecut.Mesh.section, planecut.Mesh.sweep,
                  planecut.Mesh.sections, planecut.Section.properties, planecut.Section.to_svg,
                  planecut.Loop.points, planecut.Mesh.faces, planecut.Mesh.vertices):
        assert thing.__doc__ and len(thing.__doc__) > 40, thing
    assert planecut.__version__


def test_threads_cutting_one_mesh_get_what_one_thread_gets(torus_mesh):
    planes = [((0, 0, z), (0.2, 0.1, 1)) for z in np.linspace(-0.35, 0.35, 30)]
    expected = [torus_mesh.section(p, n).segments for p, n in planes]
    results = {}

    def work(k):
        if k % 2:
            results[k] = [s.segments for s in torus_mesh.sections([p for p, _ in planes], (0.2, 0.1, 1))]
        else:
            results[k] = [torus_mesh.section(p, n).segments for p, n in planes]

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(6):
        for got, want in zip(results[k], expected):
            np.testing.assert_array_equal(got, want)
