"""Sections of meshes whose answers the geometry gives: the C++ tests' cases and tolerances,
cut through the module (normalised into the display cube and measured back in mesh units)."""
import math

import numpy as np
import pytest

import planecut
from conftest import (
    CUBE_QUADS,
    cube_triangles,
    cube_vertices,
    polygon_area,
    polygon_polar_moment,
    torus,
    uv_sphere,
)


def test_sphere_through_its_centre_tends_to_pi():
    previous = 0.0
    for slices in (8, 32, 128, 512):
        stacks = slices // 2 + 1  # odd: the rings beside the equator lie at +-pi/(2 stacks)
        s = planecut.Mesh(*uv_sphere(slices, stacks)).section((0, 0, 0), (0, 0, 1))
        rho = math.cos(math.pi / (2 * stacks))
        expected = polygon_area(slices, rho)
        assert len(s.loops) == 1, slices
        loop = s.loops[0]
        assert loop.closed and loop.depth == 0 and loop.parent == -1
        assert len(loop) == 2 * slices
        assert loop.points.shape == (2 * slices, 3)
        assert loop.area == pytest.approx(expected, abs=2e-6)
        assert s.area == pytest.approx(expected, abs=2e-6)
        assert loop.length == pytest.approx(2 * slices * rho * math.sin(math.pi / slices), abs=2e-5)
        np.testing.assert_allclose(loop.centroid, 0, atol=1e-6)
        # Every point lies on the plane and on the ring's chords, inside the unit circle.
        np.testing.assert_allclose(loop.points[:, 2], 0, atol=1e-7)
        assert np.all(np.hypot(loop.points[:, 0], loop.points[:, 1]) <= rho + 1e-6)
        assert previous < loop.area < math.pi
        previous = loop.area
    assert previous == pytest.approx(math.pi, abs=2.5e-4)


def test_torus_across_its_axis_is_one_loop_with_a_hole(torus_mesh):
    n, mt, R, r = 64, 16, 1.0, 0.4
    s = torus_mesh.section((0, 0, 0), (0, 0, 1))
    outer = polygon_area(n, R + r * math.cos(math.pi / mt))
    inner = polygon_area(n, R - r * math.cos(math.pi / mt))
    assert [(L.closed, L.depth, L.parent) for L in s.loops] == [(True, 0, -1), (True, 1, 0)]
    assert s.loops[0].area == pytest.approx(outer, abs=1e-5)
    assert s.loops[1].area == pytest.approx(-inner, abs=1e-5)
    assert s.area == pytest.approx(outer - inner, abs=1e-5)
    assert s.complete
    # Section properties of the annulus of two regular 64-gons.
    p = s.properties()
    ro, ri = R + r * math.cos(math.pi / mt), R - r * math.cos(math.pi / mt)
    assert p["area"] == pytest.approx(outer - inner, abs=1e-5)
    assert p["hole_area"] == pytest.approx(inner, abs=1e-5)
    assert p["outer_perimeter"] == pytest.approx(2 * n * ro * math.sin(math.pi / n), abs=2e-5)
    assert p["hole_perimeter"] == pytest.approx(2 * n * ri * math.sin(math.pi / n), abs=2e-5)
    J = polygon_polar_moment(n, ro) - polygon_polar_moment(n, ri)
    assert p["J"] == pytest.approx(J, rel=2e-6)
    assert p["Iuu"] == pytest.approx(J / 2, rel=2e-6)
    assert p["Ivv"] == pytest.approx(J / 2, rel=2e-6)
    for k in ("cx", "cy", "cz", "cu", "cv", "Iuv"):
        assert p[k] == pytest.approx(0, abs=1e-6), k
    assert p["thickness_max"] == pytest.approx(ro - ri, abs=1e-6)
    assert len(s.region_properties()) == 1
    assert set(p) == {
        "area", "outer_area", "hole_area", "outer_perimeter", "hole_perimeter", "cu", "cv",
        "cx", "cy", "cz", "Iuu", "Ivv", "Iuv", "Imax", "Imin", "theta", "J", "ru", "rv",
        "Zu", "Zv", "thickness_min", "thickness_mean", "thickness_max",
    }


def test_torus_through_its_axis_is_two_outer_loops(torus_mesh):
    mt, R, r = 16, 1.0, 0.4
    s = torus_mesh.section((0, 0, 0), (1, 0, 0))
    assert len(s.loops) == 2
    for L in s.loops:
        assert L.closed and L.depth == 0 and len(L) == mt
        assert L.area == pytest.approx(polygon_area(mt, r), abs=1e-6)
        assert abs(L.centroid[1]) == pytest.approx(R, abs=1e-6)
        assert L.centroid[0] == pytest.approx(0, abs=1e-6)
        assert L.centroid[2] == pytest.approx(0, abs=1e-6)
    assert s.loops[0].centroid[1] + s.loops[1].centroid[1] == pytest.approx(0, abs=1e-6)
    assert s.area == pytest.approx(2 * polygon_area(mt, r), abs=1e-6)


@pytest.mark.parametrize("faces", ["triangles", "quads"])
@pytest.mark.parametrize("z", [0.3, 1.0])
def test_cube_is_a_square_whether_cut_across_or_in_a_face(faces, z):
    f = CUBE_QUADS if faces == "quads" else cube_triangles()
    s = planecut.Mesh(cube_vertices(), f).section((0, 0, z), (0, 0, 1))
    assert len(s.loops) == 1
    L = s.loops[0]
    assert L.closed
    assert abs(L.area) == pytest.approx(4, abs=1e-6)
    assert L.length == pytest.approx(8, abs=1e-6)
    assert L.centroid[0] == pytest.approx(0, abs=1e-6)
    assert L.centroid[2] == pytest.approx(z, abs=1e-6)
    # Every point on the square's sides (the triangles add the crossings of their diagonals).
    np.testing.assert_allclose(np.abs(L.points[:, :2]).max(axis=1), 1, atol=1e-6)


def test_segments_are_the_contour_as_cut(torus_mesh):
    s = torus_mesh.section((0, 0, 0), (0, 0, 1))
    seg = s.segments
    assert seg.shape == (64 * 2 * 2, 2, 3)  # each of the 128 tube quads' two triangles
    np.testing.assert_allclose(seg[:, :, 2], 0, atol=1e-7)
    lengths = np.linalg.norm(seg[:, 1] - seg[:, 0], axis=1)
    assert lengths.sum() == pytest.approx(s.length, rel=1e-6)
    # Every loop point is an end of a segment.
    ends = {tuple(np.round(p, 6)) for p in seg.reshape(-1, 3)}
    assert all(tuple(np.round(p, 6)) in ends for L in s.loops for p in L.points)


def test_sweep_offsets_are_the_coordinates_and_match_single_sections(torus_mesh):
    sections = torus_mesh.sweep("z", -0.3, 0.3, 7)
    # The values as the sweep spaces them; the last is the end itself.
    values = [-0.3 + 0.6 * i / 6 for i in range(6)] + [0.3]
    np.testing.assert_allclose([s.offset for s in sections], values, atol=1e-7)
    for v, s in zip(values, sections):
        one = torus_mesh.section((0, 0, v), (0, 0, 1))
        assert one.area == s.area
        for a, b in zip(one.loops, s.loops):
            np.testing.assert_array_equal(a.points, b.points)
    # Percentages of the extent: the ends of the torus, 0.4 - 0.4 cos(pi/16) beyond its last ring.
    ends = torus_mesh.sweep("z", "0%", "100%", 3)
    assert ends[0].offset == pytest.approx(-0.4 * math.sin(math.pi / 2 - math.pi / 16), abs=1e-6)
    assert ends[2].offset == pytest.approx(-ends[0].offset, abs=1e-6)
    # A direction: planes perpendicular to it at distances from the origin.
    diagonal = torus_mesh.sweep((1, 1, 0), -0.5, 0.5, 3)
    np.testing.assert_allclose([s.offset for s in diagonal], [-0.5, 0, 0.5], atol=1e-6)
    np.testing.assert_allclose(diagonal[0].normal, [math.sqrt(0.5), math.sqrt(0.5), 0], atol=1e-7)


def test_pca_sweep_runs_along_the_longest_axis():
    # A box 10 long in y: its principal axis is y, its length 10.
    v = cube_vertices() * np.array([1, 5, 1], dtype=np.float32)
    mesh = planecut.Mesh(v, CUBE_QUADS)
    sections = mesh.sweep("pca", "10%", "90%", 5)
    np.testing.assert_allclose([s.offset for s in sections], [1, 3, 5, 7, 9], atol=1e-5)
    for s in sections:
        assert abs(s.normal[1]) == pytest.approx(1, abs=1e-7)
        assert abs(s.area) == pytest.approx(4, abs=1e-5)


def test_sections_of_many_planes_equal_one_at_a_time(torus_mesh):
    rng = np.random.default_rng(7)
    points = rng.uniform(-1, 1, (40, 3))
    normals = rng.normal(size=(40, 3))
    many = torus_mesh.sections(points, normals)
    assert len(many) == 40
    for p, n, s in zip(points, normals, many):
        one = torus_mesh.section(p, n)
        np.testing.assert_array_equal(one.segments, s.segments)
        assert one.properties() == s.properties()
    # One normal for all planes; offsets from the first plane along it.
    stack = torus_mesh.sections([[0, 0, -0.2], [0, 0, 0], [0, 0, 0.1]], (0, 0, 2))
    np.testing.assert_allclose([s.offset for s in stack], [0, 0.2, 0.3], atol=1e-7)
