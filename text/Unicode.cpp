/*
 * Converts text between UTF-16 and UTF-8, upper-cases ASCII letters and counts the terminal
 * columns of UTF-8 text. Utf16ToUtf8 never fails and puts U+FFFD in place of a surrogate without
 * its partner, while Utf8ToUtf16 gives up at the first malformed sequence. DisplayWidth has its
 * own looser decoder and looks each code point up in two range tables through InRanges.
 */
#include "text/Unicode.h"

#include <cstdint>

namespace vo {

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  // Each UTF-16 unit yields at least one byte, so this is a lower bound and the string may still
  // grow.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // A high surrogate pairs only with a following low one. D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // Skips the low half already folded into cp.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      // cp is at most 0x10FFFF here, so cp >> 18 is at most 4 and the lead byte stays within
      // F0–F4.
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text, size_t* badOffset) {
  std::u16string result;
  result.reserve(text.size());
  size_t i = 0;
  // i is captured by reference and only advances past whole sequences, so the reported offset is
  // the lead byte of the failing sequence, even when a later continuation byte is the bad one.
  auto fail = [&]() -> std::optional<std::u16string> {
    if (badOffset) *badOffset = i;
    return std::nullopt;
  };
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    uint32_t code = 0;
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
      code = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F, length = 2, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F, length = 3, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07, length = 4, minimum = 0x10000;
    } else {
      return fail();
    }
    // Checks length against the remaining bytes before any continuation byte is read; size - i
    // cannot underflow because i < size.
    if (text.size() - i < length) return fail();
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return fail();
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return fail();
    // U+1F600 becomes 0xF600 after the subtraction, giving high 0xD800 + 0x3D = 0xD83D and low
    // 0xDC00 + 0x200 = 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      result += static_cast<char16_t>(0xD800 + (code >> 10));
      result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      result += static_cast<char16_t>(code);
    }
    i += length;
  }
  return result;
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

std::u16string AsciiUpper(std::u16string text) {
  for (char16_t& c : text) c = AsciiUpper(c);
  return text;
}

namespace {

// Ranges of the Unicode East Asian Width property W and F (UAX #11), merged
// where they touch; enough for the scripts names are written in.
struct CodeRange {
  char32_t first, last;
};
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};
// Combining marks that join the character before them.
constexpr CodeRange kCombining[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
};

// Linear scan; the tables are short and need not be sorted.
template <size_t N>
bool InRanges(char32_t c, const CodeRange (&ranges)[N]) {
  for (const CodeRange& r : ranges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // A stray continuation byte (0x80–0xBF) gets length 0, and any lead from F8 up is treated as a
    // four-byte lead.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
      ++width;  // not UTF-8: one column a byte
      ++i;
      continue;
    }
    // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and 0x07
    // for four. Continuation bytes are not checked, so any complete-length sequence counts as one
    // character.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    // Combining marks add no columns.
    if (InRanges(c, kCombining)) continue;
    width += InRanges(c, kWide) ? 2 : 1;
  }
  return width;
}

}  // namespace vo
