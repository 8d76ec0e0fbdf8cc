// Counting the pixels of a rendered picture that match a colour test.
#pragma once

#include <QColor>
#include <QImage>
#include <functional>

namespace quarnel {

inline int CountPixels(const QImage& image, const std::function<bool(QColor)>& match) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (match(image.pixelColor(x, y))) ++n;
  return n;
}

}  // namespace quarnel
