/*
 * Holds, as one string literal, the Python program that shows an exported series in ParaView. Its
 * main reads the arguments, stops when the folder has no series.pvd, and hands the folder and
 * array name to open_series; a picture is saved only when --screenshot names one. open_series
 * shows the frames, adds the slice if grid.pvd exists, then moves to the last time step and fits
 * the colours. That order matters: the range comes from the frames at the time shown, so fitting
 * before the move could use another step's values. Frames and slice are coloured by the same array
 * and so share its colour map.
 */
#include "study/ParaViewScript.h"

namespace quarnel {

// The pointer is to static storage: it stays valid for the whole run and must not be freed. The
// delimiter ~ is needed because the name of the colour preset ends in a parenthesis followed by a
// quote, which would close a plain raw literal. Quotes and backslashes take no escapes here, and
// changed indentation changes the Python. The grid is updated before its bounds are read, since
// ParaView loads data lazily; the slice passes through their middle, so bounds of -1 and 3 give 1.
// The script's usage lines spell out its file name, so a new kParaViewScriptName must be repeated
// in them.
const char* ParaViewScriptText() {
  return R"~(# Opens a Quarnel series in ParaView, ready to look at: the frames, calc
# points and streamlines of series.pvd coloured by Speed (|V| where the
# velocity is defined; NaN, drawn grey, at the frames' corners), and, when
# the series has a grid, a slice of grid.pvd's velocity field through the
# tube's axis, coloured the same way. Written by Quarnel beside the series.
#
#   cd FOLDER && paraview --script=open_in_paraview.py
#   pvbatch --disable-xdisplay-test open_in_paraview.py FOLDER --screenshot PICTURE.png [--colour-by ARRAY]
#
# FOLDER is the series' folder, by default the one this script is in (the
# current folder where ParaView gives the script no file name).
import os
import sys

from paraview import simple as pv

# The colour of a point where the speed is not defined (a frame's corner):
# grey, apart from every colour of the map, so that no corner reads as
# still fluid.
UNDEFINED_COLOUR = [0.55, 0.55, 0.55]


def open_series(folder, array="Speed"):
    """Shows the series (and the grid's slice) of folder in the active view,
    coloured by the point array given; returns the view."""
    view = pv.GetActiveViewOrCreate("RenderView")
    view.Background = [1.0, 1.0, 1.0]
    try:
        view.UseColorPaletteForBackground = 0
    except AttributeError:
        pass
    view.OrientationAxesVisibility = 1
    speed = pv.GetColorTransferFunction(array)
    speed.ApplyPreset("Viridis (matplotlib)", True)
    speed.NanColor = UNDEFINED_COLOUR
    try:
        speed.NanOpacity = 1.0
    except AttributeError:
        pass

    shown = []
    series = pv.PVDReader(registrationName="Quarnel series", FileName=os.path.join(folder, "series.pvd"))
    frames = pv.Show(series, view)
    frames.SetRepresentationType("Wireframe")
    frames.LineWidth = 2.0
    frames.PointSize = 5.0
    pv.ColorBy(frames, ("POINTS", array))
    shown.append(frames)

    grid_index = os.path.join(folder, "grid.pvd")
    if os.path.isfile(grid_index):
        grid = pv.PVDReader(registrationName="Quarnel grid", FileName=grid_index)
        middle = pv.Slice(registrationName="Slice z = 0", Input=grid)
        middle.SliceType = "Plane"
        middle.SliceType.Normal = [0.0, 0.0, 1.0]
        pv.UpdatePipeline(proxy=grid)
        bounds = grid.GetDataInformation().GetBounds()
        middle.SliceType.Origin = [0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                                   0.5 * (bounds[4] + bounds[5])]
        field = pv.Show(middle, view)
        pv.ColorBy(field, ("POINTS", array))
        field.Opacity = 0.85
        shown.append(field)

    scene = pv.GetAnimationScene()
    scene.UpdateAnimationUsingDataTimeSteps()
    scene.AnimationTime = series.TimestepValues[-1] if series.TimestepValues else 0.0
    # The colours span the speeds at the calc points and along the
    # streamlines; the grid's larger speeds next to a rib show as the top
    # colour.
    frames.RescaleTransferFunctionToDataRange(False, True)
    frames.SetScalarBarVisibility(view, True)
    bar = pv.GetScalarBar(speed, view)
    bar.Title = array
    bar.ComponentTitle = ""
    bar.TitleColor = [0.0, 0.0, 0.0]
    bar.LabelColor = [0.0, 0.0, 0.0]
    bar.WindowLocation = "Any Location"
    bar.Position = [0.8, 0.15]
    bar.ScalarBarLength = 0.5
    bar.ScalarBarThickness = 12
    bar.TitleFontSize = 12
    bar.LabelFontSize = 10
    bar.RangeLabelFormat = "%-#.3g"
    view.CameraPosition = [0.6, 1.6, 2.4]
    view.CameraFocalPoint = [0.0, 0.0, 0.0]
    view.CameraViewUp = [0.0, 1.0, 0.0]
    view.ResetCamera()
    pv.Render(view)
    return view


def main(arguments):
    here = os.path.dirname(os.path.abspath(__file__)) if "__file__" in globals() else os.getcwd()
    folder, picture, array = here, None, "Speed"
    rest = list(arguments)
    while rest:
        argument = rest.pop(0)
        if argument == "--screenshot" and rest:
            picture = rest.pop(0)
        elif argument == "--colour-by" and rest:
            array = rest.pop(0)
        elif argument:
            folder = argument
    if not os.path.isfile(os.path.join(folder, "series.pvd")):
        sys.exit("no series.pvd in " + folder)
    view = open_series(folder, array)
    if picture:
        pv.SaveScreenshot(picture, view, ImageResolution=[1200, 800])


if __name__ == "__main__":
    main(sys.argv[1:])
)~";
}

}  // namespace quarnel
