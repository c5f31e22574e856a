#!/usr/bin/env python3
"""The Python module against the C++ core and against VTK's Python pipeline.

    PYTHONPATH=build/python python3 bench/python_bench.py [--build build] [--mesh FILE.ply]

Needs a build with the benchmarks (cmake -DPLANECUT_BENCH=ON: python_peer_bench and
write_bench_ply); VTK (scripts/setup.sh bench installs python3-vtk9) is left out when missing.
Without --mesh, the generated 1.42 M-triangle benchmark surface is written as a binary PLY into
the build folder once. Measures, each as a median with the lowest and highest time:
  - loading: planecut.load against the same Model load in C++ (python_peer_bench);
  - one section per plane after the load (the re-slicing planes: normal (0.3, 0.2, 1) through
    t * normal, t in [-1.2, 1.2], those that cut), Mesh.section against the same calls in C++
    with the working memory kept from plane to plane;
  - that Mesh.faces is the mesh's own array (the same address every time, no copy);
  - one sweep of parallel planes through planecut (Mesh.sweep, both cores) and through VTK
    (vtkCutter + vtkStripper, one plane at a time and all planes in one cutter).
The machine's load average is printed before and after: on a busy machine wall times wait for a
core, and the CPU times are the steadier figures.
"""
import argparse
import gc
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import planecut


def spread(values, scale=1e3, digits=3):
    v = sorted(values)
    f = f"{{:.{digits}f}}"
    return f"{f.format(statistics.median(v) * scale)} ({f.format(v[0] * scale)}-{f.format(v[-1] * scale)})"


def protocol_planes(count):
    n = np.array([0.3, 0.2, 1.0], dtype=np.float32)
    n /= np.float32(np.sqrt(np.sum(n * n)))
    ts = [np.float32(-1.2) + np.float32(2.4) * np.float32(i) / np.float32(count - 1) for i in range(count)]
    return [(t * n).astype(np.float64) for t in ts], n.astype(np.float64)


def timed(f):
    w, c = time.perf_counter(), time.process_time()
    out = f()
    return out, time.perf_counter() - w, time.process_time() - c


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--mesh")
    ap.add_argument("--planes", type=int, default=100)
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--loads", type=int, default=5)
    ap.add_argument("--sweep", type=int, default=200, help="planes of the sweep")
    args = ap.parse_args()
    print(f"load average before: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")

    mesh_path = args.mesh
    if not mesh_path:
        mesh_path = os.path.join(args.build, "bench", "bench-1.42M.ply")
        if not os.path.exists(mesh_path):
            subprocess.run([os.path.join(args.build, "bench", "write_bench_ply"), "2", mesh_path], check=True)

    centres, normal = protocol_planes(args.planes)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        for c in centres:
            f.write(" ".join(repr(float(x)) for x in (*c, *normal)) + "\n")
        planes_file = f.name
    def peer(loads, repeats):
        return subprocess.run(
            [os.path.join(args.build, "bench", "python_peer_bench"), mesh_path, planes_file, str(loads),
             str(repeats)], check=True, capture_output=True, text=True).stdout.split("\n")

    # Loading: rounds of C++ and Python in turn, so that both meet the same load of the machine;
    # each round loads the file several times in one process (the first load of a process also
    # pays for its fresh memory).
    c_loads, c_load_cpu, py_loads, py_load_cpu = [], [], [], []
    mesh = None
    for _ in range(2):
        for line in peer(args.loads, 0):
            if line.startswith("load "):
                _, wall, cpu = line.split()
                c_loads.append(float(wall))
                c_load_cpu.append(float(cpu))
        for _ in range(args.loads):
            mesh = None
            gc.collect()
            mesh, wall, cpu = timed(lambda: planecut.load(mesh_path))
            py_loads.append(wall)
            py_load_cpu.append(cpu)
    print(f"\nmesh: {mesh}")

    c_planes = {}
    for line in peer(1, args.repeats):
        if line.startswith("plane "):
            _, i, t, c, points, area = line.split()
            c_planes.setdefault(int(i), []).append((float(t), float(c), int(points), float(area)))
    os.unlink(planes_file)
    cutting = [i for i, runs in c_planes.items() if runs[0][2] > 0]

    # Sections, one plane at a time, with the index built (as the peer does).
    mesh.sections(np.array([centres[0], centres[1]]), normal)
    py_planes = {i: [] for i in cutting}
    for _ in range(args.repeats):
        for i in cutting:
            c0 = time.thread_time()
            s, wall, _ = timed(lambda: mesh.section(centres[i], normal))
            py_planes[i].append((wall, time.thread_time() - c0))
            assert abs(s.area - c_planes[i][0][3]) <= 1e-6 * max(1.0, abs(s.area)), (i, s.area, c_planes[i][0][3])
    c_per_plane = [t for i in cutting for t, _, _, _ in c_planes[i]]
    c_per_plane_cpu = [c for i in cutting for _, c, _, _ in c_planes[i]]
    py_per_plane = [t for i in cutting for t, _ in py_planes[i]]
    py_per_plane_cpu = [c for i in cutting for _, c in py_planes[i]]
    points = statistics.median(c_planes[i][0][2] for i in cutting)

    # No copy of the faces.
    a, b = mesh.faces, mesh.faces
    access = min(timed(lambda: mesh.faces)[1] for _ in range(1000))
    copy = min(timed(lambda: np.array(a))[1] for _ in range(5))

    print(f"\n| what | C++ (core) | Python (planecut) | Python / C++ |")
    print("|---|---|---|---|")
    def row(what, c, py, digits):
        print(f"| {what} | {spread(c, digits=digits)} | {spread(py, digits=digits)} | "
              f"{statistics.median(py) / statistics.median(c):.2f}x |")

    row(f"load ({len(c_loads)} each, in turn), ms wall", c_loads, py_loads, 1)
    row("load, ms CPU (all threads)", c_load_cpu, py_load_cpu, 1)
    what = f"one section ({len(cutting)} planes x {args.repeats}, {points:.0f} points each), ms"
    row(what + " wall", c_per_plane, py_per_plane, 3)
    row(what + " CPU (the thread)", c_per_plane_cpu, py_per_plane_cpu, 3)
    print(f"\nMesh.faces: {a.shape} {a.dtype}, data at {a.ctypes.data:#x} and {b.ctypes.data:#x} "
          f"({'the same' if a.ctypes.data == b.ctypes.data else 'DIFFERENT'}), base is the mesh: {a.base is mesh}; "
          f"an access takes {access * 1e6:.1f} us, a copy would take {copy * 1e3:.2f} ms")

    # One sweep: planecut on both cores, VTK's pipeline.
    sweep, wall, cpu = timed(lambda: mesh.sweep("z", "1%", "99%", args.sweep))
    zs = [s.offset for s in sweep]
    loops = sum(len(s.loops) for s in sweep)
    rows = [("planecut Mesh.sweep (cut, loops, section properties)", wall, cpu, loops)]
    try:
        import vtk  # noqa: F401
        from vtkmodules.vtkCommonDataModel import vtkPlane
        from vtkmodules.vtkFiltersCore import vtkCutter, vtkStripper
        from vtkmodules.vtkIOPLY import vtkPLYReader
    except ImportError:
        print("\nVTK's Python modules are not installed (scripts/setup.sh bench): the sweep ran through planecut only")
    else:
        reader = vtkPLYReader()
        reader.SetFileName(mesh_path)
        _, vtk_load, _ = timed(reader.Update)
        print(f"\nVTK's PLY reader: {vtk_load * 1e3:.0f} ms (planecut.load: {statistics.median(py_loads) * 1e3:.0f} ms)")
        surface = reader.GetOutput()

        def joined(stripper):
            # Whole polylines, as planecut's loops are: no length limit, contiguous pieces joined.
            stripper.SetMaximumLength(1 << 30)
            stripper.JoinContiguousSegmentsOn()
            return stripper

        def per_plane():
            n = 0
            for z in zs:
                plane = vtkPlane()
                plane.SetOrigin(0, 0, z)
                plane.SetNormal(0, 0, 1)
                cutter = vtkCutter()
                cutter.SetCutFunction(plane)
                cutter.SetInputData(surface)
                stripper = joined(vtkStripper())
                stripper.SetInputConnection(cutter.GetOutputPort())
                stripper.Update()
                n += stripper.GetOutput().GetNumberOfLines()
            return n

        def one_cutter():
            plane = vtkPlane()
            plane.SetOrigin(0, 0, 0)
            plane.SetNormal(0, 0, 1)
            cutter = vtkCutter()
            cutter.SetCutFunction(plane)
            cutter.SetInputData(surface)
            cutter.SetNumberOfContours(len(zs))
            for k, z in enumerate(zs):
                cutter.SetValue(k, z)
            stripper = joined(vtkStripper())
            stripper.SetInputConnection(cutter.GetOutputPort())
            stripper.Update()
            return stripper.GetOutput().GetNumberOfLines()

        lines, wall, cpu = timed(per_plane)
        rows.append(("VTK vtkCutter + vtkStripper, a cutter per plane (polylines only)", wall, cpu, lines))
        lines, wall, cpu = timed(one_cutter)
        rows.append(("VTK vtkCutter + vtkStripper, one cutter with all values (polylines only)", wall, cpu, lines))
    print(f"\nSweep of {len(zs)} planes across z (1% to 99% of the mesh's height):\n")
    print("| pipeline | wall, s | CPU, s | per plane, ms wall | polylines or loops |")
    print("|---|---|---|---|---|")
    for name, wall, cpu, n in rows:
        print(f"| {name} | {wall:.3f} | {cpu:.3f} | {wall / len(zs) * 1e3:.2f} | {n} |")
    print(f"\nload average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    sys.exit(main())
