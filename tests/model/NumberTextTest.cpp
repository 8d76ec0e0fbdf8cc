/*
 * Checks the conversions between numbers and text in both directions: strict reading of
 * floating-point and integer fields, and several ways of writing, each with its own rounding. The
 * reading tests pair a text with a verdict and a value, and the writing tests compare whole
 * strings, so a changed sign, digit or exponent style fails. The round-trip test joins the two
 * sides by feeding written text back to the reader. The tests share no objects; the process locale
 * is the one piece of global state changed here, and the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/NumberText.h"

using namespace quarnel;

namespace {

TEST(NumberText, ExtendedGrammar) {
  struct Case {
    const char* text;
    bool ok;
    // Wider than double, so 1e999 is an ordinary value here, while 1e99999 overflows even this
    // type and must be refused, not read as infinity.
    Extended value;
  } cases[] = {
      {"1.0", true, 1},    {" 0.4 ", true, 0.4L}, {"-2.5e-3", true, -2.5e-3L},
      {"+.5", true, 0.5L}, {"5.", true, 5},       {"1e999", true, 1e999L},
      {"1E+2", true, 100}, {"", false, 0},        {" ", false, 0},
      {"1,5", false, 0},   {"abc", false, 0},     {"inf", false, 0},
      {"nan", false, 0},   {"1e", false, 0},      {".", false, 0},
      {"1.0x", false, 0},  {"0x10", false, 0},    {"1e99999", false, 0},
      {"--1", false, 0},   {"1 0", false, 0},     {"\t1", false, 0},
  };
  for (const Case& c : cases) {
    // No row holds -7, so a refused text that still wrote 0 or a half-read number into v would
    // show in the check below.
    Extended v = -7;
    EXPECT_EQ(TryTextToExtended(c.text, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    } else {
      EXPECT_EQ(v, -7) << c.text;
    }
  }
  EXPECT_EQ(TextToExtendedOrZero("1,5"), 0);
}

TEST(NumberText, IntegerGrammar) {
  struct Case {
    const char* text;
    bool ok;
    Integer value;
  } cases[] = {
      {"12", true, 12},
      {" -4 ", true, -4},
      {"+6", true, 6},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"99999999999999999999", false, 0},
      {"12.0", false, 0},
      {"1e2", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    Integer v = -7;
    EXPECT_EQ(TryTextToInteger(c.text, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(NumberText, DecimalPointWhateverTheLocale) {
  // A locale with a decimal comma, if the machine has one; the conversions
  // must not notice it either way.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied before the next call, because setlocale may reuse the storage its returned pointer
  // refers to.
  const std::string saved = previous ? previous : "C";
  // The second name is tried only when the first returns null; with neither installed the locale
  // stays as it was.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
  Extended v = 0;
  EXPECT_TRUE(TryTextToExtended("1.5", v));
  EXPECT_EQ(v, 1.5L);
  EXPECT_FALSE(TryTextToExtended("1,5", v));
  EXPECT_EQ(FormatFixed(1.5L, 7, 4), "1.5000");
  EXPECT_EQ(FormatGeneral(0.04L), "0.04");
  // Here the second argument is a field width, not a count of digits: 1.5000 takes 6 places, so a
  // width of 7 gives one leading blank.
  EXPECT_EQ(FormatFixedWidth(1.5L, 7, 4), " 1.5000");
  // The checks above are EXPECT, which does not return on failure, so this line is still reached
  // and a later test that reads with the locale-dependent strtod is not disturbed.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, FixedRoundsToSignificantDigitsFirst) {
  struct Case {
    Extended v;
    // The significant digits also decide the notation: 12345678.9 has 8 digits before the point,
    // more than 7, and turns to an exponent, while 99999999.4 rounds at 8 digits to 99999999 and
    // stays fixed.
    int sig, dec;
    const char* text;
  } cases[] = {
      {1, 7, 4, "1.0000"},
      {0, 7, 4, "0.0000"},
      {-0.00001L, 7, 4, "-0.0000"},  // a negative value keeps its sign, as printf writes it
      {0.4L, 8, 5, "0.40000"},
      {1.0L / 12, 8, 5, "0.08333"},
      {1.0L / 30, 8, 5, "0.03333"},
      {-2.718281828L, 7, 4, "-2.7183"},
      {0.12344999L, 7, 4, "0.1235"},  // 0.1234500 first, then 4 decimals
      {9.99999999L, 7, 4, "10.0000"},
      {123.4567891L, 10, 6, "123.456789"},
      {1e-30L, 10, 6, "0.000000"},
      {12345678.9L, 7, 4, "1.234568E+07"},
      {123456789.0L, 8, 5, "1.2345679E+08"},
      {99999999.4L, 8, 5, "99999999.00000"},
      {std::numeric_limits<Extended>::infinity(), 7, 4, "INF"},
      {-std::numeric_limits<Extended>::infinity(), 7, 4, "-INF"},
      {std::numeric_limits<Extended>::quiet_NaN(), 7, 4, "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.v, c.sig, c.dec), c.text) << static_cast<double>(c.v);
}

// One rule for the sign of a value that rounds to zero: the fixed notation of
// the velocity box and the streamline rows writes it as printf's "%.Nf" does,
// which is what the inflow report prints.
TEST(NumberText, FixedKeepsTheSignOfAZeroAsPrintfDoes) {
  // -0.00004999 and -0.00005001 lie on either side of the rounding edge at 4 decimals: the first
  // gives -0.0000, the second -0.0001.
  const Extended values[] = {-0.00001L, -0.0L, 0.0L, 0.00001L, -0.00004999L, -0.00005001L, -1e-300L, 1e-300L};
  for (const Extended v : values) {
    // A width of 1 is shorter than the text itself, so no blanks are added.
    std::string printf = FormatFixedWidth(v, 1, 4);
    EXPECT_EQ(FormatFixed(v, 7, 4), printf) << static_cast<double>(v);
    EXPECT_EQ(FormatFixed(v, 10, 6), FormatFixedWidth(v, 1, 6)) << static_cast<double>(v);
  }
  EXPECT_EQ(FormatFixed(-0.0L, 7, 4), "-0.0000");
  EXPECT_EQ(FormatFixed(-0.00004999L, 7, 4), "-0.0000");
}

TEST(NumberText, GeneralFormat) {
  struct Case {
    Extended v;
    const char* text;
  } cases[] = {
      {0.04L, "0.04"},        {1, "1"},        {0.08L, "0.08"},         {0.04L + 0.04L, "0.08"},
      {-0.12L, "-0.12"},      {0, "0"},        {123456.5L, "123456.5"}, {0.00001L, "0.00001"},
      {0.0000015L, "1.5E-6"}, {1e15L, "1E15"}, {2e20L, "2E20"},         {1.0L / 3, "0.333333333333333"},
  };
  // The rows fix 15 significant digits (1/3 gives fifteen threes) and an exponent without plus
  // sign or padding, 1E15, unlike the E+07 of FormatFixed.
  for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.v), c.text);
}

TEST(NumberText, ShortestRoundTripReadsBackExactly) {
  const Extended values[] = {0.04L,
                             0.1L,
                             1.0L / 3,
                             -2.5L,
                             1e-300L,
                             6.02214076e23L,
                             0.05L * 1.001L,
                             std::numeric_limits<Extended>::max(),
                             std::numeric_limits<Extended>::denorm_min(),
                             12.566370614359172954L};
  for (Extended v : values) {
    const std::string text = ShortestRoundTrip(v);
    Extended back = 0;
    // The smallest denormal has to be read as a value too, so the reader may not treat the low end
    // of the range as it treats the overflow of 1e99999.
    ASSERT_TRUE(TryTextToExtended(text, back)) << text;
    EXPECT_EQ(back, v) << text;
  }
  EXPECT_EQ(ShortestRoundTrip(0.04L), "0.04");
  EXPECT_EQ(ShortestRoundTrip(-2.5L), "-2.5");
  EXPECT_EQ(ShortestRoundTrip(100), "100");
  // Infinities and NaN stay out of the loop above: they have a written form, but the reader
  // refuses "inf" and "nan".
  EXPECT_EQ(ShortestRoundTrip(std::numeric_limits<Extended>::infinity()), "inf");
  EXPECT_EQ(ShortestRoundTrip(-std::numeric_limits<Extended>::infinity()), "-inf");
  EXPECT_EQ(ShortestRoundTrip(std::numeric_limits<Extended>::quiet_NaN()), "nan");
}

}  // namespace

// A label drops the noise of the last bit of a double (a time summed over
// many steps, an 80-bit section position) and keeps every digit that tells
// two neighbouring values apart.
TEST(NumberText, LabelsAreTheShortestTextWithinOneDoubleOfTheValue) {
  const struct {
    Extended value;
    const char* label;
  } cases[] = {
      {40.160000000000004, "40.16"},
      {0.30000000000000004, "0.3"},
      {7.0L / 24, "0.2916666666666667"},
      {0.04L, "0.04"},
      {100, "100"},
      {1e-7L, "1e-07"},
      {-2.5L, "-2.5"},
      {std::nextafter(1.0, 2.0), "1"},
      {1.0000000000000004, "1.0000000000000004"},
      {0, "0"},
      {-0.0L, "-0"},
      {std::numeric_limits<Extended>::infinity(), "inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelNumberText(c.value), c.label) << static_cast<double>(c.value);
    const double d = static_cast<double>(c.value), back = std::strtod(c.label, nullptr);
    if (std::isfinite(d) && d != 0) {
      // Stepping towards 2 * d moves away from zero for either sign, so both neighbours of d are
      // covered. At zero and infinity 2 * d equals d and gives no direction, hence the condition.
      EXPECT_TRUE(back == d || back == std::nextafter(d, 0.0) || back == std::nextafter(d, 2 * d)) << c.label;
    }
  }
  EXPECT_EQ(LabelNumberText(std::numeric_limits<Extended>::quiet_NaN()), "nan");
}
