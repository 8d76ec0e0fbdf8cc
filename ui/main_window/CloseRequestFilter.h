// The window manager's request to close the main window while one of its
// application-modal progress dialogs is up (a large apply, "Выполнить
// шаги…"). Qt drops a close request for a window that a modal one blocks;
// this filter sees the request (WM_DELETE_WINDOW, on X11) before Qt does and
// closes the window the way a close of the program does, which ends the work
// under the dialog and closes the window after it.
#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>

namespace quarnel {

class TForm1;

/// Active from construction to destruction (on X11; elsewhere it does nothing).
class TCloseRequestFilter : public QAbstractNativeEventFilter {
 public:
  explicit TCloseRequestFilter(TForm1* form);
  ~TCloseRequestFilter() override;
  TCloseRequestFilter(const TCloseRequestFilter&) = delete;
  TCloseRequestFilter& operator=(const TCloseRequestFilter&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;

 private:
  TForm1* form_;
  xcb_window_t window_ = 0;
  xcb_atom_t protocols_ = XCB_ATOM_NONE, deleteWindow_ = XCB_ATOM_NONE;
  bool active_ = false;
};

}  // namespace quarnel
