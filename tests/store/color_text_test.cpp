/*
 * Tests the two-way conversion between 32-bit colour values and their text. colorToText gives a
 * named constant or "$" with eight hex digits. textToColor reads names in any letter case, hex,
 * decimal and negative numbers. Junk text must raise the same Error that conversionError builds
 * for that text.
 */
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "store/ColorText.h"

namespace vantrel::test {
namespace {

// Values that write as a name or as "$" and eight hex digits, and read back the same.
struct RoundTrip {
  std::uint32_t value;
  const char* text;
};

TEST(ColorText, WritesNamesOrHexAndReadsThemBack) {
  const RoundTrip cases[] = {
      {0x000000FF, "clRed"},        {0x00000000, "clBlack"},   {0x00FFFFFF, "clWhite"},
      {0x00C0DCC0, "clMoneyGreen"}, {0x00F0CAA6, "clSkyBlue"}, {0x00F0FBFF, "clCream"},
      {0x00A4A0A0, "clMedGray"},    {0x00808000, "clTeal"},    {0x000080FF, "$000080FF"},
      {0x00000001, "$00000001"},    {0x00ABCDEF, "$00ABCDEF"}, {0xFF00000F, "$FF00000F"},
  };
  for (const auto& c : cases) {
    // Each row is checked both ways, so every name listed must be the very one the writer picks
    // for its value.
    EXPECT_EQ(colorToText(c.value), c.text) << std::hex << c.value;
    EXPECT_EQ(textToColor(c.text), c.value) << c.text;
  }
}

TEST(ColorText, ReadsAnyLetterCaseSystemColoursAndNumbers) {
  const RoundTrip cases[] = {
      {0x000000FF, "CLRED"},
      {0x00FFFF00, "claqua"},
      {0xFF000000, "clScrollBar"},
      {0xFF00000F, "clBtnFace"},
      {0xFF000015, "cl3DDkShadow"},
      {0xFF000018, "clinfobk"},
      {0xFF00001A, "clHotLight"},
      {0xFF00001E, "clMenuBar"},
      {0x1FFFFFFF, "clNone"},
      {0x20000000, "clDefault"},
      {255, "255"},
      {0x00FF8000, "$00ff8000"},
      {0x00FF8000, "16744448"},
      {0xFFFFFFFF, "-1"},
  };
  // Decimal text reads as the plain number: 16744448 is 0x00FF8000, and -1 gives all 32 bits set,
  // 0xFFFFFFFF.
  for (const auto& c : cases) EXPECT_EQ(textToColor(c.text), c.value) << c.text;
  // System colours are read, never written: the same value written back is hex.
  EXPECT_EQ(colorToText(0xFF00000F), "$FF00000F");
}

TEST(ColorText, JunkIsAConversionErrorNamingTheText) {
  // A missing prefix and trailing characters both count as junk. A call that returns instead of
  // throwing records a failure, and the loop goes on to the next string.
  for (const char* junk : {"", "red", "clRedd", "$", "$GG", "12 34", "clRed;"}) {
    try {
      textToColor(junk);
      ADD_FAILURE() << "no error for '" << junk << "'";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), conversionError(junk).what());
    }
  }
}

}  // namespace
}  // namespace vantrel::test
