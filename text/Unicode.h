#pragma once
// UTF-8 and UTF-16, the two encodings the system's text moves between: the
// core keeps text as UTF-16 (std::u16string), files the publisher writes
// (product.ini, manifests, licence texts, Uninst.lst) and messages are UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

// UTF-8 to UTF-16; nullopt for text that is not well-formed UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a value
// past U+10FFFF). badOffset, when given, then receives the first bad byte's
// offset.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text, size_t* badOffset = nullptr);

// Upper case for the ASCII letters only: how Windows compares the file
// names this system writes, and its switches and device names.
char16_t AsciiUpper(char16_t c);
std::u16string AsciiUpper(std::u16string text);

// The columns UTF-8 text takes in a terminal: East Asian wide and fullwidth
// characters (Chinese, Japanese, Korean, fullwidth forms) take two, combining
// marks none, everything else one. Bytes that are not UTF-8 take one each.
size_t DisplayWidth(std::string_view text);

}  // namespace vo
