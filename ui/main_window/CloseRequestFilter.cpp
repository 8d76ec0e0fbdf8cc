/*
 * Watches the native X11 events for a request to close one window and answers it by queuing that
 * window's close. The constructor looks up the two atoms and the window id that the filter
 * compares against, and installs the filter only when both atoms were found.
 */
#include "ui/main_window/CloseRequestFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "ui/main_window/MainWindow.h"

namespace quarnel {

TCloseRequestFilter::TCloseRequestFilter(TForm1* form) : form_(form) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Without an X11 connection active_ stays false, so the destructor has nothing to remove.
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  const char* names[2] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW"};
  xcb_atom_t* atoms[2] = {&protocols_, &deleteWindow_};
  for (int i = 0; i < 2; ++i) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
      *atoms[i] = reply->atom;
      // xcb allocates replies with malloc and leaves freeing them to the caller.
      std::free(reply);
    }
  }
  // winId creates the native window if there is none yet. The id is read once, here.
  window_ = static_cast<xcb_window_t>(form->winId());
  active_ = protocols_ != XCB_ATOM_NONE && deleteWindow_ != XCB_ATOM_NONE;
  if (active_) QCoreApplication::instance()->installNativeEventFilter(this);
}

TCloseRequestFilter::~TCloseRequestFilter() {
  if (active_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TCloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client, so it is masked off: 161 & 0x7f = 33, a
  // client message.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  if (client->window != window_ || client->type != protocols_ || client->format != 32 ||
      client->data.data32[0] != deleteWindow_)
    return false;
  // Closed from the event loop, not from inside the filter.
  QMetaObject::invokeMethod(
      form_, [form = form_] { form->close(); }, Qt::QueuedConnection);
  // True stops Qt from handling the request as well.
  return true;
}

}  // namespace quarnel
