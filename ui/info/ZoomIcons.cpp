#include "ZoomIcons.h"

#include <QPainter>
#include <QPixmap>

QIcon MagnifierIcon(bool plus) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The handle, down to the right.
  p.setPen(QPen(QColor(40, 80, 140), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
  // The glass: a light blue disc with a darker rim.
  p.setPen(QPen(QColor(50, 100, 170), 1.4));
  p.setBrush(QColor(190, 225, 250));
  p.drawEllipse(QPointF(6.5, 6.5), 5.2, 5.2);
  // The sign.
  p.setPen(QPen(QColor(20, 50, 110), 1.6, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
  if (plus) p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
  p.end();
  return QIcon(pixmap);
}
