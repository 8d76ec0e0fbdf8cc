// Places of the controls at the design size and after the user enlarges a
// window: anchored to both opposite edges a control grows, anchored to the
// far edge it moves, otherwise it stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <memory>
#include <ostream>

#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/info/InflowReportWindow.h"

using namespace quarnel;

void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

namespace {

struct TPlaceCase {
  const char* Window;
  const char* Control;
  QRect Design;
  QRect Enlarged;  // after the client area grew by 100 x 60
};

std::unique_ptr<QDialog> Create(const QString& window) {
  if (window == QLatin1String("Form2")) return std::make_unique<TForm2>();
  if (window == QLatin1String("fFlowLineCoords")) return std::make_unique<TfFlowLineCoords>();
  return nullptr;
}

void PrintTo(const TPlaceCase& c, std::ostream* os) { *os << c.Window << "." << c.Control; }

class ControlPlaces : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(ControlPlaces, FollowTheirAnchors) {
  const TPlaceCase& c = GetParam();
  std::unique_ptr<QDialog> window = Create(QString::fromLatin1(c.Window));
  ASSERT_TRUE(window);
  QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(c.Control));
  ASSERT_TRUE(control) << c.Control;
  EXPECT_EQ(control->geometry(), c.Design);
  window->show();  // a hidden window gets its resize events only when shown
  window->resize(window->size() + QSize(100, 60));
  QApplication::processEvents();
  EXPECT_EQ(control->geometry(), c.Enlarged);
  window->resize(window->size() - QSize(100, 60));
  QApplication::processEvents();
  EXPECT_EQ(control->geometry(), c.Design);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ControlPlaces,
    ::testing::Values(TPlaceCase{"Form2", "Memo1", {8, 8, 633, 281}, {8, 8, 733, 341}},
                      TPlaceCase{"Form2", "Button1", {566, 296, 75, 25}, {666, 356, 75, 25}},
                      TPlaceCase{"fFlowLineCoords", "mmFlowLineCoords", {8, 8, 410, 346}, {8, 8, 510, 406}},
                      TPlaceCase{"fFlowLineCoords", "btnComma", {8, 360, 65, 25}, {8, 420, 65, 25}}),
    [](const ::testing::TestParamInfo<TPlaceCase>& info) {
      return std::string(info.param.Window) + "_" + info.param.Control;
    });

}  // namespace
