// The pieces every version of the study file's reader shares: a fault that
// names its field, the readers of JSON values and objects, the fast mode's
// error record and the optional fields about the intensities. Inside the
// study layer only (StudyFile.cpp and StudyFileVersion1.cpp).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "messages/Message.h"
#include "model/NumberText.h"
#include "study/StudyFile.h"

namespace quarnel::study_fields {

using Json = nlohmann::json;

// Written only when false (intensities that are not the solution of the
// file's system), so the files of every ordinary state stay as they were.
inline constexpr const char* kGammasSolvedField = "gammas_solved";
// Written only when the intensities were solved in the other mode than the
// study's (the mode switched after the last step): true when their
// right-hand side was the fast mode's, so that opening solves the same way.
inline constexpr const char* kGammasFastField = "gammas_fast";

// A fault of the file: the reason, naming the field. Thrown inside the reader
// and turned into its result at the top.
struct TStudyFault {
  TMessage Reason;
};

[[noreturn]] inline void Fault(TMessage reason) { throw TStudyFault{std::move(reason)}; }

inline std::string Child(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

inline std::string Item(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

inline void ExpectObject(const Json& value, const std::string& path) {
  if (!value.is_object()) Fault(Message(TMessageId::FieldNotObject, path));
}

inline void ExpectArray(const Json& value, const std::string& path) {
  if (!value.is_array()) Fault(Message(TMessageId::FieldNotList, path));
}

inline const Json& Member(const Json& object, const char* key, const std::string& path) {
  const auto it = object.find(key);
  if (it == object.end()) Fault(Message(TMessageId::FieldMissing, Child(path, key)));
  return *it;
}

// Refuses any member not in the list of known keys.
template <typename Keys>
inline void OnlyKnownFields(const Json& object, const Keys& known, const std::string& path) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool found = false;
    for (const auto& key : known)
      if (it.key() == key) found = true;
    if (!found) Fault(Message(TMessageId::FieldUnexpected, Child(path, it.key())));
  }
}

inline std::string TextAt(const Json& value, const std::string& path) {
  if (!value.is_string()) Fault(Message(TMessageId::FieldNotText, path));
  return value.get<std::string>();
}

inline long long IntegerAt(const Json& value, const std::string& path, long long least, long long most) {
  if (!value.is_number_integer()) Fault(Message(TMessageId::FieldNotInteger, path));
  const bool inRange = value.is_number_unsigned()
                           ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(most) &&
                                 static_cast<long long>(value.get<std::uint64_t>()) >= least
                           : value.get<std::int64_t>() >= least && value.get<std::int64_t>() <= most;
  if (!inRange) Fault(Message(TMessageId::FieldOutOfRange, path, value.dump(), least, most));
  return value.is_number_unsigned() ? static_cast<long long>(value.get<std::uint64_t>()) : value.get<std::int64_t>();
}

// A double written by DoubleJson (a number in quotes); "nan" reads as NaN.
inline double DoubleAt(const Json& value, const std::string& path) {
  const std::string text = TextAt(value, path);
  double x = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), x);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size())
    Fault(Message(TMessageId::FieldNotNumber, path, text));
  return x;
}

// The largest relative velocity error a file may record; anything beyond it
// is no measurement of a working study and would stay the largest for good.
inline constexpr double kMaxRecordedFastError = 1e6;

// One error of the fast mode's record: -1 (none measured) or a measured
// relative error, a finite number from 0 to kMaxRecordedFastError.
inline double FastErrorAt(const Json& value, const std::string& path) {
  const double error = DoubleAt(value, path);
  if (!std::isfinite(error)) Fault(Message(TMessageId::FieldNotFinite, path, value.get<std::string>()));
  if (error != -1 && !(error >= 0 && error <= kMaxRecordedFastError))
    Fault(Message(TMessageId::FastErrorRecordRange, path, value.get<std::string>(),
                  ShortestDoubleRoundTrip(kMaxRecordedFastError)));
  return error;
}

// The error record (the object at path, its two keys) as measurements leave
// it: both -1 before the first, both measured after it, the last never above
// the largest.
inline void ReadFastErrorRecord(const Json& fast, const std::string& path, const char* lastKey, const char* largestKey,
                                TStudyRecord& record) {
  const std::string lastPath = Child(path, lastKey);
  const std::string largestPath = Child(path, largestKey);
  record.FastErrorLast = FastErrorAt(fast[lastKey], lastPath);
  record.FastErrorMax = FastErrorAt(fast[largestKey], largestPath);
  if (record.FastErrorLast > record.FastErrorMax)
    Fault(Message(TMessageId::FastErrorAboveLargest, lastPath, fast[lastKey].get<std::string>(),
                  fast[largestKey].get<std::string>()));
  if (record.FastErrorLast < 0 && record.FastErrorMax >= 0)
    Fault(Message(TMessageId::FastErrorRecordRange, lastPath, fast[lastKey].get<std::string>(),
                  ShortestDoubleRoundTrip(kMaxRecordedFastError)));
}

// An object with exactly the keys given, every one of them present.
template <typename Keys>
inline void ExpectFields(const Json& object, const Keys& keys, const std::string& path) {
  ExpectObject(object, path);
  for (const char* key : keys) Member(object, key, path);
  OnlyKnownFields(object, std::vector<const char*>(std::begin(keys), std::end(keys)), path);
}

// The top level's fields: the required ones present, nothing unknown.
template <typename Keys>
inline void ExpectTopFields(const Json& root, const Keys& required, std::initializer_list<const char*> optional) {
  for (const char* key : required) Member(root, key, "");
  std::vector<const char*> keys(std::begin(required), std::end(required));
  keys.insert(keys.end(), optional.begin(), optional.end());
  OnlyKnownFields(root, keys, "");
}

// Version 1 (StudyFileVersion1.cpp): its settings, its point and
// streamline texts and its fast-mode block into record; then, after the
// run's fields, its wake length.
void ReadSettingsV1(const Json& root, TStudyRecord& record);
void ReadWakeLengthV1(const Json& root, TStudyRecord& record);

}  // namespace quarnel::study_fields
