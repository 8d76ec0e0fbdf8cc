// The window's command handlers when memory runs out: this executable
// replaces the global operator new so that a test can make the next
// allocation of at least a given size on the window's thread fail. The point velocity, the
// streamline and the inflow report then give the out-of-memory message in a
// message box, the program goes on, and the model, the picture and the
// information windows are as they were.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <new>

#include "tests/model/ModelTestSupport.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/info/InflowReportWindow.h"

using namespace quarnel;

namespace {

// The smallest size that fails, once; negative when none is to fail. Only
// the thread that arms it (the window's) is affected: the X connection's and
// the GL driver's threads allocate at any time and must not take the
// failure meant for a command.
thread_local long tFailFromSize = -1;

void* Allocate(std::size_t size) {
  if (tFailFromSize >= 0 && size >= static_cast<std::size_t>(tFailFromSize)) {
    tFailFromSize = -1;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

/// Makes the next allocation of at least `size` bytes on this thread fail.
void FailNextAllocationFrom(long size) { tFailFromSize = size; }
/// True when the armed failure has happened; disarms it either way.
bool FailureHappened() {
  const bool happened = tFailFromSize < 0;
  tFailFromSize = -1;
  return happened;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

class MainWindowOutOfMemory : public MainWindowTest {
 protected:
  /// What a failed command must leave as it was.
  struct TState {
    TFlowModel Model;
    int Drawings = 0;
    QString FlowLineRows, Report;
    bool Modified = false;
  };
  TState State() {
    return {Model(), Scene().DiscreteRoot->Count(), form->fFlowLineCoords->mmFlowLineCoords->toPlainText(),
            form->Form2->Memo1->toPlainText(), form->StudyModified()};
  }

  /// Runs the command with the next allocation of at least `size` bytes
  /// failing; the modal windows it opens are answered.
  std::vector<TModalSeen> RunFailing(const std::function<void()>& command, long size) {
    TModalWatcher watcher;
    FailNextAllocationFrom(size);
    command();
    EXPECT_TRUE(FailureHappened()) << "no allocation of " << size << " bytes or more was made";
    return watcher.Seen;
  }
};

// Each handler, first with an allocation failing inside its command, then
// again as usual. The streamline fails where its points outgrow 1 MiB (a
// line of 60000 steps from inside the tube), the report at the first
// allocation of its lines, the velocity at its first allocation of all.
TEST_F(MainWindowOutOfMemory, CommandHandlersReportItAndChangeNothing) {
  // A state with something in every place a command writes to: steps taken,
  // a streamline drawn and listed, a report made.
  for (int i = 0; i < 3; ++i) form->btnStep->click();
  {
    TModalWatcher watcher;
    form->btnFlowLine->click();
    form->miInflowPoints->trigger();
  }
  ASSERT_FALSE(form->fFlowLineCoords->mmFlowLineCoords->toPlainText().isEmpty());
  ASSERT_FALSE(form->Form2->Memo1->toPlainText().isEmpty());

  form->edFlowLineX->setText("0.1");
  form->edFlowLineY->setText("0");
  form->edFlowLineZ->setText("0");
  form->edFlowLineLength->setText("60");
  form->edFlowLineStep->setText("0.001");
  struct {
    const char* Name;
    std::function<void()> Command;
    long FailFrom;     // bytes
    const char* Seen;  // the window its usual run opens, if any
  } const cases[] = {{"point velocity", [&] { form->btnCountSpeed->click(); }, 0, "QMessageBox"},
                     {"streamline", [&] { form->btnFlowLine->click(); }, 1 << 20, nullptr},
                     {"inflow report", [&] { form->miInflowPoints->trigger(); }, 1024, "Form2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TState before = State();
    const std::vector<TModalSeen> seen = RunFailing(c.Command, c.FailFrom);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].ClassName, "QMessageBox");
    EXPECT_EQ(seen[0].Text, kOutOfMemoryMessage);
    EXPECT_EQ(seen[0].Buttons, 1);

    const TState after = State();
    EXPECT_TRUE(SameState(after.Model, before.Model));
    EXPECT_EQ(after.Drawings, before.Drawings);
    EXPECT_TRUE(after.FlowLineRows == before.FlowLineRows) << after.FlowLineRows.count('\n') + 1 << " rows listed";
    EXPECT_TRUE(after.Report == before.Report);
    EXPECT_EQ(after.Modified, before.Modified);

    // With memory to spare the same command does its usual work.
    TModalWatcher watcher;
    c.Command();
    if (c.Seen) {
      ASSERT_EQ(watcher.Seen.size(), 1u);
      EXPECT_TRUE(watcher.Seen[0].ClassName == c.Seen || watcher.Seen[0].ObjectName == c.Seen);
      EXPECT_NE(watcher.Seen[0].Text, kOutOfMemoryMessage);
    } else {
      EXPECT_TRUE(watcher.Seen.empty());
      EXPECT_EQ(Scene().DiscreteRoot->Count(), before.Drawings + 1);
      EXPECT_EQ(form->fFlowLineCoords->mmFlowLineCoords->toPlainText().count('\n'), 60000);
    }
  }
}
