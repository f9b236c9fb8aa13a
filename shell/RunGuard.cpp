/*
 * Builds the guard's mutex name by hashing the product name into 16 hex digits after a fixed
 * prefix.
 */
#include "shell/RunGuard.h"

namespace vo {

std::u16string RunGuardName(const std::u16string& productNameEn, const std::u16string& productNameZh) {
  const std::u16string& name = productNameEn.empty() ? productNameZh : productNameEn;
  // FNV-1a, 64 bits, over the UTF-16 code units.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char16_t c : name) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    hash = (hash ^ uint64_t(c)) * 0x100000001b3ull;
  }
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"Global\\CorvennaSetup.";
  // Sixteen 4-bit steps, most significant first, so every name gives exactly 16 digits.
  for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(hash >> shift) & 0xF];
  return text;
}

}  // namespace vo
