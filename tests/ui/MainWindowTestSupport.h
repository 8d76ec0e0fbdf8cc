// Shared pieces of the main-window tests: a fixture with the five windows of
// the program and the main window shown, a watcher that answers the modal
// windows a command opens, and a hook that runs at the top of every pass of a
// continuous run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/MessageText.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/Startup.h"
#include "ui/scene/MainScene.h"

namespace quarnel {

/// What a watcher saw of one modal window.
struct TModalSeen {
  std::string ClassName;   ///< e.g. "QMessageBox", "quarnel::TForm2"
  std::string ObjectName;  ///< e.g. "Form2"
  std::string Text;        ///< a message box's text
  int Buttons = 0;         ///< a message box's number of buttons
  bool HasOk = false;      ///< a message box has an OK button
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

/// Polls QApplication::activeModalWidget() while it lives. Every modal window
/// that shows up is recorded, handed to `onOpen` (which runs while the window
/// is still open and may look at it), then closed `holdMs` later as a user
/// would: a message box by its OK button, any other dialog by reject().
/// A modal window is recorded when it is shown (an event filter on the
/// application), so one that comes and goes between two polls is seen too.
class TModalWatcher : public QObject {
 public:
  using THandler = std::function<void(QWidget* modal)>;

  explicit TModalWatcher(THandler onOpen = {}, int holdMs = 0) : onOpen_(std::move(onOpen)), holdMs_(holdMs) {
    ++Alive();
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
    qApp->installEventFilter(this);
  }
  ~TModalWatcher() override {
    qApp->removeEventFilter(this);
    --Alive();
  }
  TModalWatcher(const TModalWatcher&) = delete;
  TModalWatcher& operator=(const TModalWatcher&) = delete;

  /// The number of watchers alive now.
  static int& Alive() {
    static int alive = 0;
    return alive;
  }

  /// Closes a modal window as a user would: OK of a message box, else reject.
  static void Close(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
        return;
      }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }

  std::vector<TModalSeen> Seen;
  /// Called as a modal window is shown, before any event reaches it: what it
  /// does must not close the window at once (queue a call instead).
  THandler OnShow;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->isModal() && widget != recorded_) {
        Record(widget);
        if (OnShow) OnShow(widget);
      }
    } else if (event->type() == QEvent::Hide && watched == recorded_) {
      // Shown again later, it is recorded again.
      recorded_ = nullptr;
    }
    return false;
  }

  void Record(QWidget* modal) {
    recorded_ = modal;
    TModalSeen seen;
    seen.ClassName = modal->metaObject()->className();
    seen.ObjectName = modal->objectName().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.Text = box->text().toStdString();
      seen.Buttons = static_cast<int>(box->buttons().size());
      seen.HasOk = box->button(QMessageBox::Ok) != nullptr;
      seen.Icon = box->icon();
    }
    Seen.push_back(seen);
  }

  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || busy_) return;
    busy_ = true;
    if (modal != current_) {
      current_ = modal;
      // Recorded when it was shown, unless it became modal later.
      if (modal != recorded_) Record(modal);
      if (onOpen_) onOpen_(modal);
      opened_.start();
    }
    if (opened_.elapsed() >= holdMs_ && QApplication::activeModalWidget() == modal) {
      Close(modal);
      current_ = nullptr;
    }
    busy_ = false;
  }

  THandler onOpen_;
  int holdMs_ = 0;
  QTimer timer_;
  QWidget* current_ = nullptr;
  QPointer<QWidget> recorded_;  ///< the window last recorded, while it is shown
  QElapsedTimer opened_;
  bool busy_ = false;
};

/// Calls `hook` at the top of every pass of a continuous run (a zero timer
/// fires once in each round of event handling), never re-entered from inside
/// a modal window the hook opened. As a safety net a run that goes on for
/// more than `maxSteps` steps is stopped and reported.
class TPassHook {
 public:
  TPassHook(TForm1& form, std::function<void()> hook, int maxSteps = 60) : form_(form), hook_(std::move(hook)) {
    QObject::connect(&timer_, &QTimer::timeout, [this, maxSteps] {
      if (inside_) return;
      inside_ = true;
      ++Passes;
      if (form_.Model().StepCount > maxSteps) {
        // Through the handler, not the button: the button may be what is broken.
        ADD_FAILURE() << "the run did not end; stopped after " << form_.Model().StepCount << " steps";
        form_.btnStopClick();
      } else {
        hook_();
      }
      inside_ = false;
    });
    timer_.start(0);
  }
  int Passes = 0;

 private:
  TForm1& form_;
  std::function<void()> hook_;
  QTimer timer_;
  bool inside_ = false;
};

/// While no TModalWatcher is alive, any modal window is a fault of the
/// command that opened it: it is reported and closed, so the test fails
/// instead of hanging on it.
class TUnexpectedModalGuard {
 public:
  TUnexpectedModalGuard() {
    QObject::connect(&timer_, &QTimer::timeout, [] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || TModalWatcher::Alive() > 0) return;
      auto* box = qobject_cast<QMessageBox*>(modal);
      ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className() << " "
                    << (box ? box->text() : modal->objectName()).toStdString();
      TModalWatcher::Close(modal);
    });
    timer_.start(50);
  }

 private:
  QTimer timer_;
};

/// The five windows of the program, the main window shown and exposed.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = CreateForms();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override { form.reset(); }

  TUnexpectedModalGuard guard;

  /// The study's model; tests may change it directly (the window never does).
  TFlowModel& Model() { return form->Session().MutableModel(); }
  TMainScene& Scene() { return form->Scene(); }

  std::unique_ptr<TForm1> form;
};

inline std::string Utf8(const QString& s) { return s.toStdString(); }

}  // namespace quarnel
