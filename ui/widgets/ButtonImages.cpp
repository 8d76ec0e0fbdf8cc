#include "ui/widgets/ButtonImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

namespace quarnel {

namespace {

constexpr int kSize = 16;
const QColor kOutline(22, 78, 150);      // dark blue edge
const QColor kFillLight(190, 226, 250);  // light blue, top left
const QColor kFillDark(96, 168, 226);    // deeper blue, bottom right

QPixmap Blank() {
  QPixmap image(kSize, kSize);
  image.fill(Qt::transparent);
  return image;
}

QLinearGradient BlueGradient(QPointF from, QPointF to) {
  QLinearGradient gradient(from, to);
  gradient.setColorAt(0, kFillLight);
  gradient.setColorAt(1, kFillDark);
  return gradient;
}

}  // namespace

QPixmap ArrowImage(TArrowDirection direction) {
  QPixmap image = Blank();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  // The arrow pointing right, in a 16 x 16 box; the others are turns of it.
  const QPolygonF arrow({{1.5, 5.5}, {8.5, 5.5}, {8.5, 1.5}, {14.5, 8}, {8.5, 14.5}, {8.5, 10.5}, {1.5, 10.5}});
  qreal degrees = 0;
  switch (direction) {
    case TArrowDirection::Right: degrees = 0; break;
    case TArrowDirection::Down: degrees = 90; break;
    case TArrowDirection::Left: degrees = 180; break;
    case TArrowDirection::Up: degrees = 270; break;
  }
  QTransform turn;
  turn.translate(kSize / 2.0, kSize / 2.0);
  turn.rotate(degrees);
  turn.translate(-kSize / 2.0, -kSize / 2.0);

  painter.setPen(QPen(kOutline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(BlueGradient(QPointF(0, 0), QPointF(kSize, kSize)));
  painter.drawPolygon(turn.map(arrow));
  return image;
}

QPixmap MagnifierImage(bool plus) {
  QPixmap image = Blank();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  // The handle first, so the lens rim covers its upper end.
  painter.setPen(QPen(QColor(70, 70, 90), 3.0, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));

  const QRectF lens(1.0, 1.0, 11.0, 11.0);
  painter.setPen(QPen(kOutline, 1.3));
  painter.setBrush(BlueGradient(lens.topLeft(), lens.bottomRight()));
  painter.drawEllipse(lens);

  // The sign in the middle of the lens.
  const QPointF c = lens.center();
  painter.setPen(QPen(kOutline, 1.6, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(c.x() - 3.0, c.y()), QPointF(c.x() + 3.0, c.y()));
  if (plus) painter.drawLine(QPointF(c.x(), c.y() - 3.0), QPointF(c.x(), c.y() + 3.0));
  return image;
}

}  // namespace quarnel
