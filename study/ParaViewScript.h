// The pvpython script a series of exports is written with: it opens the
// folder's series.pvd in ParaView coloured by Speed (the frames' corners,
// where the speed is not defined, in a grey of their own) with a slice of
// grid.pvd's velocity field when the series has one.
#pragma once

namespace quarnel {

/// The script's file name in the series' folder.
inline constexpr const char* kParaViewScriptName = "open_in_paraview.py";

/// The script's text (Python for pvpython and pvbatch).
const char* ParaViewScriptText();

}  // namespace quarnel
