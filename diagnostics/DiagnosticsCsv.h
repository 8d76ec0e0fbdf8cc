// The diagnostics as CSV text: one "# " line saying what the numbers are,
// one line of column names, then one row per value. Every number is the
// shortest text that reads back to its exact 80-bit value. The window's
// "Export CSV" writes this text (through WriteFileAtomically of the study
// layer) and the batch driver prints it.
#pragma once

#include <string>

#include "FlowDiagnostics.h"

/// Columns x,y,z,vx,vy,vz,speed,cp.
std::string ProfileCsv(const TProfile& profile);
/// Columns x,flux,on_frame (on_frame 1 or 0).
std::string FluxCsv(const TFlux& flux);
/// Columns wall,i,j,x,y,z,vn; wall is the index in TWall order.
std::string WallLeakCsv(const TWallLeak& leak);
