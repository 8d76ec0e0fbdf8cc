// Stands in for the main window: the model's streamline rows go to the
// coordinates window.
#pragma once

#include <string>

#include "ModelView.h"
#include "FlowLineCoordsWindow.h"

class TRowsToWindow : public TModelView {
 public:
  explicit TRowsToWindow(TfFlowLineCoords* window) : window_(window) {}
  void ClearFlowLineRows() override { window_->ClearRows(); }
  void AppendFlowLineRow(const std::string& row) override { window_->AppendRow(row); }

 private:
  TfFlowLineCoords* window_;
};
