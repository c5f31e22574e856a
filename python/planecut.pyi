"""Cut 3-D meshes with planes: exact contours, loops and section properties (type stub)."""

import os
from typing import Dict, List, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Vector = Union[Sequence[float], npt.NDArray[np.floating]]
_Path = Union[str, "os.PathLike[str]"]
_Position = Union[float, str]

class Loop:
    """One loop of a section: a chain of contour points, closed or open, in mesh units."""

    @property
    def points(self) -> npt.NDArray[np.float64]:
        """The loop's points, (n, 3), mesh coordinates; a closed loop does not repeat its first."""
    @property
    def closed(self) -> bool: ...
    @property
    def length(self) -> float: ...
    @property
    def area(self) -> float:
        """Signed area: positive for outer boundaries and islands, negative for holes, 0 if open."""
    @property
    def depth(self) -> int:
        """Closed loops around this one: 0 outer boundary, 1 hole, 2 island in a hole, ..."""
    @property
    def parent(self) -> int:
        """Index in Section.loops of the innermost closed loop around this one, or -1."""
    @property
    def centroid(self) -> npt.NDArray[np.float64]: ...
    def __len__(self) -> int: ...

class Section:
    """The cut of a mesh by one plane, in mesh units."""

    @property
    def segments(self) -> npt.NDArray[np.float64]:
        """The contour's segments as cut, (k, 2, 3), mesh coordinates."""
    @property
    def loops(self) -> List[Loop]:
        """Closed loops by decreasing size of area, then open loops by decreasing length."""
    @property
    def area(self) -> float:
        """Outer boundaries minus their holes, mesh units squared."""
    @property
    def length(self) -> float: ...
    @property
    def complete(self) -> bool:
        """Every loop closed and an area above 0."""
    @property
    def offset(self) -> float:
        """Position along the sweep (or from the first plane of Mesh.sections; 0 for one plane)."""
    @property
    def point(self) -> npt.NDArray[np.float64]: ...
    @property
    def normal(self) -> npt.NDArray[np.float64]: ...
    @property
    def right(self) -> npt.NDArray[np.float64]: ...
    @property
    def up(self) -> npt.NDArray[np.float64]: ...
    def properties(self) -> Dict[str, float]:
        """area, outer_area, hole_area, outer_perimeter, hole_perimeter, cu, cv, cx, cy, cz,
        Iuu, Ivv, Iuv, Imax, Imin, theta, J, ru, rv, Zu, Zv, thickness_min, thickness_mean,
        thickness_max (the batch tool's --sections columns)."""
    def region_properties(self) -> List[Dict[str, float]]: ...
    def to_svg(self, path: _Path) -> None:
        """Writes the section as an SVG picture; the file appears whole or not at all."""
    def to_dxf(self, path: _Path) -> None:
        """Writes the loops as 3-D polylines of an R12 DXF drawing (layer PLANE_1), mesh units."""
    def to_vtp(self, path: _Path) -> None:
        """Writes the loops as VTK XML PolyData with plane, loop, closed, depth and area."""

class Mesh:
    """A surface to cut: triangles and quads over vertices."""

    def __init__(self, vertices: npt.ArrayLike, faces: npt.ArrayLike) -> None:
        """vertices (n, 3) real numbers, faces (m, 3) triangles or (m, 4) quads of indices."""
    @property
    def vertices(self) -> npt.NDArray[np.floating]: ...
    @property
    def faces(self) -> npt.NDArray[np.int32]: ...
    @property
    def triangles(self) -> npt.NDArray[np.int32]: ...
    @property
    def quads(self) -> npt.NDArray[np.int32]: ...
    @property
    def bounds(self) -> npt.NDArray[np.float64]:
        """(2, 3): low corner, then high corner."""
    @property
    def messages(self) -> List[str]: ...
    def section(self, point: _Vector, normal: _Vector) -> Section: ...
    def sections(self, points: npt.ArrayLike, normals: npt.ArrayLike) -> List[Section]: ...
    def sweep(
        self, axis: Union[str, _Vector], start: _Position, stop: _Position, n: int
    ) -> List[Section]:
        """axis 'x', 'y', 'z', 'pca' or a direction; start and stop numbers or '20%'."""

def load(path: _Path, crop: Optional[Sequence[float]] = None) -> Mesh:
    """Reads an .off, .ply, .stl, .obj or .sub mesh file with the planecut readers."""
def to_dxf(sections: Sequence[Section], path: _Path) -> None:
    """Writes the sections' loops to one R12 DXF drawing, a layer PLANE_N per section."""
def to_vtp(sections: Sequence[Section], path: _Path) -> None:
    """Writes the sections' loops to one VTK XML PolyData file, planes numbered from 1."""
def tracks(sections: Sequence[Section]) -> Dict[str, object]:
    """Follows the loops of a sweep's sections from plane to plane (as planecut-batch --tracks):
    {"axis", "tracks", "loops": per section [{"loop", "track", "area", "hole", "open"}],
    "events": [{"plane", "kind", "from", "to"}]}."""
