/*
 * Table-driven checks of the text helpers: UTF-8 decoding that fails with the offset of the first
 * bad byte, the terminal width of UTF-8 text, UTF-16 encoding that replaces unpaired surrogates,
 * and reading a boolean from a number or a word once a decimal separator is set.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/DecimalNumber.h"
#include "text/Unicode.h"

namespace vo {
namespace {

TEST(Utf8ToUtf16, DecodesWellFormedTextOnly) {
  struct Case {
    std::string utf8;
    bool ok;
    std::u16string utf16;
    size_t badOffset;  // when not ok
  };
  // Well-formed and ill-formed sequences as defined in RFC 3629 and Unicode, chapter 3.9.
  const Case cases[] = {
      {"Drawvane", true, u"Drawvane", 0},
      {"\xC3\xA9", true, u"\u00E9", 0},
      {"\xE6\x9F\xAF", true, u"\u67EF", 0},
      {"\xF0\x9F\x96\x8C", true, u"\U0001F58C", 0},
      {"ab\xC0\x80", false, u"", 2},         // overlong NUL
      {"\xE0\x80\xAF", false, u"", 0},       // overlong "/"
      {"x\xED\xA0\x80", false, u"", 1},      // a UTF-16 surrogate
      {"\xED\xBF\xBF", false, u"", 0},      // the last surrogate, U+DFFF
      {"\xF4\x90\x80\x80", false, u"", 0},   // above U+10FFFF
      {"\xE6\x9F\xAF\xE6\x9F", false, u"", 3},  // cut short
      {"\x80", false, u"", 0},               // lone continuation byte
  };
  for (const Case& c : cases) {
    // bad starts at 99, which no case expects, so a decoder that never reports an offset fails the
    // check.
    size_t bad = 99;
    std::optional<std::u16string> out = Utf8ToUtf16(c.utf8, &bad);
    EXPECT_EQ(out.has_value(), c.ok) << testing::PrintToString(c.utf8);
    if (c.ok && out) {
      EXPECT_EQ(*out, c.utf16);
      // Encoding the decoded text must give back the exact input bytes, so each well-formed case
      // is also a round trip.
      EXPECT_EQ(Utf16ToUtf8(*out), c.utf8);
    }
    if (!c.ok) EXPECT_EQ(bad, c.badOffset) << testing::PrintToString(c.utf8);
  }
}

TEST(DisplayWidth, WideCharactersTakeTwoColumnsAndMarksNone) {
  // Plain ASCII takes one column a character: "Lang\\" is five characters, so 5 columns. Wide
  // characters take two columns each, and a combining mark takes none.
  const std::pair<const char*, size_t> cases[] = {
      {"", 0},
      {"Lang\\", 5},
      {"\xE6\x9F\xAF\xE9\x9B\xAF\xE7\xBA\xB3", 6},      // 柯雯纳
      {"\xE7\x94\xBB\xE5\x9B\xBE 2.0", 8},                // 画图 2.0
      {"\xEF\xBC\xA1", 2},                                    // fullwidth A
      {"\xED\x95\x9C", 2},                                    // a Hangul syllable
      {"e\xCC\x81", 1},                                        // e and a combining acute
      {"\xC3\xA9t\xC3\xA9", 3},                              // été
      {"\xF0\xA0\x80\x80", 2},                               // U+20000, beyond the BMP
      {"\xFF\xFE", 2},                                         // not UTF-8: a column a byte
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(DisplayWidth(text), width) << text;
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(TryTextToBoolean, NumbersAndWords) {
  // With '.' as the separator, "2.5" and "." are read as numbers.
  SetDecimalSeparator(u'.');
  struct Case {
    const char16_t* text;
    bool ok;
    bool value;
  };
  // A number reads as true unless it is zero: "-1" and "2.5" are true, while " 0 " and "." are
  // false. "TRUE" and "false" are accepted as words, but "yes", an empty text, a lone minus and
  // "1e" are refused.
  const Case cases[] = {
      {u"-1", true, true},   {u" 0 ", true, false}, {u"2.5", true, true},  {u".", true, false},
      {u"TRUE", true, true}, {u"false", true, false}, {u"yes", false, false}, {u"", false, false},
      {u"-", false, false},  {u"1e", false, false},
  };
  for (const Case& c : cases) {
    // value starts as the opposite of the expected result, so a parse that never writes it fails
    // the value check.
    bool value = !c.value;
    EXPECT_EQ(TryTextToBoolean(c.text, value), c.ok) << testing::PrintToString(std::u16string(c.text));
    if (c.ok) EXPECT_EQ(value, c.value);
  }
  // The separator is set back to 0 after the loop, so the '.' set here does not reach later tests.
  SetDecimalSeparator(0);
}

}  // namespace
}  // namespace vo
