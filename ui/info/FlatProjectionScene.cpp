#include "ui/info/FlatProjectionScene.h"

#include <cmath>
#include <memory>

namespace quarnel {

TFlatProjectionScene::TFlatProjectionScene() {
  TSceneGroup& root = GLScene2.RootGroup();

  GLDummyCube1 = root.AddChild(std::make_unique<TDummy>("GLDummyCube1"));
  GLCamera1 = root.AddChild(std::make_unique<TCamera>("GLCamera1"));
  GLCamera1->SetStyle(TCameraStyle::Orthogonal);
  GLCamera1->SetPosition(0, 0, 2);
  GLCamera1->SetTarget(GLDummyCube1);
  GLCamera1->SetFocalLength(50);
  GLCamera1->SetDepthOfView(100);
  GLCamera1->SetSceneScale(1);
  GLScene2.SetCamera(GLCamera1);
  // No light: a marker shows only the colour it emits, a flat red disc.
  GLScene2.SetLight(nullptr);
  GLScene2.SetLighting(false);

  // One wall of the initial tube (length 1, 0.2 from the axis) and the
  // inflow section from that wall down to the axis. Nothing changes them.
  GLLinesTube = root.AddChild(std::make_unique<TPolyline>("GLLinesTube"));
  GLLinesTube->AddNode(-0.5f, 0.2f, 0);
  GLLinesTube->AddNode(0.5f, 0.2f, 0);
  GLLinesInflow = root.AddChild(std::make_unique<TPolyline>("GLLinesInflow"));
  GLLinesInflow->AddNode(0, 0.2f, 0);
  GLLinesInflow->AddNode(0, 0, 0);
  GLLinesInflow->SetStipplePattern(0xF0F0);  // four pixels on, four off
  for (TPolyline* line : {GLLinesTube, GLLinesInflow}) {
    line->SetLineWidth(2);
    line->SetLineColor(kFrameColor);
    line->SetNodesVisible(false);
  }

  VortexesRoot = root.AddChild(std::make_unique<TSceneGroup>("VortexesRoot"));
}

void TFlatProjectionScene::DrawProjection(const TVortexFrameArray& freeFrames) {
  VortexesRoot->DeleteChildren();
  for (const TVortexFrame& frame : freeFrames) {
    if (frame.Ribs.empty()) continue;  // no start point to place
    const T3dPoint p = frame.Ribs[0].a;
    const Extended r = std::sqrt(p.y * p.y + p.z * p.z);  // distance from the tube's axis
    auto marker = std::make_unique<TSphere>();
    marker->SetRadius(kMarkerRadius);
    marker->SetSlices(16);
    marker->SetStacks(16);
    marker->SetEmission(TColor{1, 0, 0, 1});
    marker->SetPosition(static_cast<float>(-p.x), static_cast<float>(r), 0);
    VortexesRoot->AddChild(std::move(marker));
  }
}

void TFlatProjectionScene::ZoomIn() {
  // Extended products, stored in single precision.
  const float scale = static_cast<float>(static_cast<Extended>(GLCamera1->SceneScale()) * kZoomFactor);
  if (scale > kMaxSceneScale) return;  // the markers stay as they are too
  GLCamera1->SetSceneScale(scale);
  for (int i = 0; i < VortexesRoot->Count(); ++i)
    if (auto* marker = dynamic_cast<TSphere*>(VortexesRoot->Child(i)))
      marker->SetRadius(static_cast<float>(static_cast<Extended>(marker->Radius()) / kZoomFactor));
}

void TFlatProjectionScene::ZoomOut() {
  const float scale = static_cast<float>(static_cast<Extended>(GLCamera1->SceneScale()) / kZoomFactor);
  if (scale < kMinSceneScale) return;
  GLCamera1->SetSceneScale(scale);
  for (int i = 0; i < VortexesRoot->Count(); ++i)
    if (auto* marker = dynamic_cast<TSphere*>(VortexesRoot->Child(i)))
      marker->SetRadius(static_cast<float>(static_cast<Extended>(marker->Radius()) * kZoomFactor));
}

}  // namespace quarnel
