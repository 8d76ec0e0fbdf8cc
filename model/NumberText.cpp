/*
 * Converts numbers to text and back independently of the process locale. On the way out, FormatC
 * prints under a "C" locale, ToDecimal splits the scientific form into digits and exponent, and
 * Positional lays those digits out around a decimal point. On the way in, the text is trimmed and
 * checked against a strict grammar before a library conversion sees it, and the caller's variable
 * is written only on success. ShortestRoundTrip joins both directions: it prints with more and
 * more digits until the reader returns the same value.
 */
#include "model/NumberText.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quarnel {

namespace {

// The "C" locale object used for every conversion, so the decimal separator
// is "." even after a toolkit has set LC_NUMERIC from the environment.
locale_t CLocale() {
  // Created on the first call and shared by all later ones; it is never freed, so the handle stays
  // valid for the life of the process.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Runs snprintf with the "C" locale in force on this thread only.
std::string FormatC(const char* fmt, ...) {
  // The caller's locale is kept here and must be put back before returning, or the thread's later
  // formatting would stay in "C".
  const locale_t previous = uselocale(CLocale());
  char buffer[128];
  va_list args;
  va_start(args, fmt);
  const int needed = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  std::string out;
  // The returned length leaves out the terminating zero, so a text of exactly 128 characters no
  // longer fits and takes the second path. A negative result, a formatting error, gives an empty
  // string.
  if (needed >= 0 && static_cast<size_t>(needed) < sizeof buffer) {
    out.assign(buffer, static_cast<size_t>(needed));
  } else if (needed >= 0) {
    // One byte more than the text, for the terminator vsnprintf writes; the last resize drops it
    // again. The arguments are started anew because the first pass used them up.
    out.resize(static_cast<size_t>(needed) + 1);
    va_start(args, fmt);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    va_end(args);
    out.resize(static_cast<size_t>(needed));
  }
  uselocale(previous);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strips the spaces around a text.
std::string_view Trim(std::string_view text) {
  // Only the space character counts: a tab or line break stays in the text and makes the readers
  // reject it.
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

std::string NonFiniteText(Extended value, bool upper) {
  if (std::isnan(value)) return upper ? "NAN" : "nan";
  if (value > 0) return upper ? "INF" : "inf";
  return upper ? "-INF" : "-inf";
}

// A value in scientific form: the significant digits and the decimal
// exponent of the first one (value = 0.d1d2d3... * 10^(exponent + 1)).
struct TDecimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The finite value correctly rounded to `significant` digits.
TDecimal ToDecimal(Extended value, int significant) {
  // One digit stands before the point, hence the precision of significant - 1. For example,
  // 123.456 to 4 digits prints as 1.235e+02 and gives digits "1235" and exponent 2.
  const std::string s = FormatC("%.*Le", significant - 1, value);
  TDecimal d;
  size_t i = 0;
  if (s[i] == '-') {
    d.negative = true;
    ++i;
  }
  for (; i < s.size() && s[i] != 'e'; ++i)
    if (IsDigit(s[i])) d.digits.push_back(s[i]);
  d.exponent = std::atoi(s.c_str() + i + 1);
  return d;
}

// The decimal written positionally, with exactly `decimals` digits after the
// point, rounded half away from zero from its own digits.
std::string Positional(const TDecimal& d, int decimals) {
  // Integer digits followed by fraction digits, as one string of digits with
  // the point after `intCount` of them.
  std::string all;
  int intCount;
  if (d.exponent >= 0) {
    all = d.digits;
    intCount = d.exponent + 1;
    while (static_cast<int>(all.size()) < intCount) all.push_back('0');
  } else {
    // For 0.0012 the digits are "12" and the exponent is -3, so three zeros go in front: "00012",
    // read as 0.0012 with one integer digit.
    all = std::string(static_cast<size_t>(-d.exponent), '0') + d.digits;  // leading "0." and zeros
    intCount = 1;
  }
  const int keep = intCount + decimals;
  while (static_cast<int>(all.size()) < keep) all.push_back('0');
  // Must be decided before the resize below cuts off the digit it looks at. The first dropped
  // digit alone settles rounding half away from zero.
  bool roundUp = static_cast<int>(all.size()) > keep && all[static_cast<size_t>(keep)] >= '5';
  all.resize(static_cast<size_t>(keep));
  if (roundUp) {
    int i = keep - 1;
    while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++all[static_cast<size_t>(i)];
    } else {
      // Every kept digit was a 9, so the carry adds an integer digit: 9.99 to one decimal goes
      // from "99" to "00" to "100", and the point moves to give 10.0.
      all.insert(all.begin(), '1');
      ++intCount;
    }
  }
  std::string intPart = all.substr(0, static_cast<size_t>(intCount));
  const size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
  // A negative value keeps its sign even when its digits round to zero
  // ("-0.0000"), as printf's fixed notation writes it.
  std::string out = d.negative ? "-" : "";
  out += intPart;
  if (decimals > 0) out += "." + all.substr(static_cast<size_t>(intCount));
  return out;
}

}  // namespace

namespace {

// Whether t (already trimmed) is sign? mantissa exponent? of the decimal
// grammar.
bool IsDecimalText(std::string_view t) {
  // Keeps out what strtold and strtod would also accept, such as "inf", "nan", hexadecimal numbers
  // or trailing text. "5." and ".5" pass; ".", "1e" and an empty text do not.
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

}  // namespace

bool TryTextToExtended(std::string_view text, Extended& value) {
  const std::string_view t = Trim(text);
  if (!IsDecimalText(t)) return false;
  // A string_view need not end in a zero, which the C conversion relies on.
  const std::string copy(t);
  errno = 0;
  const Extended v = strtold_l(copy.c_str(), nullptr, CLocale());
  // A number too small for the type is not refused: it is read as zero or as the tiny value
  // nearest to it.
  if (!std::isfinite(v)) return false;  // overflow
  value = v;
  return true;
}

bool TryTextToDouble(std::string_view text, double& value) {
  const std::string_view t = Trim(text);
  if (!IsDecimalText(t)) return false;
  const std::string copy(t);
  // Read straight to double; going through Extended could round twice and end on a neighbouring
  // double.
  const double v = strtod_l(copy.c_str(), nullptr, CLocale());
  if (!std::isfinite(v)) return false;  // overflow
  value = v;
  return true;
}

std::string ShortestDoubleRoundTrip(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value, false);
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Accepts the shortest decimal that reads back to the double or to one of its two neighbours,
// which hides the last-bit noise of arithmetic: 0.1 + 0.2 in double lies one step above 0.3 and is
// labelled "0.3".
std::string LabelNumberText(Extended value) {
  const double d = static_cast<double>(value);
  if (!std::isfinite(d) || d == 0) return ShortestDoubleRoundTrip(d);
  const double below = std::nextafter(d, -HUGE_VAL), above = std::nextafter(d, HUGE_VAL);
  // 17 significant digits always read back to d itself.
  for (int p = 1; p < 17; ++p) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, d, std::chars_format::scientific, p - 1);
    double back = 0;
    const auto read = std::from_chars(text, written.ptr, back);
    if (read.ec != std::errc() || !(back == d || back == below || back == above)) continue;
    return ShortestDoubleRoundTrip(back);
  }
  return ShortestDoubleRoundTrip(d);
}

bool TryTextToInteger(std::string_view text, Integer& value) {
  const std::string_view t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return false;
    v = v * 10 + (t[i] - '0');
    // Stopping here keeps the next multiplication far from overflow however long the text is.
    // 2147483648 itself must pass, since with a minus sign it is the lowest valid value; the check
    // after the loop refuses it without one.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  value = static_cast<Integer>(v);
  return true;
}

// A result of 0 may mean a zero or unreadable text; a caller that must tell them apart needs the
// Try form.
Extended TextToExtendedOrZero(std::string_view text) {
  Extended v = 0;
  return TryTextToExtended(text, v) ? v : 0;
}

Integer TextToIntegerOrZero(std::string_view text) {
  Integer v = 0;
  return TryTextToInteger(text, v) ? v : 0;
}

std::string FormatFixed(Extended value, int significant, int decimals) {
  if (!std::isfinite(value)) return NonFiniteText(value, true);
  // Rounds to the significant digits first and to the decimals after that. With 4 digits and 3
  // decimals, 0.12346 becomes 0.1235 and then 0.124.
  const TDecimal d = ToDecimal(value, significant);
  // The integer part needs more digits than were kept, so scientific form is used instead of
  // made-up zeros: 123456 with 4 digits gives 1.235E+05.
  if (d.exponent >= significant) return FormatC("%.*LE", significant - 1, value);
  return Positional(d, decimals);
}

std::string FormatGeneral(Extended value) {
  if (!std::isfinite(value)) return NonFiniteText(value, true);
  // Negative zero also ends here and loses its sign, unlike in ShortestRoundTrip.
  if (value == 0) return "0";
  TDecimal d = ToDecimal(value, 15);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  const std::string sign = d.negative ? "-" : "";
  if (d.exponent < -5 || d.exponent >= 15) {
    std::string out = sign + d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + "E" + std::to_string(d.exponent);
  }
  // Just enough decimals for the digits left, so Positional has nothing to round: "125" with
  // exponent 1 needs one, giving 12.5. For 1500 the count would be negative and becomes 0.
  const int fractionDigits = std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exponent);
  return Positional(d, fractionDigits);
}

std::string FormatFixedWidth(Extended value, int width, int decimals) {
  if (!std::isfinite(value)) {
    std::string s = NonFiniteText(value, true);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
  }
  // The width is a minimum: a longer number is written in full and breaks the column.
  return FormatC("%*.*Lf", width, decimals, value);
}

std::string FormatIntWidth(long long value, int width) { return FormatC("%*lld", width, value); }

std::string ShortestRoundTrip(Extended value) {
  if (!std::isfinite(value)) return NonFiniteText(value, false);
  // Handled apart because the comparison in the loop treats -0 and 0 as equal and could not
  // protect the sign.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  for (int p = 1; p <= 21; ++p) {
    TDecimal d = ToDecimal(value, p);
    std::string text = FormatC("%.*Le", p - 1, value);
    Extended back = 0;
    if (!TryTextToExtended(text, back) || back != value) continue;
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    const std::string sign = d.negative ? "-" : "";
    // Positional form covers exponents -6 to 20: 0.000001 is written out, while a tenth of it
    // becomes 1e-7.
    if (d.exponent < -6 || d.exponent >= 21) {
      std::string out = sign + d.digits.substr(0, 1);
      if (d.digits.size() > 1) out += "." + d.digits.substr(1);
      return out + "e" + std::to_string(d.exponent);
    }
    const int fractionDigits = std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exponent);
    return Positional(d, fractionDigits);
  }
  return FormatC("%.20Le", value);  // 21 digits always read back; not reached
}

}  // namespace quarnel
