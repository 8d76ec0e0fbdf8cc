#include "ui/diagnostics/PlotLegend.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QLegend>
#include <cmath>

namespace quarnel {

namespace {

/// Room between the legend and the chart's edges, pixels.
constexpr qreal kSide = 12;
constexpr qreal kBottom = 8;

/// Lays the legend out in a rectangle and returns the height its entries take.
qreal LayOut(QLegend* legend, const QRectF& rect) {
  legend->setGeometry(rect);
  // At once, not at the next layout request: the height is needed now.
  legend->layout()->invalidate();
  legend->layout()->activate();
  QRectF used;
  QList<QGraphicsItem*> items = legend->childItems();
  while (!items.isEmpty()) {
    QGraphicsItem* item = items.takeLast();
    if (!item->isVisible()) continue;
    items += item->childItems();
    used |= item->mapRectToItem(legend, item->boundingRect());
  }
  return used.isNull() ? 0 : std::ceil(used.bottom());
}

}  // namespace

void WrapLegend(QChart* chart) {
  QLegend* legend = chart->legend();
  legend->detachFromChart();
  // Detached, a legend aligned to the top fills its rectangle row by row
  // from the top, each row as many entries as fit.
  legend->setAlignment(Qt::AlignTop);
  legend->setBackgroundVisible(false);
  QObject::connect(chart, &QGraphicsWidget::geometryChanged, chart, [chart] { PlaceLegend(chart); });
}

void PlaceLegend(QChart* chart) {
  QLegend* legend = chart->legend();
  if (legend->isAttachedToChart()) return;
  const QSizeF size = chart->size();
  const qreal width = size.width() - 2 * kSide;
  if (width <= 0 || size.height() <= 0) return;
  // First as high as the chart, to see how many rows the entries make;
  // then just that high at the chart's bottom, the plot above it.
  const qreal height = legend->isVisible() ? LayOut(legend, QRectF(kSide, 0, width, size.height())) : 0;
  QMargins margins = chart->margins();
  const int bottom = static_cast<int>(height + kBottom);
  if (margins.bottom() != bottom) {
    margins.setBottom(bottom);
    chart->setMargins(margins);
  }
  if (height > 0) LayOut(legend, QRectF(kSide, size.height() - height - kBottom, width, height));
}

}  // namespace quarnel
