#pragma once
// A stretch of a larger file (the package inside the installer) as a package
// file of its own. The extractor reads each member's header and data in
// small pieces; they are served from a block read ahead, so a product of many
// small files costs a few large reads of the file, not several per member
// (under Wine each read at an offset is also a round trip to its server).

#include <cstdint>
#include <vector>

#include "package/PackageFileSystem.h"
#include "pe/PeIo.h"

namespace vo {

class SourceWindow final : public PackageInputFile {
 public:
  // size bytes of file from offset on; the caller has checked that they lie
  // within the file, and file outlives the window.
  SourceWindow(pe::Source& file, uint64_t offset, uint64_t size) : fFile(file), fOffset(offset), fSize(size) {}

  int64_t Size() override { return int64_t(fSize); }
  // Raises a read error for an offset outside 0..Size().
  void Seek(int64_t offset) override;
  size_t Read(void* buffer, size_t count) override;

  static constexpr size_t kBlockBytes = 64 * 1024;

 private:
  pe::Source& fFile;
  uint64_t fOffset;
  uint64_t fSize;
  uint64_t fPosition = 0;
  std::vector<uint8_t> fBlock;  // the window's bytes from fBlockStart on
  uint64_t fBlockStart = 0;
};

}  // namespace vo
