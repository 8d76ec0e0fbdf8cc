// A strict JSON reader for tests: the whole text must be one well-formed
// value, numbers keep their text, strings are decoded. It shares no code with
// the JSON the program writes, so a test that reads the program's output
// with it checks the syntax as an outside reader would.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {

// Parses JSON text by recursive descent into a tree of values. Value chooses a branch by the next
// character, calling itself for nested values and Str for keys and strings, while all of them
// advance one shared position that never moves back. A false result passes straight up and can
// leave the tree partly filled, so the tree counts only when ReadDocument returns true. JsonLines
// runs a new reader on each output line and reports problems as test failures.
struct TJson {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  std::string text;  ///< a string's decoded value, a number's or literal's text
  std::vector<TJson> items;
  // A vector keeps the source order and repeated keys; lookup by key returns the first match.
  std::vector<std::pair<std::string, TJson>> members;

  const TJson& operator[](const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return m.second;
    // Static, so the returned reference stays valid. The failure doesn't stop the test, and a
    // chained lookup goes on from this empty Null value.
    static const TJson missing;
    ADD_FAILURE() << "no member " << key;
    return missing;
  }
};

class TJsonReader {
 public:
  explicit TJsonReader(const std::string& s) : s_(s) {}

  /// The whole text must be one value with nothing after it.
  bool ReadDocument(TJson& v) {
    if (!Value(v)) return false;
    Space();
    // For "1 2" the position stops at 2 of 3, so the text is rejected.
    return pos_ == s_.size();
  }

 private:
  void Space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  // A mismatch consumes only the white space, so the caller can try another character, as with ','
  // and then the closing bracket.
  bool Eat(char c) {
    Space();
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }
  bool Digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  bool Value(TJson& v) {
    Space();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') {
      v.kind = TJson::Object;
      ++pos_;
      // The empty object is handled here because the loop demands a member after each comma, which
      // makes {"a":1,} fail.
      if (Eat('}')) return true;
      do {
        std::string key;
        TJson member;
        // Str expects the quote at the current position and skips no space itself.
        Space();
        if (!Str(key) || !Eat(':') || !Value(member)) return false;
        v.members.emplace_back(std::move(key), std::move(member));
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      v.kind = TJson::Array;
      ++pos_;
      if (Eat(']')) return true;
      do {
        TJson item;
        if (!Value(item)) return false;
        v.items.push_back(std::move(item));
      } while (Eat(','));
      return Eat(']');
    }
    // The comma operator sets the kind, then returns the result of Str.
    if (c == '"') return v.kind = TJson::String, Str(v.text);
    for (const char* word : {"true", "false", "null"}) {
      // Matches a prefix only: "truex" leaves the x for the caller to reject.
      if (s_.compare(pos_, std::strlen(word), word) == 0) {
        v.kind = word[0] == 'n' ? TJson::Null : TJson::Bool;
        v.text = word;
        pos_ += std::strlen(word);
        return true;
      }
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    const std::size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    // A leading zero stands alone: "012" yields 0 and leaves "12", which no caller accepts.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else if (pos_ >= s_.size() || s_[pos_] < '1' || s_[pos_] > '9' || !Digits()) {
      return false;
    }
    // Steps over the dot before asking for digits, so "1." fails.
    if (pos_ < s_.size() && s_[pos_] == '.' && (++pos_, !Digits())) return false;
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!Digits()) return false;
    }
    v.kind = TJson::Number;
    v.text = s_.substr(start, pos_ - start);
    return true;
  }
  bool Str(std::string& out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size()) {
      // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and fail the control
      // character test below.
      const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // control characters must be escaped
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > s_.size()) return false;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = s_[pos_++];
            // Each hex digit shifts the earlier ones up four bits: 001f gives 0, 0, 1, then 16 +
            // 15 = 31.
            code <<= 4;
            if (h >= '0' && h <= '9')
              code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
              code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
              code |= static_cast<unsigned>(h - 'A' + 10);
            else
              return false;
          }
          if (code >= 0x80) return false;  // the driver escapes control characters only
          out += static_cast<char>(code);
          break;
        }
        default: return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // Held by reference, so the text must outlive the reader.
  const std::string& s_;
  std::size_t pos_ = 0;
};

/// The stdout of a JSON run: one well-formed object per line, each with the
/// single member named.
inline std::vector<TJson> JsonLines(const std::string& out, const std::vector<std::string>& names) {
  std::vector<TJson> objects;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no newline";
      break;
    }
    TJson v;
    const std::string line = out.substr(start, end - start);
    EXPECT_TRUE(TJsonReader(line).ReadDocument(v)) << "not JSON: " << line.substr(0, 200);
    EXPECT_EQ(v.kind, TJson::Object);
    // Added even after a failed parse, which keeps later objects lined up with their names.
    objects.push_back(std::move(v));
    start = end + 1;
  }
  EXPECT_EQ(objects.size(), names.size());
  // Bounded by both sizes, because the failed expectation above doesn't end the function.
  for (std::size_t i = 0; i < objects.size() && i < names.size(); ++i) {
    EXPECT_EQ(objects[i].members.size(), 1u);
    if (!objects[i].members.empty()) {
      EXPECT_EQ(objects[i].members[0].first, names[i]);
    }
  }
  return objects;
}

}  // namespace quarnel
