#include "study/StudyFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <utility>

#include "model/NumberText.h"
#include "numerics/FrameKernel.h"
#include "runtime/AtomicFile.h"
#include "study/JsonText.h"
#include "study/StudyFileFields.h"

namespace quarnel {

namespace {

using namespace study_fields;

// --- Fields ------------------------------------------------------------------

// The present version. The settings are the rows of StudySettingRows(), by
// their keys; one missing (a file written before it was added) keeps its
// initial value.
const char* const kSettingsField = "settings";
const char* const kTopFields[] = {"format",      "version", kSettingsField, "step_count", "model_time",
                                  "free_frames", "gammas",  "streamlines",  "point",      "streamline"};
// The texts of the velocity command's point and of the streamline command.
const char* const kStreamlineKeys[] = {"start", "length", "step"};
// Written only for a study in the fast mode: its error record.
const char* const kFastErrorField = "fast_error";
const char* const kFastErrorKeys[] = {"last", "largest"};

// --- Writing -------------------------------------------------------------------

std::string PointJson(T3dPoint p) {
  return "[" + JsonExtended(p.x) + ", " + JsonExtended(p.y) + ", " + JsonExtended(p.z) + "]";
}

// A list with one item a line, indented under its key.
std::string ListJson(const std::vector<std::string>& items) {
  // Handled apart so that an empty list stays on its key's line instead of opening an indented
  // block.
  if (items.empty()) return "[]";
  std::string s = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) s += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  return s + "  ]";
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates), the
// only texts a JSON file can carry unchanged.
bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int more = 0;
    std::uint32_t code = 0, least = 0;
    // A byte below 0x80 is a whole character. Otherwise the high bits of the first byte give the
    // number of bytes that follow, and "least" is the smallest code that needs that length.
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, code = c & 0x07, least = 0x10000;
    } else {
      // A continuation byte (0x80 to 0xBF) with no lead byte before it, or a byte from 0xF8 up,
      // which starts no sequence.
      return false;
    }
    // i + more is the index of the sequence's last byte, so a character cut off by the end of the
    // text is refused before the loop would read past it.
    if (i + static_cast<std::size_t>(more) >= text.size()) return false;
    // Each further byte must look like 10xxxxxx and adds six bits. For D0 96 the code starts as
    // 0x10, is shifted to 0x400 and becomes 0x416.
    for (int k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // The form of the bytes is not enough. C0 AF decodes to 0x2F, below the 0x80 that two bytes
    // require, so it is overlong; F4 90 80 80 decodes to 0x110000, beyond the last code point;
    // codes D800 to DFFF are surrogates.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// --- Reading -------------------------------------------------------------------

// An Extended value, written as its shortest text in quotes. Non-finite
// values ("inf", "-inf", "nan") only where the model can have them.
Extended ExtendedAt(const Json& value, const std::string& path, bool finiteOnly) {
  if (!value.is_string()) Fault(Message(TMessageId::FieldNotQuotedNumber, path));
  const std::string& text = value.get_ref<const std::string&>();
  Extended x = 0;
  // These three spellings are matched exactly and ahead of the ordinary conversion, so that
  // finiteOnly can refuse them with a message of its own.
  if (text == "inf" || text == "-inf" || text == "nan") {
    if (finiteOnly) Fault(Message(TMessageId::FieldNotFinite, path, text));
    x = text == "nan"
            ? std::numeric_limits<Extended>::quiet_NaN()
            : (text == "inf" ? std::numeric_limits<Extended>::infinity() : -std::numeric_limits<Extended>::infinity());
  } else if (!TryTextToExtended(text, x)) {
    Fault(Message(TMessageId::FieldNotNumber, path, text));
  }
  return x;
}

T3dPoint PointAt(const Json& value, const std::string& path) {
  ExpectArray(value, path);
  if (value.size() != 3) Fault(Message(TMessageId::PointCoordinateCount, path, value.size()));
  // Coordinates must be finite wherever a point is read, in frame corners and in streamlines
  // alike.
  return Point3d(ExtendedAt(value[0], Item(path, 0), true), ExtendedAt(value[1], Item(path, 1), true),
                 ExtendedAt(value[2], Item(path, 2), true));
}

// A free frame: its shedding step, Gamma and its corners as a closed ring,
// the first corner repeated at the end.
TVortexFrame FrameAt(const Json& value, const std::string& path, Integer stepCount) {
  ExpectObject(value, path);
  const char* const keys[] = {"shed_step", "gamma", "corners"};
  // Presence is checked first because operator[] on a const JSON object is undefined for a missing
  // key, and the lines below use it freely.
  for (const char* key : keys) Member(value, key, path);
  OnlyKnownFields(value, keys, path);
  TVortexFrame frame;
  // A frame cannot have been shed after the last step taken, so the caller has to read step_count
  // before the frames.
  frame.ShedStep = static_cast<Integer>(IntegerAt(value["shed_step"], Child(path, "shed_step"), 0, stepCount));
  // Unlike the corners, the intensity of a free frame may be infinite or NaN.
  frame.Gamma = ExtendedAt(value["gamma"], Child(path, "gamma"), false);
  const std::string cornersPath = Child(path, "corners");
  const Json& corners = value["corners"];
  ExpectArray(corners, cornersPath);
  if (corners.size() != 5) Fault(Message(TMessageId::FrameCornerCount, cornersPath, corners.size()));
  T3dPoint c[5];
  for (std::size_t k = 0; k < 5; ++k) c[k] = PointAt(corners[k], Item(cornersPath, k));
  // No tolerance here: the closing corner is the same point written twice, and the shortest texts
  // read back to the same bits, so a difference means the ring is not closed.
  if (!SameBits(c[4], c[0])) Fault(Message(TMessageId::FrameNotClosed, cornersPath));
  frame.Ribs.resize(4);
  // Rib k runs from corner k to corner k + 1; the last one ends at c[4], which equals c[0], so the
  // four ribs form a closed loop.
  for (std::size_t k = 0; k < 4; ++k) frame.Ribs[k] = TRib{c[k], c[k + 1]};
  // The count is stored apart from the vector, so both have to be set together.
  frame.RibsCount = 4;
  return frame;
}

// The number of bound frames the parameter texts give, or -1 when they do
// not convert (the apply then names the faulty text itself).
long double BoundFrameCount(const TParameterTexts& texts, const TModelVariants& variants) {
  Integer rects = 0, rows = 0, cols = 0;
  if (!TryTextToInteger(texts.edRectCount, rects) || !TryTextToInteger(texts.edHeightRibsCount, rows) ||
      !TryTextToInteger(texts.edWidthRibsCount, cols) || rects <= 0 || rows <= 0 || cols <= 0)
    return -1;
  return quarnel::BoundFrameCount(rects, rows, cols, variants.Collocation);
}

// Line and column (from 1) of a byte offset, for messages about the text.
TMessage Place(const std::string& text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      // Bytes of the form 10xxxxxx continue a character and are not counted, so the column is in
      // characters. For a two-byte letter followed by a comma, the comma's offset 2 gives column
      // 2.
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return Message(TMessageId::LineColumn, line, column);
}

Json ParseJson(const std::string& text) {
  if (text.empty()) Fault(Message(TMessageId::FileEmpty));
  // Objects that name a field twice are refused: only one of the two values
  // could be kept, and a reader must not guess which.
  std::vector<std::set<std::string>> keys;
  std::string duplicate;
  const Json::parser_callback_t noteKeys = [&](int, Json::parse_event_t event, Json& parsed) {
    // "keys" is a stack with one set of names for each object still open, so the same name in an
    // outer and an inner object is no duplicate: {"a":1,"b":{"a":2}} passes, {"a":1,"a":2} does
    // not.
    if (event == Json::parse_event_t::object_start) {
      keys.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      if (!keys.empty()) keys.pop_back();
    } else if (event == Json::parse_event_t::key && !keys.empty()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      // insert reports false for a name already in the innermost object. Only the first such name
      // is kept, for the message after the parse.
      if (!keys.back().insert(key).second && duplicate.empty()) duplicate = key;
    }
    // Returning true keeps the value in the tree; false would make the parser discard it.
    return true;
  };
  Json root;
  try {
    root = Json::parse(text, noteKeys);
  } catch (const Json::parse_error& e) {
    // The library counts bytes from 1. A 20-byte text that ends too early reports byte 21, so
    // offset 20 equals the size and the file is called cut short; a smaller offset points at the
    // character that does not fit.
    const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    if (offset >= text.size()) Fault(Message(TMessageId::FileCutShort, Place(text, text.size())));
    Fault(Message(TMessageId::NotJson, Place(text, offset)));
  } catch (const Json::out_of_range&) {
    // The reader throws this for a bare number too large for a double
    // (values of the model are written in quotes, so a file of ours never
    // holds one).
    Fault(Message(TMessageId::NotJsonNumberRange));
  }
  // Reported only after the parse has succeeded, so a syntax fault takes precedence over a doubled
  // name.
  if (!duplicate.empty()) Fault(Message(TMessageId::FieldTwice, duplicate));
  return root;
}

// The format and version; returns the version.
int ReadVersion(const Json& root) {
  if (!root.is_object() || !root.contains("format") || !root["format"].is_string() ||
      root["format"].get<std::string>() != kStudyFormatName)
    Fault(Message(TMessageId::NotAStudyFile, kStudyFormatName));
  const Json& version = Member(root, "version", "");
  if (!version.is_number_integer()) Fault(Message(TMessageId::FieldNotInteger, "version"));
  if (version.is_number_unsigned() ? version.get<std::uint64_t>() > static_cast<std::uint64_t>(kStudyFormatVersion)
                                   : version.get<std::int64_t>() > kStudyFormatVersion)
    Fault(Message(TMessageId::NewerFormat, version.dump(), kStudyFormatVersion));
  if (!version.is_number_unsigned() || version.get<std::uint64_t>() < 1)
    Fault(Message(TMessageId::NoSuchVersion, version.dump()));
  return static_cast<int>(version.get<std::uint64_t>());
}

// A setting's text as JSON holds it for its kind.
std::string SettingTextAt(const Json& value, const TSettingRow& row, const std::string& path) {
  switch (row.Kind) {
    case TSettingKind::Flag:
      if (!value.is_boolean()) Fault(Message(TMessageId::FieldNotBoolean, path));
      return value.get<bool>() ? "true" : "false";
    case TSettingKind::Count:
      if (!value.is_number_integer()) Fault(Message(TMessageId::FieldNotInteger, path));
      return value.dump();
    case TSettingKind::Text:
    case TSettingKind::CountText: break;
  }
  return TextAt(value, path);
}

// The present version: the settings by their rows, the point and the
// streamline's texts, the fast mode's error record.
void ReadSettings(const Json& root, TStudyRecord& record) {
  ExpectTopFields(root, kTopFields, {kGammasSolvedField, kFastErrorField, kGammasFastField});
  const Json& settings = root[kSettingsField];
  ExpectObject(settings, kSettingsField);
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    const std::string path = Child(kSettingsField, it.key());
    const TSettingRow* row = FindSetting(it.key());
    if (!row) Fault(Message(TMessageId::FieldUnexpected, path));
    if (std::optional<TMessage> refusal = row->Read(SettingTextAt(*it, *row, path), record.Settings))
      Fault(Message(TMessageId::FieldRefusal, path, std::move(*refusal)));
  }
  if (root.contains(kFastErrorField)) {
    // An exact study has no error record to keep.
    if (!record.Settings.Fast.Enabled) Fault(Message(TMessageId::FieldUnexpected, kFastErrorField));
    const Json& fast = root[kFastErrorField];
    ExpectFields(fast, kFastErrorKeys, kFastErrorField);
    ReadFastErrorRecord(fast, kFastErrorField, "last", "largest", record);
  }

  const Json& point = root["point"];
  ExpectArray(point, "point");
  if (point.size() != 3) Fault(Message(TMessageId::PointCoordinateCount, "point", point.size()));
  for (std::size_t i = 0; i < 3; ++i) record.Extras.PointTexts[i] = TextAt(point[i], Item("point", i));
  const Json& line = root["streamline"];
  ExpectFields(line, kStreamlineKeys, "streamline");
  const Json& start = line["start"];
  ExpectArray(start, "streamline.start");
  if (start.size() != 3) Fault(Message(TMessageId::PointCoordinateCount, "streamline.start", start.size()));
  for (std::size_t i = 0; i < 3; ++i) record.Extras.FlowLineTexts[i] = TextAt(start[i], Item("streamline.start", i));
  record.Extras.FlowLineTexts[3] = TextAt(line["length"], "streamline.length");
  record.Extras.FlowLineTexts[4] = TextAt(line["step"], "streamline.step");
}

// What every version holds alike: the run's counters, its free frames and
// intensities, the streamlines.
void ReadRun(const Json& root, TStudyRecord& record) {
  if (root.contains(kGammasFastField)) {
    if (!root[kGammasFastField].is_boolean()) Fault(Message(TMessageId::FieldNotBoolean, kGammasFastField));
    record.GammasFast = root[kGammasFastField].get<bool>();
  }
  if (root.contains(kGammasSolvedField)) {
    if (!root[kGammasSolvedField].is_boolean()) Fault(Message(TMessageId::FieldNotBoolean, kGammasSolvedField));
    record.GammasSolved = root[kGammasSolvedField].get<bool>();
  }
  record.StepCount = static_cast<Integer>(IntegerAt(root["step_count"], "step_count", 0, INT32_MAX));
  record.ModelTime = ExtendedAt(root["model_time"], "model_time", false);

  const Json& gammas = root["gammas"];
  ExpectArray(gammas, "gammas");
  const long double bound = BoundFrameCount(record.Settings.ParameterTexts(), record.Settings.Variants);
  if (bound >= 0 && static_cast<long double>(gammas.size()) != bound)
    Fault(Message(TMessageId::GammaCountForParameters, gammas.size(), FormatGeneral(bound)));
  record.Gammas.reserve(gammas.size());
  // Intensities that are not the solution of their system are taken as
  // written (see BuildStudyModel), so only finite ones are.
  for (std::size_t i = 0; i < gammas.size(); ++i)
    record.Gammas.push_back(ExtendedAt(gammas[i], Item("gammas", i), !record.GammasSolved));

  const Json& frames = root["free_frames"];
  ExpectArray(frames, "free_frames");
  record.FreeFrames.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i)
    record.FreeFrames.push_back(FrameAt(frames[i], Item("free_frames", i), record.StepCount));

  const Json& lines = root["streamlines"];
  ExpectArray(lines, "streamlines");
  record.Extras.FlowLines.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string path = Item("streamlines", i);
    ExpectArray(lines[i], path);
    if (lines[i].empty()) Fault(Message(TMessageId::FlowLineEmpty, path));
    std::vector<T3dPoint> points;
    points.reserve(lines[i].size());
    for (std::size_t k = 0; k < lines[i].size(); ++k) points.push_back(PointAt(lines[i][k], Item(path, k)));
    record.Extras.FlowLines.push_back(std::move(points));
  }
}

void ReadRecord(const Json& root, TStudyRecord& record) {
  const int version = ReadVersion(root);
  if (version == 1)
    ReadSettingsV1(root, record);
  else
    ReadSettings(root, record);
  record.GammasFast = record.Settings.Fast.Enabled;
  ReadRun(root, record);
  if (version == 1) ReadWakeLengthV1(root, record);
  record.Extras.TimeStep = record.Settings.TimeStep;
}

// The file writes NaN as plain "nan", which carries neither sign nor payload, so a NaN read back
// may differ in bits from a computed one and still has to count as equal.
bool SameOrBothNaN(Extended a, Extended b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

// A double as the shortest text that reads back to it.
std::string DoubleJson(double value) {
  char text[64];
  // to_chars writes no terminating zero, so the length comes from result.ptr. The shortest form of
  // a double needs at most 24 characters, so the buffer cannot run out.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return JsonQuoted(std::string(text, result.ptr));
}

// The fast mode's error record; empty in the exact mode.
std::string FastErrorJson(const TFlowModel& model) {
  if (!model.Fast.Enabled) return std::string();
  return "  \"" + std::string(kFastErrorField) + "\": {\"last\": " + DoubleJson(model.FastErrorLast) +
         ", \"largest\": " + DoubleJson(model.FastErrorMax) + "},\n";
}

bool IsTextKind(TSettingKind kind) { return kind == TSettingKind::Text || kind == TSettingKind::CountText; }

// Every setting by its row, one a line; a model variant's row only when the
// variant is not at its default.
std::string SettingsJson(const TStudySettings& settings) {
  std::string s;
  for (const TSettingRow& row : StudySettingRows()) {
    if (!RowWritten(row, settings)) continue;
    const std::string text = row.Write(settings);
    s += std::string(s.empty() ? "{\n" : ",\n") + "    " + JsonQuoted(row.Key) + ": " +
         (IsTextKind(row.Kind) ? JsonQuoted(text) : text);
  }
  return s + "\n  }";
}

std::string TextsListJson(const std::string* first, std::size_t count) {
  std::string s = "[";
  for (std::size_t i = 0; i < count; ++i) s += (i ? ", " : "") + JsonQuoted(first[i]);
  return s + "]";
}

// The line saying how the intensities were solved, when not in the
// study's mode and there are free frames to make a difference.
std::string GammasFastJson(const TFlowModel& model) {
  if (model.FreeVortexFrames.empty() || model.GammasFast == model.Fast.Enabled) return std::string();
  return "  \"" + std::string(kGammasFastField) + "\": " + (model.GammasFast ? "true" : "false") + ",\n";
}

}  // namespace

std::string StudyText(const TFlowModel& model, const TStudyExtras& extras) {
  std::vector<std::string> frames;
  frames.reserve(model.FreeVortexFrames.size());
  for (const TVortexFrame& f : model.FreeVortexFrames) {
    std::string corners;
    for (const TRib& rib : f.Ribs) corners += PointJson(rib.a) + ", ";
    corners += f.Ribs.empty() ? "" : PointJson(f.Ribs.back().b);
    frames.push_back("{\"shed_step\": " + std::to_string(f.ShedStep) + ", \"gamma\": " + JsonExtended(f.Gamma) +
                     ", \"corners\": [" + corners + "]}");
  }
  std::vector<std::string> gammas;
  gammas.reserve(model.Gammas.size());
  for (const Extended g : model.Gammas) gammas.push_back(JsonExtended(g));
  std::vector<std::string> lines;
  for (const std::vector<T3dPoint>& line : extras.FlowLines) {
    std::string s = "[";
    for (std::size_t k = 0; k < line.size(); ++k) s += (k ? ", " : "") + PointJson(line[k]);
    lines.push_back(s + "]");
  }
  const std::array<std::string, 5>& flow = extras.FlowLineTexts;

  return std::string("{\n") + "  \"format\": " + JsonQuoted(kStudyFormatName) + ",\n" +
         "  \"version\": " + std::to_string(kStudyFormatVersion) + ",\n" + "  \"" + kSettingsField +
         "\": " + SettingsJson(SettingsOf(model, extras.TimeStep)) + ",\n" +
         "  \"step_count\": " + std::to_string(model.StepCount) + ",\n" +
         "  \"model_time\": " + JsonExtended(model.ModelTime) + ",\n" + "  \"free_frames\": " + ListJson(frames) +
         ",\n" + "  \"gammas\": " + ListJson(gammas) + ",\n" +
         (model.GammasSolved ? std::string() : "  \"" + std::string(kGammasSolvedField) + "\": false,\n") +
         GammasFastJson(model) + FastErrorJson(model) + "  \"streamlines\": " + ListJson(lines) + ",\n" +
         "  \"point\": " + TextsListJson(extras.PointTexts.data(), 3) + ",\n" +
         "  \"streamline\": {\"start\": " + TextsListJson(flow.data(), 3) + ", \"length\": " + JsonQuoted(flow[3]) +
         ", \"step\": " + JsonQuoted(flow[4]) + "}\n}\n";
}

std::optional<TMessage> ReadStudyText(const std::string& text, TStudyRecord& record) {
  try {
    const Json root = ParseJson(text);
    // Cleared only once the text has parsed, so after a syntax fault the record still holds its
    // old contents, while a later fault leaves it partly filled. Use it only when nullopt is
    // returned.
    record = TStudyRecord{};
    ReadRecord(root, record);
  } catch (const TStudyFault& fault) {
    return fault.Reason;
  } catch (const std::bad_alloc&) {
    return Message(TMessageId::FileDoesNotFitInMemory);
  }
  return std::nullopt;
}

std::optional<TMessage> BuildStudyModel(const TStudyRecord& record, TFlowModel& model,
                                        const TProgressCallback& progress) {
  const TStudySettings& settings = record.Settings;
  // The variants first: the apply builds the model they say (a file without
  // them is the model as defined).
  model.Variants = settings.Variants;
  if (std::optional<TMessage> refusal = model.ApplyParameters(settings.ParameterTexts(), progress)) {
    if (*refusal == kApplyCancelledMessage) return kOpenCancelledMessage;
    return Message(TMessageId::ParametersRefused, std::move(*refusal));
  }
  model.WakeLength = settings.WakeLength;
  if (model.Gammas.size() != record.Gammas.size())
    return Message(TMessageId::GammaCount, record.Gammas.size(), model.Gammas.size());
  model.SetFastMode(settings.Fast);
  model.RestoreRun(record.FreeFrames, record.StepCount, record.ModelTime, record.FastErrorLast, record.FastErrorMax);
  // The system is solved in the mode the saved intensities were solved in,
  // which a mode switched after the last step leaves other than the study's.
  model.Fast.Enabled = record.GammasFast;
  model.UpdateMatrix();
  model.SolveGammas();
  model.Fast.Enabled = settings.Fast.Enabled;
  if (!record.GammasSolved) {
    // Intensities that are not the solution of the system (see
    // TFlowModel::GammasSolved) cannot be checked against it; they are taken
    // as written, since the next step starts from them.
    model.RestoreGammas(record.Gammas, false);
    return std::nullopt;
  }
  if (record.GammasFast) {
    // The fast right-hand side is summed in the widest vectors of the
    // processor at hand, so another machine may give other last bits: the
    // intensities are checked to a relative 1e-9 of the largest, and the
    // saved ones taken, so the study continues from its own numbers.
    Extended largest = 0;
    for (const Extended g : record.Gammas) largest = std::max(largest, std::fabs(g));
    for (std::size_t i = 0; i < model.Gammas.size(); ++i)
      if (!(std::fabs(model.Gammas[i] - record.Gammas[i]) <= 1e-9L * largest))
        return Message(TMessageId::GammaDamagedFast, Item("gammas", i), ShortestRoundTrip(record.Gammas[i]),
                       ShortestRoundTrip(model.Gammas[i]));
    model.RestoreGammas(record.Gammas, true);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < model.Gammas.size(); ++i)
    if (!SameOrBothNaN(model.Gammas[i], record.Gammas[i]))
      return Message(TMessageId::GammaDamaged, Item("gammas", i), ShortestRoundTrip(record.Gammas[i]),
                     ShortestRoundTrip(model.Gammas[i]));
  return std::nullopt;
}

std::size_t MaxStudyFileBytes(long double availableBytes) {
  // The parsed text takes several times its size; keep well within what the
  // machine has left.
  const long double limit = availableBytes / 24.0L;
  // The cap comes before the cast, since converting a floating value too large for size_t is
  // undefined. With 2.4e9 bytes available the limit is 100000000; a negative or NaN amount gives
  // 0.
  if (limit >= static_cast<long double>(SIZE_MAX / 2)) return SIZE_MAX / 2;
  return limit > 0 ? static_cast<std::size_t>(limit) : 0;
}

std::optional<TMessage> CheckedStudyText(const TFlowModel& model, const TStudyExtras& extras, std::string& text) {
  std::vector<std::string> texts;
  const TStudySettings settings = SettingsOf(model, extras.TimeStep);
  for (const TSettingRow& row : StudySettingRows()) texts.push_back(row.Write(settings));
  texts.insert(texts.end(), extras.PointTexts.begin(), extras.PointTexts.end());
  texts.insert(texts.end(), extras.FlowLineTexts.begin(), extras.FlowLineTexts.end());
  for (const std::string& t : texts)
    if (!IsUtf8(t)) return Message(TMessageId::NotUtf8, JsonQuoted(t));
  if (const std::optional<Integer> shed = FirstNonFiniteFreeFrame(model))
    return Message(TMessageId::FreeFrameNotFinite, *shed);
  try {
    text = StudyText(model, extras);
  } catch (const std::bad_alloc&) {
    return Message(TMessageId::NotEnoughMemory);
  }
  return std::nullopt;
}

std::optional<TMessage> SaveStudy(const TFlowModel& model, const TStudyExtras& extras, const std::string& path) {
  const auto failure = [&](TMessage reason) {
    return Message(TMessageId::CannotSaveStudy, FileNameOf(path), std::move(reason));
  };
  std::string text;
  if (std::optional<TMessage> reason = CheckedStudyText(model, extras, text)) return failure(std::move(*reason));
  if (std::optional<TMessage> reason = WriteFileAtomically(path, text)) return failure(std::move(*reason));
  return std::nullopt;
}

// Wraps the reason just as SaveStudy does, so both report a failure in the same form.
std::optional<TMessage> CheckStudyWritable(const std::string& path) {
  if (std::optional<TMessage> reason = CheckFileWritable(path))
    return Message(TMessageId::CannotSaveStudy, FileNameOf(path), std::move(*reason));
  return std::nullopt;
}

std::optional<TMessage> ReadStudyFile(const std::string& path, const TFlowModel& model, TStudyRecord& record) {
  const auto failure = [&](TMessage reason) {
    return Message(TMessageId::CannotOpenStudy, FileNameOf(path), std::move(reason));
  };
  try {
    std::string text;
    // The model serves only as a source for the memory figure: its own function when one is set,
    // otherwise the system's answer. The figure limits how large a file is read.
    const long double available = model.AvailableMemory ? model.AvailableMemory() : AvailableMemoryBytes();
    if (std::optional<TMessage> reason = ReadWholeFile(path, MaxStudyFileBytes(available), text))
      return failure(std::move(*reason));
    if (std::optional<TMessage> reason = ReadStudyText(text, record)) return failure(std::move(*reason));
  } catch (const std::bad_alloc&) {
    return failure(Message(TMessageId::NotEnoughMemory));
  }
  return std::nullopt;
}

std::optional<TMessage> OpenStudyRecord(const std::string& path, TStudyRecord& record, TFlowModel& model,
                                        TStudyExtras& extras, const TProgressCallback& progress) {
  const auto failure = [&](TMessage reason) {
    return Message(TMessageId::CannotOpenStudy, FileNameOf(path), std::move(reason));
  };
  // Built apart from the caller's model, so a refusal, a cancel or a lack of memory leaves the
  // open study untouched.
  TFlowModel built;
  // Carried over before building, so the new model uses the same memory source and still has it
  // after replacing the old one.
  built.AvailableMemory = model.AvailableMemory;
  try {
    if (std::optional<TMessage> reason = BuildStudyModel(record, built, progress)) {
      // Returned without the file name around it, so that the caller can recognize a cancel by
      // comparison.
      if (*reason == kOpenCancelledMessage) return reason;
      return failure(std::move(*reason));
    }
  } catch (const std::bad_alloc&) {
    return failure(Message(TMessageId::NotEnoughMemory));
  }

  // Everything is read and checked: put the study in place and tell it.
  TModelListener* listener = model.Listener();
  // Attached only after the build, so the listener hears nothing of the intermediate states or of
  // a study that was refused.
  built.SetListener(listener);
  model = std::move(built);
  // Moved out, so the record cannot be used to open the study a second time.
  extras = std::move(record.Extras);
  // Told only when both the model and the extras are in place, so a listener that looks at either
  // finds the new study.
  model.TellWholeState();
  // Streamlines live in the extras and not in the model, so they are announced one by one. The
  // file holds only their points; the row for each point is made again here.
  if (listener)
    for (const std::vector<T3dPoint>& points : extras.FlowLines) {
      TFlowLine line;
      line.Points = points;
      line.Rows.reserve(points.size());
      for (const T3dPoint& p : points) line.Rows.push_back(TFlowModel::FlowLineRow(p));
      listener->FlowLineAdded(line);
    }
  return std::nullopt;
}

std::optional<TMessage> LoadStudy(const std::string& path, TFlowModel& model, TStudyExtras& extras,
                                  const TProgressCallback& progress) {
  // The record carries everything from the first stage to the second. Reading leaves the model and
  // extras alone, so a failure there changes neither.
  TStudyRecord record;
  if (std::optional<TMessage> failure = ReadStudyFile(path, model, record)) return failure;
  return OpenStudyRecord(path, record, model, extras, progress);
}

}  // namespace quarnel
