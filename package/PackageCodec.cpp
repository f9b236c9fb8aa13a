/*
 * Maps codec names to the enum and back, and tells a member's codec by comparing its first four
 * bytes with the zstd magic number; anything else counts as zlib.
 */
#include "package/PackageCodec.h"

#include <cstring>


namespace vo {

const char* CodecName(PackageCodec codec) { return codec == PackageCodec::Zstd ? "zstd" : "zlib"; }

std::optional<PackageCodec> CodecFromName(const std::string& name) {
  std::string lower;
  // Only ASCII letters are lowered; other bytes pass unchanged, so "ZStd" matches but no non-ASCII
  // spelling does.
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (lower == "zlib") return PackageCodec::Zlib;
  if (lower == "zstd" || lower == "best") return PackageCodec::Zstd;
  return std::nullopt;
}

PackageCodec MemberCodec(const uint8_t* firstBytes, size_t count) {
  static const uint8_t kZstdMagic[kMemberCodecProbeSize] = {0x28, 0xB5, 0x2F, 0xFD};
  // A member shorter than the four-byte probe always reads as zlib.
  return count >= kMemberCodecProbeSize && std::memcmp(firstBytes, kZstdMagic, kMemberCodecProbeSize) == 0
             ? PackageCodec::Zstd
             : PackageCodec::Zlib;
}

PackageCodec ReadPackageCodec(PackageInputFile& input) {
  uint8_t first[kMemberCodecProbeSize] = {};
  input.Seek(0);
  const size_t got = input.Read(first, sizeof first);
  // The position goes back to 0 even after a short read, so callers read the package from its
  // start.
  input.Seek(0);
  return MemberCodec(first, got);
}

}  // namespace vo
