#pragma once
// Which codec a package's members are compressed with. Each member tells
// by its own first bytes: a zstd frame starts with its magic number
// (28 B5 2F FD), which is never a zlib header (28 B5 fails the header's
// check), and everything else is read as zlib. The package tool also marks
// a zstd package in the last byte of a layout-A tail (0x03; 0x02 for zlib),
// but that byte is free in the format and other tools write any value
// there, so readers never rely on it.

#include <cstdint>
#include <optional>
#include <string>

#include "package/PackageFileSystem.h"

namespace vo {

enum class PackageCodec : uint8_t {
  Zlib = 0x02,  // one zlib stream (RFC 1950) per member
  Zstd = 0x03,  // one zstd frame (RFC 8878) per member, with its content size and checksum
};

// "zlib" or "zstd".
const char* CodecName(PackageCodec codec);

// The codec a product or command line names: "zlib", "zstd", or "best" (the
// strongest codec the installer carries, zstd); letter case is ignored.
// nullopt for any other name.
std::optional<PackageCodec> CodecFromName(const std::string& name);

// How many of a member's first bytes MemberCodec looks at.
constexpr size_t kMemberCodecProbeSize = 4;

// The codec of a member from its first bytes (fewer when it is shorter).
PackageCodec MemberCodec(const uint8_t* firstBytes, size_t count);

// The codec of an open package, as its first member shows (the members
// start at offset 0; a package whose first bytes are no zstd frame is zlib);
// the read position is back at offset 0 afterwards. For listings: the
// extractor asks each member.
PackageCodec ReadPackageCodec(PackageInputFile& input);

}  // namespace vo
