/*
 * Keeps the design rectangle of every placed control and, on each resize of the window, computes
 * the geometry afresh from it, so sizes cut to zero in a small window come back when it grows.
 */
#include "ui/info/Anchors.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace quarnel {

TAnchorLayout::TAnchorLayout(QWidget* window, QSize designClient)
    : QObject(window), window_(window), designClient_(designClient) {
  window_->resize(designClient_);
  window_->installEventFilter(this);
}

void TAnchorLayout::Place(QWidget* control, QRect design, int anchors) {
  items_.push_back({control, design, anchors});
  control->setGeometry(Placed(design, anchors, designClient_, window_->size()));
}

QRect TAnchorLayout::Placed(QRect design, int anchors, QSize designClient, QSize client) {
  const int dw = client.width() - designClient.width();
  const int dh = client.height() - designClient.height();
  int x = design.x(), y = design.y(), w = design.width(), h = design.height();
  // With a design width of 718 and a client width of 818, dw is 100: a control 708 wide anchored
  // to both sides becomes 808 wide.
  if ((anchors & akRight) && (anchors & akLeft))
    w += dw;
  else if (anchors & akRight)
    x += dw;
  if ((anchors & akBottom) && (anchors & akTop))
    h += dh;
  else if (anchors & akBottom)
    y += dh;
  return QRect(x, y, std::max(w, 0), std::max(h, 0));
}

bool TAnchorLayout::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed; the base class returns false, so the window still handles its own
  // resize.
  if (watched == window_ && event->type() == QEvent::Resize) Apply(window_->size());
  return QObject::eventFilter(watched, event);
}

void TAnchorLayout::Apply(QSize client) {
  for (const TItem& item : items_) item.Control->setGeometry(Placed(item.Design, item.Anchors, designClient_, client));
}

}  // namespace quarnel
