"""The VTK PolyData export read by VTK's own XML reader (Debian's python3-vtk9), as ParaView reads
it: every point, line and cell value must be what the batch tool's loop and measurement files say.

    python3 vtk_reads_vtp.py PLANECUT_BATCH SAMPLES_DIR

Exits 77 (skipped) when VTK's Python modules are not installed.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

try:
    from vtkmodules.vtkCommonCore import vtkCommand
    from vtkmodules.vtkIOXML import vtkXMLPolyDataReader
except ImportError:
    print("skipped: VTK's Python modules are not installed (Debian: apt-get install python3-vtk9)")
    sys.exit(77)


def as_float(v):
    """v rounded to single precision: the loop and measurement files write the shortest form of
    that float, which reads back as a double near it, not equal to it."""
    return struct.unpack("f", struct.pack("f", v))[0]


def read_vtp(path):
    reader = vtkXMLPolyDataReader()
    complaints = []
    for event in (vtkCommand.ErrorEvent, vtkCommand.WarningEvent):
        reader.AddObserver(event, lambda obj, ev: complaints.append(ev))
    reader.SetFileName(path)
    reader.Update()
    if reader.GetErrorCode() != 0 or complaints:
        raise AssertionError(f"{path}: VTK's reader complained: {complaints}")
    return reader.GetOutput()


def check(batch, mesh, sweep, workdir):
    run = subprocess.run(
        [batch, "-q", "--sweep", *sweep, "--vtp", "cut.vtp", "--loops", "loops.json",
         "--measure", "measure.json", mesh],
        cwd=workdir, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with open(os.path.join(workdir, "loops.json")) as f:
        loops = json.load(f)["planes"]
    with open(os.path.join(workdir, "measure.json")) as f:
        measured = json.load(f)["planes"]
    poly = read_vtp(os.path.join(workdir, "cut.vtp"))
    cells = poly.GetCellData()
    arrays = {name: cells.GetArray(name) for name in ("plane", "loop", "closed", "depth", "area")}
    assert all(arrays.values()), [n for n, a in arrays.items() if a is None]

    want = [(p, l, loop, measured[p]["loops"][l])
            for p, plane in enumerate(loops) for l, loop in enumerate(plane["loops"])]
    assert poly.GetNumberOfLines() == len(want), (poly.GetNumberOfLines(), len(want))
    assert poly.GetNumberOfPoints() == sum(len(w[2]["points"]) for w in want)
    assert poly.GetNumberOfPolys() == 0 and poly.GetNumberOfVerts() == 0
    opened = 0
    for cell, (p, l, loop, m) in enumerate(want):
        where = f"{os.path.basename(mesh)} plane {p + 1} loop {l + 1}"
        ids = poly.GetCell(cell).GetPointIds()
        n = len(loop["points"])
        closed = loop["closed"]
        opened += not closed
        assert ids.GetNumberOfIds() == n + (1 if closed else 0), where
        if closed:
            assert ids.GetId(n) == ids.GetId(0), where
        for i, xyz in enumerate(loop["points"]):
            got = poly.GetPoint(ids.GetId(i))
            assert [as_float(v) for v in got] == [as_float(v) for v in xyz], (where, i, got, xyz)
        assert arrays["plane"].GetValue(cell) == p + 1, where
        assert arrays["loop"].GetValue(cell) == l + 1, where
        assert arrays["closed"].GetValue(cell) == int(closed), where
        assert arrays["depth"].GetValue(cell) == m["depth"], where
        assert as_float(arrays["area"].GetValue(cell)) == as_float(m["area"]), where
    return len(want), opened


def main():
    batch, samples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        # Closed loops with holes; then an open surface, whose loops are open.
        lines, _ = check(batch, os.path.join(samples, "torus.off"), ["z", "-0.35", "0.35", "5"],
                         workdir)
        assert lines == 10, lines
        lines, opened = check(batch, os.path.join(samples, "patch_ext.off"),
                              ["x", "20%", "80%", "4"], workdir)
        assert opened > 0, "the open surface cut no open loop"
        # Nothing stored: a file VTK reads as empty.
        run = subprocess.run([batch, "-q", "--vtp", "empty.vtp", os.path.join(samples, "torus.off")],
                             cwd=workdir, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        empty = read_vtp(os.path.join(workdir, "empty.vtp"))
        assert empty.GetNumberOfPoints() == 0 and empty.GetNumberOfLines() == 0
    print("VTK's reader read every point, line and cell value back")


if __name__ == "__main__":
    main()
