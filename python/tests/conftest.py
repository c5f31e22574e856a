"""Shared meshes and paths of the module's tests.

The meshes are the C++ unit tests' own (tests/unit/contour_loops_test.cpp), made here with numpy,
so that their exact answers carry over: the geometry, not the code, gives them.
"""
import math
import os
import shutil

import numpy as np
import pytest

import planecut

SAMPLES = os.environ.get(
    "PLANECUT_SAMPLES_DIR",
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples"),
)


def sample(name):
    return os.path.join(SAMPLES, name)


@pytest.fixture(scope="session")
def batch_tool():
    """The planecut-batch program built beside the module (ctest names it), or a skip."""
    path = os.environ.get("PLANECUT_BATCH") or shutil.which("planecut-batch")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("planecut-batch not found (ctest sets PLANECUT_BATCH)")
    return os.path.abspath(path)


class Builder:
    def __init__(self):
        self.v = []
        self.t = []

    def add(self, x, y, z):
        self.v.append((x, y, z))
        return len(self.v) - 1

    def tri(self, a, b, c):
        self.t.append((a, b, c))

    def quad(self, a, b, c, d):
        # Counterclockwise seen from outside, as two triangles split along a-c.
        self.tri(a, b, c)
        self.tri(a, c, d)

    def arrays(self):
        # The C++ tests store their coordinates as floats.
        return np.array(self.v, dtype=np.float32), np.array(self.t, dtype=np.int32)


def uv_sphere(slices, stacks):
    """Unit sphere; with an odd number of stacks no ring lies on the equator."""
    m = Builder()
    south = m.add(0, 0, -1)
    ring = []
    for k in range(1, stacks):
        lat = -math.pi / 2 + math.pi * k / stacks
        for i in range(slices):
            lon = 2 * math.pi * i / slices
            ring.append(m.add(math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat)))
    north = m.add(0, 0, 1)

    def at(k, i):
        return ring[k * slices + i % slices]

    for i in range(slices):
        m.tri(south, at(0, i + 1), at(0, i))
        for k in range(stacks - 2):
            m.quad(at(k, i), at(k, i + 1), at(k + 1, i + 1), at(k + 1, i))
        m.tri(north, at(stacks - 2, i), at(stacks - 2, i + 1))
    return m.arrays()


def torus(n, m_tube, R, r):
    """Torus around z; tube angles pi/M + 2 pi j/M (no vertex at z = 0 for even M); with n a
    multiple of 4 a whole tube ring lies exactly in the plane x = 0."""
    m = Builder()
    for i in range(n):
        for j in range(m_tube):
            u = 2 * math.pi * i / n
            w = math.pi / m_tube + 2 * math.pi * j / m_tube
            c, s = math.cos(u), math.sin(u)
            if i * 4 == n or i * 4 == 3 * n:
                c = 0.0
            m.add((R + r * math.cos(w)) * c, (R + r * math.cos(w)) * s, r * math.sin(w))

    def at(i, j):
        return (i % n) * m_tube + j % m_tube

    for i in range(n):
        for j in range(m_tube):
            m.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1))
    return m.arrays()


CUBE_QUADS = np.array(
    [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]], dtype=np.int32
)


def cube_vertices():
    return np.array(
        [[1 if i & 1 else -1, 1 if i & 2 else -1, 1 if i & 4 else -1] for i in range(8)], dtype=np.float32
    )


def cube_triangles():
    return np.array([t for a, b, c, d in CUBE_QUADS for t in ((a, b, c), (a, c, d))], dtype=np.int32)


def polygon_area(n, rho):
    """Area of the regular n-gon inscribed in a circle of radius rho."""
    return 0.5 * n * rho * rho * math.sin(2 * math.pi / n)


def polygon_polar_moment(n, rho):
    """Polar moment of that n-gon about its centre: n rho^4 sin(a) (2 + cos a) / 12, a = 2 pi/n."""
    a = 2 * math.pi / n
    return n * rho**4 * math.sin(a) * (2 + math.cos(a)) / 12


@pytest.fixture
def torus_mesh():
    v, f = torus(64, 16, 1.0, 0.4)
    return planecut.Mesh(v, f)
