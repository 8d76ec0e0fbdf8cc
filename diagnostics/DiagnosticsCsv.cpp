#include "DiagnosticsCsv.h"

#include <cmath>

#include "NumberText.h"

namespace {

std::string Number(Extended value) { return ShortestRoundTrip(value); }

std::string PointText(const T3dPoint& p) {
  return "(" + Number(p.x) + ", " + Number(p.y) + ", " + Number(p.z) + ")";
}

std::string StepText(const TDiagnosticsStep& step) {
  return "step " + std::to_string(step.StepCount) + ", model time " + Number(step.ModelTime);
}

}  // namespace

std::string ProfileCsv(const TProfile& profile) {
  std::string s = "# profile at " + StepText(profile.Step) + ": " + std::to_string(profile.Points.size()) +
                  " points from " + PointText(profile.From) + " to " + PointText(profile.To) +
                  "; cp = 1 - |V|^2/U^2 (steady Bernoulli), U = " + Number(profile.InflowSpeed) + "\n";
  s += "x,y,z,vx,vy,vz,speed,cp\n";
  for (const TProfilePoint& p : profile.Points)
    s += Number(p.P.x) + "," + Number(p.P.y) + "," + Number(p.P.z) + "," + Number(p.V.x) + "," + Number(p.V.y) +
         "," + Number(p.V.z) + "," + Number(p.Speed) + "," + Number(p.Cp) + "\n";
  return s;
}

std::string FluxCsv(const TFlux& flux) {
  std::string s = "# flux at " + StepText(flux.Step) + ": " + std::to_string(flux.Sections.size()) +
                  " sections, Gauss-Legendre order " + std::to_string(flux.Order) +
                  "; reference U*H*W = " + Number(flux.Reference) + "\n";
  s += "x,flux,on_frame\n";
  for (const TFluxSection& section : flux.Sections)
    s += Number(section.X) + "," + Number(section.Flux) + "," + (section.OnFrame ? "1" : "0") + "\n";
  return s;
}

std::string WallLeakCsv(const TWallLeak& leak) {
  std::string s = "# wall leak at " + StepText(leak.Step) + ": " + std::to_string(kWallCount) + " walls of " +
                  std::to_string(leak.Count) + " x " + std::to_string(leak.Count) + " points";
  if (!leak.Points.empty()) {
    const TWallPoint& top = leak.Points[leak.Largest];
    s += "; largest |vn| = " + Number(std::fabs(top.Vn)) + " on " + WallName(top.Wall) + " at " + PointText(top.P);
  }
  s += "\nwall,i,j,x,y,z,vn\n";
  for (const TWallPoint& p : leak.Points)
    s += std::to_string(static_cast<int>(p.Wall)) + "," + std::to_string(p.I) + "," + std::to_string(p.J) + "," +
         Number(p.P.x) + "," + Number(p.P.y) + "," + Number(p.P.z) + "," + Number(p.Vn) + "\n";
  return s;
}
