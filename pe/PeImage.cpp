/*
 * Reads and checks the headers of an i386 or x64 Windows program through a Source, keeping the
 * header bytes and the decoded fields in a PeImage, then answers lookups on it. Parse works
 * outward in steps: DOS header, signature and COFF header, the fixed part of the optional header,
 * and only then one read of all SizeOfHeaders bytes, from which the data directories and section
 * table are decoded. Every check ends in Fail, so a PeImage comes back only when all of them
 * passed. The lookup methods map RVAs to sections and file offsets and give the file offsets of
 * header fields, using only what Parse stored.
 */
#include "pe/PeImage.h"

#include <algorithm>
#include <numeric>

#include "pe/PeFormat.h"

namespace vo::pe {
namespace {

using namespace format;

// Headers larger than this are not a program a linker made; refusing them
// keeps a damaged SizeOfHeaders from making the reader allocate gigabytes.
constexpr uint32_t kMaxSizeOfHeaders = 1u << 20;

// Every fault in Parse leaves through here as a PeError; [[noreturn]] lets a call stand where the
// code would otherwise need a return or an else branch.
[[noreturn]] void Fail(const std::string& message) { throw PeError(message); }

// Names a machine only for an error message; an empty result tells Parse to print the bare number.
std::string MachineName(uint16_t machine) {
  switch (machine) {
    case kMachineAmd64: return "x64";
    case kMachineArm64: return "ARM64";
    case kMachineIa64: return "Itanium";
    default: return "";
  }
}

// An offset and a size joined by '+', each in FormatHex form, for messages about byte ranges.
std::string Range(uint64_t offset, uint64_t size) { return FormatHex(offset) + "+" + FormatHex(size); }

}  // namespace

// For example index 4 gives "data directory 4 (certificate table)"; the table holds the 16 names
// of slots 0 to 15.
std::string DataDirectoryLabel(uint32_t index) {
  static const char* const kNames[] = {"exports",         "imports",       "resources",    "exceptions",
                                       "certificate table", "base relocations", "debug",    "architecture",
                                       "global pointer",  "TLS",           "load configuration", "bound imports",
                                       "import address table", "delay imports", "CLR runtime header", "reserved"};
  // Indexes from 16 up have no entry in the table and are labelled "unknown" instead of being
  // looked up in it.
  const std::string name = index < 16 ? kNames[index] : "unknown";
  return "data directory " + std::to_string(index) + " (" + name + ")";
}

// Repeats the first checks of Parse without throwing and without judging the machine, so the
// machine of any PE file can be learned; a file too short, without "MZ" or "PE\0\0", or with a PE
// offset out of range gives nullopt.
std::optional<uint16_t> ReadMachine(Source& file) {
  const uint64_t fileSize = file.Size();
  if (fileSize < kDosHeaderSize) return std::nullopt;
  uint8_t dos[kDosHeaderSize];
  file.ReadAt(0, dos, sizeof dos);
  if (dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const uint32_t peOffset = Load32(dos + kDosPeOffsetField);
  // The sum is taken in 64 bits, so a PE offset near 4 GiB cannot wrap around and pass the size
  // check.
  if (peOffset < kDosHeaderSize || uint64_t(peOffset) + kPeSignatureSize + kCoffHeaderSize > fileSize) return std::nullopt;
  uint8_t coff[kPeSignatureSize + kCoffHeaderSize];
  file.ReadAt(peOffset, coff, sizeof coff);
  if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) return std::nullopt;
  return Load16(coff + kPeSignatureSize + kCoffMachine);
}

PeImage PeImage::Parse(Source& file) {
  PeImage image;
  const uint64_t fileSize = file.Size();
  image.fileSize = fileSize;

  if (fileSize < kDosHeaderSize) {
    Fail("DOS header: the file has " + FormatHex(fileSize) + " bytes, fewer than the " + FormatHex(kDosHeaderSize) +
         " of a DOS header; this is not a Windows program");
  }
  uint8_t dos[kDosHeaderSize];
  file.ReadAt(0, dos, sizeof dos);
  if (dos[0] != 'M' || dos[1] != 'Z') Fail("DOS header: no \"MZ\" signature; this is not a Windows program");

  // Signature, COFF header and the fixed part of the optional header are
  // read first; SizeOfHeaders then says how much of the file is headers.
  const uint32_t peOffset = Load32(dos + kDosPeOffsetField);
  const uint32_t coffOffset = peOffset + kPeSignatureSize;
  const uint64_t peHeadEnd = uint64_t(coffOffset) + kCoffHeaderSize;
  if (peOffset < kDosHeaderSize) Fail("DOS header: the PE header offset " + FormatHex(peOffset) + " points into the DOS header");
  if (peHeadEnd > fileSize) {
    Fail("PE header at " + FormatHex(peOffset) + ": the signature and COFF header (" + Range(peOffset, peHeadEnd - peOffset) +
         ") run past the end of the file (" + FormatHex(fileSize) + " bytes)");
  }
  uint8_t coff[kPeSignatureSize + kCoffHeaderSize];
  file.ReadAt(peOffset, coff, sizeof coff);
  if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) {
    Fail("PE header at " + FormatHex(peOffset) + ": no \"PE\\0\\0\" signature; this is not a Windows program");
  }
  // From here c points at the COFF header itself, so the kCoff offsets are relative to it, not to
  // the signature.
  const uint8_t* c = coff + kPeSignatureSize;
  const uint16_t machine = Load16(c + kCoffMachine);
  // Only i386 and x64 pass. A machine MachineName knows, such as ARM64 or Itanium, fails with its
  // name in the message; any other fails with the number alone.
  if (machine != kMachineI386 && machine != kMachineAmd64) {
    const std::string name = MachineName(machine);
    if (!name.empty()) {
      Fail("COFF header: machine " + FormatHex(machine) + " (" + name +
           ") is not x86; the stub must be an i386 or x64 program");
    }
    Fail("COFF header: machine " + FormatHex(machine) + " is not i386 (0x14c); the stub must be a 32-bit x86 program");
  }
  // An image without the executable-image bit is refused even when its machine is right.
  if ((Load16(c + kCoffCharacteristics) & kImageFileExecutableImage) == 0) {
    Fail("COFF header: characteristics " + FormatHex(Load16(c + kCoffCharacteristics)) +
         " do not mark an executable image (an object file?)");
  }
  const uint32_t sectionCount = Load16(c + kCoffNumberOfSections);
  if (sectionCount == 0) Fail("COFF header: the image has no sections");
  if (sectionCount > kMaxSections) {
    Fail("COFF header: " + std::to_string(sectionCount) + " sections, more than the " + std::to_string(kMaxSections) +
         " a Windows loader accepts");
  }
  image.timeDateStamp = Load32(c + kCoffTimeDateStamp);
  const uint32_t optionalSize = Load16(c + kCoffSizeOfOptionalHeader);
  // The optional header starts right after the COFF header, as a file offset; CheckSumOffset and
  // DirectoryEntryOffset build on it.
  image.optionalHeaderOffset = uint32_t(peHeadEnd);
  // The 64-bit layout: an x64 program carries the PE32+ optional header.
  const bool plus = machine == kMachineAmd64;
  // The offset of the data directories is also the size of the fixed part, so SizeOfOptionalHeader
  // must reach at least that far before any field is read.
  const uint32_t directoriesAt = plus ? kOptPlusDataDirectories : kOptDataDirectories;
  if (optionalSize < directoriesAt) {
    Fail("COFF header: SizeOfOptionalHeader " + FormatHex(optionalSize) + " is too small for a " +
         (plus ? "PE32+" : "PE32") + " optional header (" + FormatHex(directoriesAt) + " bytes at least)");
  }
  const uint64_t optionalEnd = peHeadEnd + optionalSize;
  if (optionalEnd > fileSize) {
    Fail("optional header: " + Range(peHeadEnd, optionalSize) + " runs past the end of the file (" + FormatHex(fileSize) +
         " bytes)");
  }
  // The buffer fits the larger PE32+ fixed part, but only directoriesAt bytes are read into it, so
  // a PE32 header reads fewer bytes.
  uint8_t opt[kOptPlusDataDirectories];
  file.ReadAt(peHeadEnd, opt, directoriesAt);
  const uint16_t magic = Load16(opt + kOptMagic);
  // Three cases get their own message: an i386 image carrying PE32+ magic, an x64 image without
  // it, and an i386 image with any magic other than PE32.
  if (!plus && magic == kMagicPe32Plus) {
    Fail("optional header: PE32+ (64-bit) image for an i386 machine; the stub must be a 32-bit PE32 program");
  }
  if (plus && magic != kMagicPe32Plus) {
    Fail("optional header: magic " + FormatHex(magic) + " is not PE32+ (0x20b), which an x64 program carries");
  }
  if (!plus && magic != kMagicPe32) Fail("optional header: magic " + FormatHex(magic) + " is not PE32 (0x10b)");

  image.dataDirectoriesOffset = directoriesAt;
  // PE32+ stores a 64-bit ImageBase, assembled here from its low and high 32-bit halves; PE32
  // stores 32 bits.
  image.imageBase = plus ? Load32(opt + kOptPlusImageBase) | uint64_t(Load32(opt + kOptPlusImageBase + 4)) << 32
                         : Load32(opt + kOptImageBase);
  image.sectionAlignment = Load32(opt + kOptSectionAlignment);
  image.fileAlignment = Load32(opt + kOptFileAlignment);
  image.sizeOfImage = Load32(opt + kOptSizeOfImage);
  image.sizeOfHeaders = Load32(opt + kOptSizeOfHeaders);
  image.sizeOfInitializedData = Load32(opt + kOptSizeOfInitializedData);
  image.checkSum = Load32(opt + kOptCheckSum);
  const uint32_t directoryCount = Load32(opt + (plus ? kOptPlusNumberOfRvaAndSizes : kOptNumberOfRvaAndSizes));
  // The cap on NumberOfRvaAndSizes keeps the product 8 * directoryCount below from overflowing 32
  // bits.
  if (directoryCount > kMaxDataDirectories) {
    Fail("optional header: NumberOfRvaAndSizes " + FormatHex(directoryCount) + " is more than the 16 data directories");
  }
  // Each entry takes 8 bytes, RVA then size, after the fixed part; a PE32 header announcing 16
  // needs 96 + 128 = 224 bytes of SizeOfOptionalHeader.
  if (directoriesAt + 8 * directoryCount > optionalSize) {
    Fail("optional header: its " + FormatHex(optionalSize) + " bytes cannot hold the " + std::to_string(directoryCount) +
         " data directories NumberOfRvaAndSizes announces");
  }
  const uint32_t fileAlignment = image.fileAlignment;
  const uint32_t sectionAlignment = image.sectionAlignment;
  // FileAlignment must be a power of two from 0x200 to 0x10000 and SectionAlignment a power of two
  // no smaller than it; the section checks below divide by both, and neither can be zero past this
  // point.
  if (!IsPowerOfTwo(fileAlignment) || fileAlignment < 0x200 || fileAlignment > 0x10000) {
    Fail("optional header: FileAlignment " + FormatHex(fileAlignment) + " is not a power of two from 0x200 to 0x10000");
  }
  if (!IsPowerOfTwo(sectionAlignment) || sectionAlignment < fileAlignment || sectionAlignment > 0x10000000) {
    Fail("optional header: SectionAlignment " + FormatHex(sectionAlignment) +
         " is not a power of two at least FileAlignment (" + FormatHex(fileAlignment) + ")");
  }

  // The section table begins where SizeOfOptionalHeader says the optional header ends, which may
  // lie past the data directories in use.
  image.sectionTableOffset = uint32_t(optionalEnd);
  const uint64_t sectionTableEnd = optionalEnd + uint64_t(kSectionHeaderSize) * sectionCount;
  const uint32_t headersSize = image.sizeOfHeaders;
  // SizeOfHeaders is checked before anything is allocated: it must cover the section table, end
  // inside the file, stay under kMaxSizeOfHeaders and be a multiple of FileAlignment.
  if (headersSize < sectionTableEnd) {
    Fail("optional header: SizeOfHeaders " + FormatHex(headersSize) + " does not cover the section table, which ends at " +
         FormatHex(sectionTableEnd));
  }
  if (headersSize > fileSize) {
    Fail("optional header: SizeOfHeaders " + FormatHex(headersSize) + " runs past the end of the file (" + FormatHex(fileSize) +
         " bytes)");
  }
  if (headersSize > kMaxSizeOfHeaders) {
    Fail("optional header: SizeOfHeaders " + FormatHex(headersSize) + " is larger than the " + FormatHex(kMaxSizeOfHeaders) +
         " bytes this reader accepts");
  }
  if (headersSize % fileAlignment != 0) {
    Fail("optional header: SizeOfHeaders " + FormatHex(headersSize) + " is not a multiple of FileAlignment " +
         FormatHex(fileAlignment));
  }
  // One read of all header bytes; the directory entries and section headers are decoded from this
  // copy, which holds them because sectionTableEnd is at most headersSize.
  image.headers.resize(headersSize);
  file.ReadAt(0, image.headers.data(), headersSize);
  image.peOffset = peOffset;
  const char* h = image.headers.data();

  for (uint32_t i = 0; i < directoryCount; ++i) {
    const char* d = h + image.optionalHeaderOffset + directoriesAt + 8 * i;
    image.directories.push_back({Load32(d), Load32(d + 4)});
  }

  // Sections: adjacent in memory, the first right after the headers.
  uint64_t nextAddress = AlignUp(headersSize, sectionAlignment);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const char* s = h + image.sectionTableOffset + kSectionHeaderSize * i;
    SectionHeader section;
    section.name.assign(s + kSectionName, 8);
    // The name is cut at its first NUL; a name filling all 8 bytes has none and keeps them all.
    section.name.erase(std::find(section.name.begin(), section.name.end(), '\0'), section.name.end());
    section.virtualSize = Load32(s + kSectionVirtualSize);
    section.virtualAddress = Load32(s + kSectionVirtualAddress);
    section.rawSize = Load32(s + kSectionSizeOfRawData);
    section.rawOffset = Load32(s + kSectionPointerToRawData);
    section.characteristics = Load32(s + kSectionCharacteristics);
    // The header is stored before it is checked so that SectionLabel(i) can name it in the
    // messages below.
    image.sections.push_back(section);
    const std::string label = image.SectionLabel(i);

    if (section.virtualAddress % sectionAlignment != 0) {
      Fail(label + ": virtual address " + FormatHex(section.virtualAddress) + " is not a multiple of SectionAlignment " +
           FormatHex(sectionAlignment));
    }
    // Each section must start exactly where the previous mapped size, rounded up to
    // SectionAlignment, ended. With SizeOfHeaders 0x400 and SectionAlignment 0x1000 the first
    // section must sit at 0x1000; if it maps 0x2345 bytes it ends at 0x3345 and the next must sit
    // at 0x4000.
    if (section.virtualAddress != nextAddress) {
      Fail(label + ": virtual address " + FormatHex(section.virtualAddress) + " does not follow on from the " +
           (i == 0 ? "headers" : "previous section") + " (" + FormatHex(nextAddress) + " expected)");
    }
    // The end is computed in 64 bits, so a section reaching past 4 GiB is caught instead of
    // wrapping.
    const uint64_t end = uint64_t(section.virtualAddress) + section.MappedSize();
    if (end > 0xFFFFFFFFu) Fail(label + ": " + Range(section.virtualAddress, section.MappedSize()) + " ends beyond 4 GiB");
    nextAddress = AlignUp(end, sectionAlignment);
    // A section with no raw data occupies no file bytes, so the file checks here and the overlap
    // check below skip it.
    if (section.rawSize == 0) continue;
    if (section.rawOffset % fileAlignment != 0) {
      Fail(label + ": raw data offset " + FormatHex(section.rawOffset) + " is not a multiple of FileAlignment " +
           FormatHex(fileAlignment));
    }
    if (section.rawOffset < headersSize) {
      Fail(label + ": raw data at " + FormatHex(section.rawOffset) + " lies inside the headers (SizeOfHeaders " +
           FormatHex(headersSize) + ")");
    }
    if (uint64_t(section.rawOffset) + section.rawSize > fileSize) {
      Fail(label + ": raw data " + Range(section.rawOffset, section.rawSize) + " runs past the end of the file (" +
           FormatHex(fileSize) + " bytes)");
    }
  }
  // After the loop nextAddress is the aligned end of the last section; the rounding can itself
  // pass 4 GiB, and SizeOfImage must reach at least that far.
  if (nextAddress > 0xFFFFFFFFu || image.sizeOfImage < nextAddress) {
    Fail("optional header: SizeOfImage " + FormatHex(image.sizeOfImage) + " is smaller than the sections' extent " +
         FormatHex(nextAddress));
  }

  // Raw data overlaps are found by sorting the sections with raw data by file offset and comparing
  // neighbours only: if any two overlap, the one sorted first also overlaps its successor, so no
  // pair is missed. The stable sort keeps table order for equal offsets.
  std::vector<size_t> byOffset(sectionCount);
  std::iota(byOffset.begin(), byOffset.end(), 0);
  byOffset.erase(std::remove_if(byOffset.begin(), byOffset.end(), [&](size_t i) { return image.sections[i].rawSize == 0; }),
                 byOffset.end());
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [&](size_t a, size_t b) { return image.sections[a].rawOffset < image.sections[b].rawOffset; });
  for (size_t k = 1; k < byOffset.size(); ++k) {
    const SectionHeader& before = image.sections[byOffset[k - 1]];
    const SectionHeader& after = image.sections[byOffset[k]];
    if (uint64_t(before.rawOffset) + before.rawSize > after.rawOffset) {
      Fail(image.SectionLabel(byOffset[k]) + ": raw data " + Range(after.rawOffset, after.rawSize) + " overlaps " +
           image.SectionLabel(byOffset[k - 1]) + " (" + Range(before.rawOffset, before.rawSize) + ")");
    }
  }

  // An RVA of 0 marks an absent directory and is not checked. The certificate table's field is a
  // file offset, so it is held against the file size; every other directory against SizeOfImage,
  // with the sums in 64 bits.
  for (uint32_t i = 0; i < directoryCount; ++i) {
    const DataDirectory d = image.directories[i];
    if (d.rva == 0) continue;
    if (i == kCertificateTable) {
      if (uint64_t(d.rva) + d.size > fileSize) {
        Fail(DataDirectoryLabel(i) + ": " + Range(d.rva, d.size) + " lies outside the file (" + FormatHex(fileSize) +
             " bytes)");
      }
    } else if (uint64_t(d.rva) + d.size > image.sizeOfImage) {
      Fail(DataDirectoryLabel(i) + ": " + Range(d.rva, d.size) + " lies outside the image (SizeOfImage " +
           FormatHex(image.sizeOfImage) + ")");
    }
  }
  return image;
}

// An index past NumberOfRvaAndSizes returns a zero entry, the same as a directory the header marks
// absent.
DataDirectory PeImage::Directory(uint32_t index) const {
  return index < directories.size() ? directories[index] : DataDirectory{};
}

// Linear scan, first match wins; subtracting before comparing avoids computing virtualAddress +
// MappedSize, which could overflow 32 bits. After Parse the sections do not overlap in memory, so
// at most one matches.
int PeImage::SectionContaining(uint32_t rva) const {
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionHeader& s = sections[i];
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.MappedSize()) return int(i);
  }
  return -1;
}

// The range must fit both the raw data and the mapped size of the section holding rva, with the
// sum in 64 bits. Example: a section at 0x1000 with raw data at 0x400, rawSize 0x200 and
// virtualSize 0x300 maps rva 0x1100, size 0x80 to 0x500; rva 0x1250 lies in memory but past the
// raw data, so nullopt.
std::optional<uint64_t> PeImage::FileOffsetOf(uint32_t rva, uint32_t size) const {
  const int index = SectionContaining(rva);
  if (index < 0) return std::nullopt;
  const SectionHeader& s = sections[size_t(index)];
  const uint64_t inSection = rva - s.virtualAddress;
  if (inSection + size > s.rawSize || inSection + size > s.MappedSize()) return std::nullopt;
  return s.rawOffset + inSection;
}

// Bytes outside printable ASCII, 0x20 to 0x7E, become '?', so a damaged name puts no control
// characters into a message.
std::string PeImage::SectionLabel(size_t index) const {
  std::string name;
  for (char ch : sections[index].name) name += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  return "section " + std::to_string(index + 1) + " (" + name + ")";
}

// The same value serves as offset into headers and into the file, since the headers copy starts at
// file offset 0.
uint32_t PeImage::CheckSumOffset() const { return optionalHeaderOffset + format::kOptCheckSum; }

// Entry i lies 8 * i bytes into the directories; for PE32, entry 4 is at optionalHeaderOffset + 96
// + 32.
std::optional<uint32_t> PeImage::DirectoryEntryOffset(uint32_t index) const {
  if (index >= directories.size()) return std::nullopt;
  return optionalHeaderOffset + dataDirectoriesOffset + 8 * index;
}

}  // namespace vo::pe
