// Writes a picture of every information window, filled as the program fills
// it, into the folder given as the first argument (default: the current
// one). Run it under a virtual X server to see the windows as the user does:
//   xvfb-run -a -s "-screen 0 1280x1024x24" info_screenshots <folder>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <clocale>
#include <cstdio>

#include "model/Commands.h"
#include "model/Model.h"
#include "model/ModelEvents.h"
#include "tests/info/RowsToWindow.h"
#include "ui/info/DiscrStepAdvisorWindow.h"
#include "ui/info/FlatProjectionWindow.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/info/InflowReportWindow.h"

using namespace quarnel;

namespace {

bool Save(QWidget* window, const QDir& folder, const QString& name) {
  window->show();
  QApplication::processEvents();
  const QString path = folder.filePath(name + QStringLiteral(".png"));
  const bool ok = window->grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  window->hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  bool ok = true;

  TfFlowLineCoords coords;
  TRowsToWindow view(&coords);
  TFlowModel model(&view);
  model.RebuildSequence();
  model.TimeStep();
  model.TimeStep();

  TForm2 report;
  report.SetLines(InflowReportLines(model));
  ok &= Save(&report, folder, QStringLiteral("Form2"));

  FlowLineCommand(model, {"0.1", "0.05", "-0.1", "0.3", "0.02"});
  ok &= Save(&coords, folder, QStringLiteral("fFlowLineCoords"));
  coords.btnComma->click();
  ok &= Save(&coords, folder, QStringLiteral("fFlowLineCoords-commas"));

  TfrmDiscrStepInfo advisor;
  const std::array<Extended, 3> v = AdvisorValues(model);
  advisor.SetValues(AdvisorText(v[0]), AdvisorText(v[1]), AdvisorText(v[2]));
  ok &= Save(&advisor, folder, QStringLiteral("frmDiscrStepInfo"));

  for (int i = 0; i < 20; ++i) model.TimeStep();
  TfrmFlatProjection flat(&model, nullptr);
  ok &= Save(&flat, folder, QStringLiteral("frmFlatProjection"));
  flat.SpeedButton4Click();
  flat.SpeedButton4Click();
  ok &= Save(&flat, folder, QStringLiteral("frmFlatProjection-zoomed"));
  return ok ? 0 : 1;
}
