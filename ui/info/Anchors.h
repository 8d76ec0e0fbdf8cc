// Resize behaviour of a window whose controls are placed at fixed design
// positions: each control keeps its distance to the edges it is anchored to.
// Anchored to left and right, it stretches with the window's width; to the
// right only, it moves with the right edge; to the left only, it stays. The
// same holds vertically for top and bottom.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace quarnel {

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
inline constexpr int akAll = akLeft | akTop | akRight | akBottom;

class TAnchorLayout : public QObject {
 public:
  /// Gives `window` the client area `designClient`, to which the controls'
  /// design places refer, and follows its resizes from then on.
  TAnchorLayout(QWidget* window, QSize designClient);

  /// Puts `control` at its design place now and keeps it anchored.
  void Place(QWidget* control, QRect design, int anchors);

  /// The place a control of the given design place and anchors takes in a
  /// client area of the given size.
  static QRect Placed(QRect design, int anchors, QSize designClient, QSize client);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TItem {
    QWidget* Control;
    QRect Design;
    int Anchors;
  };
  void Apply(QSize client);

  QWidget* window_;
  QSize designClient_;
  std::vector<TItem> items_;
};

}  // namespace quarnel
