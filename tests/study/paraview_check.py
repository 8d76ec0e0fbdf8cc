"""Run by pvbatch: opens a series through the script the export wrote beside
it, saves the picture, and checks it: not empty, and the bound frames'
front corners drawn in the colour of an undefined speed, not in the colour
of the lowest speed (still fluid).

usage: pvbatch paraview_check.py SCRIPT FOLDER PICTURE [ARRAY]

ARRAY (Speed by default) is the array to colour by; with "|V|", which is 0
at the corners, the check is expected to find them coloured as still fluid
and exits 3, so the test shows that the check sees the fault it guards
against.
"""
import glob
import importlib.util
import os
import sys

from paraview import simple as pv
from vtkmodules.vtkIOImage import vtkPNGReader
from vtkmodules.vtkIOXML import vtkXMLPolyDataReader
from vtkmodules.vtkRenderingCore import vtkCoordinate

SCRIPT, FOLDER, PICTURE = sys.argv[1:4]


def finish(status, text=""):
    # pvbatch may crash tearing down after SystemExit: leave at once.
    if text:
        print(text)
    sys.stdout.flush()
    os._exit(status)


ARRAY = sys.argv[4] if len(sys.argv) > 4 else "Speed"
WIDTH, HEIGHT = 1200, 800

spec = importlib.util.spec_from_file_location("open_in_paraview", SCRIPT)
shipped = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shipped)
view = shipped.open_series(FOLDER, ARRAY)
pv.SaveScreenshot(PICTURE, view, ImageResolution=[WIDTH, HEIGHT])

reader = vtkPNGReader()
reader.SetFileName(PICTURE)
reader.Update()
image = reader.GetOutput()
scalars = image.GetPointData().GetScalars()
width, height = image.GetDimensions()[:2]
channels = scalars.GetNumberOfComponents()


def pixel(x, y):
    # PNG rows as VTK reads them: y = 0 at the bottom, as display coordinates.
    index = y * width + x
    return [scalars.GetComponent(index, c) for c in range(3)]


def near(a, b, tolerance):
    return all(abs(a[c] - b[c]) <= tolerance for c in range(3))


background = pixel(0, 0)
drawn = sum(1 for y in range(0, height, 4) for x in range(0, width, 4) if not near(pixel(x, y), background, 8))
share = drawn / float(((width + 3) // 4) * ((height + 3) // 4))
print("drawn share %.3f" % share)
if share < 0.05:
    finish(1, "the picture is empty: %.3f of it drawn" % share)

lut = pv.GetColorTransferFunction(ARRAY)
lowest = [255.0 * c for c in lut.RGBPoints[1:4]]
undefined = [255.0 * c for c in lut.NanColor]

# The bound frames' corners nearest the camera: the tube's top front edge.
last = sorted(glob.glob(os.path.join(FOLDER, "step_*.vtp")))[-1]
poly_reader = vtkXMLPolyDataReader()
poly_reader.SetFileName(last)
poly_reader.Update()
poly = poly_reader.GetOutput()
kinds = poly.GetCellData().GetArray("Kind")
points = poly.GetPoints()
bound_points = []
for c in range(poly.GetNumberOfCells()):
    if int(kinds.GetValue(c)) in (1, 2):
        ids = poly.GetCell(c).GetPointIds()  # a cell the reader reuses: read it at once
        bound_points += [points.GetPoint(ids.GetId(k)) for k in range(ids.GetNumberOfIds())]
ymax = max(p[1] for p in bound_points)
zmax = max(p[2] for p in bound_points)
renderer = view.GetRenderer()
coordinate = vtkCoordinate()
coordinate.SetCoordinateSystemToWorld()
corners = [p for p in bound_points if abs(p[1] - ymax) < 1e-9 and abs(p[2] - zmax) < 1e-9]
# The renderer of the saved picture is the view's at the picture's size.
view.ViewSize = [WIDTH, HEIGHT]
pv.Render(view)
grey = still = 0
for p in set(corners):
    coordinate.SetValue(*p)
    x, y = coordinate.GetComputedDisplayValue(renderer)
    if not (0 <= x < width and 0 <= y < height):
        continue
    colour = pixel(int(x), int(y))
    grey += near(colour, undefined, 30)
    still += near(colour, lowest, 30)
count = len(set(corners))
print("front corners %d: %d undefined grey, %d still-fluid colour" % (count, grey, still))
if count < 4:
    finish(1, "too few front corners: %d" % count)
if still > 0:
    finish(3, "front corners coloured as still fluid")
if 2 * grey < count:
    finish(1, "only %d of %d front corners drawn as undefined" % (grey, count))
finish(0)
