// The number texts of the whole program: reading what the user typed and
// writing what is shown, always with "." as the decimal separator, whatever
// the process locale says.
#pragma once

#include <string>
#include <string_view>

#include "numerics/MathUtils.h"

namespace quarnel {

// Grammar of a decimal number text (parameters, coordinates, time step):
//   text     := ' '* sign? mantissa exponent? ' '*
//   sign     := '+' | '-'
//   mantissa := digit+ ( '.' digit* )? | '.' digit+
//   exponent := ( 'e' | 'E' ) sign? digit+
// The value is the Extended nearest to the decimal number. A text whose
// magnitude overflows the Extended range does not convert; one that
// underflows converts to the nearest representable value (possibly 0).
// Nothing else converts: no decimal comma, no "inf" or "nan", no hex.
bool TryTextToExtended(std::string_view text, Extended& value);

// The same grammar read to the nearest double (the fast mode's tolerance).
bool TryTextToDouble(std::string_view text, double& value);

// Grammar of a count text (numbers of frames):
//   text := ' '* sign? digit+ ' '*
// in decimal, within the 32-bit signed range; "12.0" does not convert.
bool TryTextToInteger(std::string_view text, Integer& value);

/// A parameter text that does not convert counts as 0.
Extended TextToExtendedOrZero(std::string_view text);
Integer TextToIntegerOrZero(std::string_view text);

// Fixed notation: the value is first rounded to `significant` digits, and
// that decimal is then rounded (half away from zero) to exactly `decimals`
// digits after the point. A negative value that rounds to zero keeps its
// minus sign ("-0.0000"), as printf's "%.Nf" and so the inflow report write it.
// Values of 10^significant and more (after the first rounding) are written
// in scientific notation with `significant` digits, as "1.2345679E+08".
// Non-finite values are written "INF", "-INF" and "NAN".
std::string FormatFixed(Extended value, int significant, int decimals);

// General notation with at most 15 significant digits: trailing zeros and a
// needless point dropped; positional for 1E-5 <= |value| < 1E15, otherwise
// scientific as "1.5E-6" or "2E20".
std::string FormatGeneral(Extended value);

// printf's "%<width>.<decimals>f" for an Extended value, "." as separator;
// non-finite values as "INF", "-INF", "NAN", right-aligned in the width.
std::string FormatFixedWidth(Extended value, int width, int decimals);

// printf's "%<width>d".
std::string FormatIntWidth(long long value, int width);

// The shortest decimal text that reads back (TryTextToExtended) to exactly the
// same 80-bit value; "inf", "-inf", "nan" for the non-finite values.
std::string ShortestRoundTrip(Extended value);

// The shortest text that reads back (TryTextToDouble) to exactly the same
// double, as "1.2345678e-07"; "inf", "-inf", "nan" for the non-finite values.
std::string ShortestDoubleRoundTrip(double value);

// A number as a label or a time for people ("flux_at_0.2916666666666667",
// a series' "40.16"): the shortest text that reads back to the value's
// double or to one of the two doubles next to it, so that the last bit of
// a sum of many steps does not show; written as ShortestDoubleRoundTrip
// writes it. The exact value belongs in the data beside the label.
std::string LabelNumberText(Extended value);

}  // namespace quarnel
