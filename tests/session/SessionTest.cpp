// The study session alone, as every front end drives it: the modified flag
// after each operation that changes the study (and after those that do not),
// and a study saved, opened by another session and resumed, bit for bit the
// run never interrupted.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "messages/MessageIdNames.h"
#include "session/MessageCatalogue.h"
#include "session/StudySession.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/MessageText.h"

using namespace quarnel;

namespace {

namespace fs = std::filesystem;

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-session-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TParameterTexts SmallTexts() {
  TParameterTexts t;
  t.edRectCount = "6";
  t.edHeightRibsCount = "3";
  t.edWidthRibsCount = "4";
  return t;
}

// Each operation on a session that has just been saved: whether the study is
// then unsaved. What refuses or only reads leaves the flag as it was.
TEST(StudySessionModified, EachOperationSetsTheFlagItself) {
  TTempFolder folder;
  const struct {
    const char* Name;
    std::function<void(TStudySession&)> Operation;
    bool Modified;
  } cases[] = {
      {"apply", [](TStudySession& s) { ASSERT_FALSE(s.Apply(SmallTexts())); }, true},
      {"refused apply",
       [](TStudySession& s) {
         TParameterTexts t;
         t.edH = "0";
         ASSERT_TRUE(s.Apply(t));
       },
       false},
      {"one step", [](TStudySession& s) { s.Step("0.04"); }, true},
      {"refused step", [](TStudySession& s) { EXPECT_THROW(s.Step("x"), EConvertError); }, false},
      {"steps", [](TStudySession& s) { EXPECT_EQ(s.StepMany(3), 3); }, true},
      {"run",
       [](TStudySession& s) {
         int passes = 0;
         s.Run().ProcessEvents = [&] {
           if (++passes == 3) s.StopRun();
         };
         s.StartRun([] { return std::string("0.04"); });
       },
       true},
      {"wake length", [](TStudySession& s) { ASSERT_FALSE(s.SetWakeLength("2")); }, true},
      {"same wake length", [](TStudySession& s) { ASSERT_FALSE(s.SetWakeLength("")); }, false},
      {"refused wake length", [](TStudySession& s) { ASSERT_TRUE(s.SetWakeLength("-1")); }, false},
      {"streamline",
       [](TStudySession& s) {
         ASSERT_TRUE(s.Streamline({"0.1", "0", "0", "0.1", "0.02"}).Ok);
       },
       true},
      {"refused streamline",
       [](TStudySession& s) {
         ASSERT_FALSE(s.Streamline({"0.1", "0", "0", "0.1", "0"}).Ok);
       },
       false},
      {"velocity",
       [](TStudySession& s) {
         ASSERT_TRUE(s.Velocity({"0.1", "0", "0"}).Ok);
       },
       false},
      {"export", [&](TStudySession& s) { ASSERT_FALSE(s.ExportVtp(folder / "e.vtp")); }, false},
      {"typed fields", [](TStudySession& s) { s.SetTimeStep("0.01"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TStudySession session;
    session.Start();
    EXPECT_FALSE(session.Modified()) << "a study that starts has nothing unsaved";
    ASSERT_FALSE(session.Save(folder / "s.quarnel"));
    EXPECT_FALSE(session.Modified());
    c.Operation(session);
    EXPECT_EQ(session.Modified(), c.Modified);
  }
}

// A listener told of a change inside an operation already sees the study
// marked unsaved: a window shows the "*" from the event itself.
TEST(StudySessionModified, ListenersSeeTheFlagDuringTheChange) {
  struct TWatcher : TModelListener {
    TStudySession* Session = nullptr;
    int Seen = 0, SeenModified = 0;
    void StepCounted(Integer, Extended) override {
      ++Seen;
      SeenModified += Session->Modified();
    }
  } watcher;
  TStudySession session(&watcher);
  watcher.Session = &session;
  session.Start();
  watcher.Seen = watcher.SeenModified = 0;
  session.Step();
  ASSERT_FALSE(session.Apply(SmallTexts()));
  EXPECT_EQ(watcher.Seen, 2);
  EXPECT_EQ(watcher.SeenModified, 2);
}

// A wake length set after a save is unsaved, and the next save writes it.
TEST(StudySessionModified, AWakeLengthChangeIsSaved) {
  TTempFolder folder;
  const std::string path = folder / "s.quarnel";
  TStudySession session;
  session.Start();
  ASSERT_FALSE(session.Save(path));
  ASSERT_FALSE(session.SetWakeLength("2"));
  EXPECT_TRUE(session.Modified());
  ASSERT_FALSE(session.Save(path));
  EXPECT_NE(ReadText(path).find("\"wake_length\": \"2\""), std::string::npos) << ReadText(path);
  TStudySession opened;
  opened.Start();
  ASSERT_FALSE(opened.Open(path));
  EXPECT_EQ(opened.Model().WakeLength, 2.0L);
  EXPECT_EQ(opened.FilePath(), path);
  EXPECT_FALSE(opened.Modified());
}

// Saved by one session, opened by another that stood elsewhere, and stepped
// on: the state of the run never interrupted, every bit, with the texts,
// streamlines, the time-step text and the wake length the study keeps.
TEST(StudySessionResume, SaveOpenAndResumeBitForBit) {
  TTempFolder folder;
  const std::string path = folder / "s.quarnel";
  const auto prepare = [](TStudySession& s) {
    s.Start();
    ASSERT_FALSE(s.Apply(SmallTexts()));
    ASSERT_FALSE(s.SetWakeLength("0.75"));
    s.SetTimeStep("0.05");
  };
  TStudySession straight;
  prepare(straight);
  EXPECT_EQ(straight.StepMany(24), 24);

  TStudySession first;
  prepare(first);
  long seen = 0;
  EXPECT_EQ(first.StepMany(12, [&](long done) { return (seen = done) < 12; }), 12);
  EXPECT_EQ(seen, 12);
  ASSERT_TRUE(first.Streamline({"0.1", "0.02", "0", "0.2", "0.02"}).Ok);
  ASSERT_FALSE(first.Save(path));

  TStudySession resumed;
  resumed.Start();
  resumed.Step("0.01");
  ASSERT_FALSE(resumed.Open(path));
  EXPECT_TRUE(SameState(resumed.Model(), first.Model()));
  EXPECT_EQ(resumed.Extras().TimeStep, "0.05");
  ASSERT_EQ(resumed.Extras().FlowLines.size(), 1u);
  EXPECT_EQ(resumed.Extras().FlowLineTexts, first.Extras().FlowLineTexts);
  EXPECT_EQ(resumed.StepMany(12), 12);
  EXPECT_TRUE(SameState(resumed.Model(), straight.Model()));
  EXPECT_TRUE(resumed.Modified());

  // A failed open leaves the session as it was, file and flag included.
  const TFlowModel before = resumed.Model();
  const std::optional<TMessage> failure = resumed.Open(folder / "missing.quarnel");
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure,
            "Не удалось открыть исследование «missing.quarnel»: файл не открывается: нет такого файла или "
            "папки.");
  EXPECT_TRUE(SameState(resumed.Model(), before));
  EXPECT_EQ(resumed.FilePath(), path);
  EXPECT_TRUE(resumed.Modified());
}

// A study with a vortex core (on the bound ribs too) saved, opened by a
// session that had another core, and continued: the run never interrupted,
// bit for bit. A file without the core's keys opens as the model as
// defined.
TEST(StudySessionResume, ACoredStudyResumesBitForBit) {
  TTempFolder folder;
  const std::string path = folder / "cored.quarnel";
  TModelVariants variants;
  variants.Core.Kind = TCoreKind::Vatistas;
  variants.Core.Factor = 0.3L;
  variants.Core.OnBoundRibs = true;
  const auto prepare = [&](TStudySession& s) {
    s.Start();
    ASSERT_FALSE(s.Apply(SmallTexts()));
    s.SetVariants(variants);
    EXPECT_TRUE(s.Modified());
  };
  TStudySession straight;
  prepare(straight);
  EXPECT_EQ(straight.StepMany(16), 16);

  TStudySession first;
  prepare(first);
  EXPECT_EQ(first.StepMany(8), 8);
  ASSERT_FALSE(first.Save(path));
  first.SetVariants(variants);
  EXPECT_FALSE(first.Modified());

  TStudySession resumed;
  resumed.Start();
  TModelVariants other;
  other.Core.Kind = TCoreKind::LambOseen;
  resumed.SetVariants(other);
  ASSERT_FALSE(resumed.Open(path));
  EXPECT_TRUE(resumed.Model().Variants == variants);
  EXPECT_TRUE(SameState(resumed.Model(), first.Model()));
  EXPECT_EQ(resumed.StepMany(8), 8);
  EXPECT_TRUE(SameState(resumed.Model(), straight.Model()));

  // Before any step (a file with free frames whose intensities were solved
  // with the core is refused without it: they are not the solution then).
  TStudySession unstepped;
  prepare(unstepped);
  ASSERT_FALSE(unstepped.Save(path));
  std::string text = ReadText(path);
  const std::string keys = ",\n    \"core\": \"vatistas,0.3\",\n    \"core_bound_ribs\": true";
  const std::size_t at = text.find(keys);
  ASSERT_NE(at, std::string::npos) << text;
  text.erase(at, keys.size());
  TStudySession plain;
  plain.Start();
  plain.SetVariants(other);
  ASSERT_FALSE(plain.OpenText(text, path, false));
  EXPECT_TRUE(plain.Model().Variants.IsDefault());
}

}  // namespace

// Every identifier the catalogue renders has its own name, as MessageIds.h
// spells it, and nothing past the last one has a name.
TEST(MessageIdNames, NameEveryIdentifierAsItIsSpelled) {
  std::set<std::string> names;
  for (int i = 0; i < kMessageIdCount; ++i) {
    const std::string name = MessageIdName(static_cast<TMessageId>(i));
    EXPECT_FALSE(name.empty()) << i;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kMessageIdCount));
  EXPECT_STREQ(MessageIdName(TMessageId::Verbatim), "Verbatim");
  EXPECT_STREQ(MessageIdName(TMessageId::BadTimeStep), "BadTimeStep");
  EXPECT_STREQ(MessageIdName(static_cast<TMessageId>(kMessageIdCount)), "");
}
