/*
 * Serves reads of a stretch of a pe::Source through a cached block of up to kBlockBytes. Read
 * copies whatever the current block holds at the position, reads a remainder of a full block or
 * more straight from the source, and otherwise refills the block from the position on and loops to
 * copy from it.
 */
#include "package/SourceWindow.h"

#include <cstring>
#include <string>

#include "package/PackageError.h"

namespace vo {

void SourceWindow::Seek(int64_t offset) {
  if (offset < 0 || uint64_t(offset) > fSize) {
    throw EPackageError(PackageErrorKind::Read, "cannot seek to offset " + std::to_string(offset) + " of the " +
                                                    std::to_string(fSize) + "-byte package");
  }
  fPosition = uint64_t(offset);
}

size_t SourceWindow::Read(void* buffer, size_t count) {
  const uint64_t left = fSize - fPosition;
  if (count > left) count = size_t(left);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t want = count - done;
    // A 100-byte read at position 0 loads bytes 0 to 65535 into the block, and the next 100-byte
    // read is copied from it without touching the file.
    if (fPosition >= fBlockStart && fPosition - fBlockStart < fBlock.size()) {
      const size_t at = size_t(fPosition - fBlockStart);
      const size_t take = want < fBlock.size() - at ? want : fBlock.size() - at;
      std::memcpy(out + done, fBlock.data() + at, take);
      done += take;
      fPosition += take;
    } else if (want >= kBlockBytes) {
      fFile.ReadAt(fOffset + fPosition, out + done, want);  // a large piece goes straight into place
      done += want;
      fPosition += want;
    } else {
      const uint64_t rest = fSize - fPosition;
      // Near the window's end the block is shorter than kBlockBytes; rest is never 0 here because
      // count was clamped to what is left.
      fBlock.resize(size_t(rest < kBlockBytes ? rest : kBlockBytes));
      fBlockStart = fPosition;
      try {
        fFile.ReadAt(fOffset + fPosition, fBlock.data(), fBlock.size());
      } catch (...) {
        fBlock.clear();  // nothing half-read is served later
        throw;
      }
    }
  }
  return count;
}

}  // namespace vo
