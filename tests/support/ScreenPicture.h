// What the X server shows of a widget, as opposed to a fresh rendering of
// it: a GL view that lost its drawing surface still renders fine into an
// image of its own while the screen shows black, so pictures of what the
// user sees are taken from the screen.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <functional>

namespace quarnel {

inline QImage ScreenPicture(QWidget* widget) {
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  return widget->screen()
      ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

/// Handles events until `done` holds or `timeoutMs` pass; returns `done()`.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

}  // namespace quarnel
