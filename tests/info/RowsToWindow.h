// Stands in for the main window: the rows of every streamline the model
// traces go to the coordinates window.
#pragma once

#include <string>

#include "model/Model.h"
#include "model/ModelEvents.h"
#include "ui/info/FlowLineCoordsWindow.h"

namespace quarnel {

class TRowsToWindow : public TModelListener {
 public:
  explicit TRowsToWindow(TfFlowLineCoords* window) : window_(window) {}
  void FlowLineAdded(const TFlowLine& line) override {
    window_->ClearRows();
    for (const std::string& row : line.Rows) window_->AppendRow(row);
  }

 private:
  TfFlowLineCoords* window_;
};

}  // namespace quarnel
