// The JSON text of strings and 80-bit values that the study file and the
// batch driver share: each text against its JSON written out by hand, and
// read back by the tests' own strict reader; each value read back to its
// exact bits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "study/JsonText.h"
#include "tests/support/StrictJson.h"

using namespace quarnel;

namespace {

TEST(JsonText, StringsAreEscapedAsJsonAsks) {
  struct TCase {
    std::string Text, Json;
  };
  const std::vector<TCase> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"Шаг: 7.quarnel", "\"Шаг: 7.quarnel\""},
      // Bytes that are not UTF-8 become U+FFFD; the rest stays.
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Json);
    const std::string json = JsonQuoted(c.Text);
    EXPECT_EQ(json, c.Json);
    TJson back;
    ASSERT_TRUE(TJsonReader(json).ReadDocument(back));
    ASSERT_EQ(back.kind, TJson::String);
    if (c.Text.find('\xff') == std::string::npos) {
      EXPECT_EQ(back.text, c.Text);
    }
  }
}

TEST(JsonText, ExtendedValuesReadBackToTheirBits) {
  const Extended third = 1.0L / 3.0L;
  const std::vector<Extended> values = {0.0L,
                                        -0.0L,
                                        1.0L,
                                        0.1L,
                                        third,
                                        -third * 1e300L,
                                        LDBL_MAX,
                                        LDBL_MIN,
                                        std::numeric_limits<Extended>::denorm_min(),
                                        std::numeric_limits<Extended>::infinity(),
                                        -std::numeric_limits<Extended>::infinity()};
  for (const Extended v : values) {
    const std::string json = JsonExtended(v);
    SCOPED_TRACE(json);
    TJson back;
    ASSERT_TRUE(TJsonReader(json).ReadDocument(back));
    ASSERT_EQ(back.kind, TJson::String);
    // The C library's reader, which shares no code with the writer.
    char* end = nullptr;
    const Extended read = std::strtold(back.text.c_str(), &end);
    ASSERT_EQ(*end, '\0');
    EXPECT_EQ(std::memcmp(&read, &v, 10), 0);
  }
  EXPECT_EQ(JsonExtended(std::numeric_limits<Extended>::quiet_NaN()), "\"nan\"");
  EXPECT_EQ(JsonExtended(0.5L), "\"0.5\"");
}

}  // namespace
