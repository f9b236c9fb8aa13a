/*
 * Provides in-memory and windowed readers that present a buffer or a stretch of another file as a
 * PackageInputFile, and totals a package's unpacked sizes. MemoryInputFile and WindowInputFile
 * clamp reads to their own size and keep their own position; the window also forwards each seek to
 * the file it owns, shifted by its start. ReadUnpackedTotal reads and decrypts the file table as
 * the entry reader does and sums column 3 row by row.
 */
#include "package/PackageSummary.h"

#include <cstring>
#include <limits>

#include "package/PackageError.h"
#include "package/PackageReader.h"

namespace vo {

void MemoryInputFile::Seek(int64_t offset) {
  // Seeking to exactly fSize is allowed and leaves nothing to read; negative offsets are rejected
  // first, so the unsigned cast never sees them.
  if (offset < 0 || uint64_t(offset) > fSize) {
    throw EPackageError(PackageErrorKind::Read, "cannot seek to offset " + std::to_string(offset) + " of " +
                                                    std::to_string(fSize) + " bytes in memory");
  }
  fPosition = size_t(offset);
}

size_t MemoryInputFile::Read(void* buffer, size_t count) {
  // Seek and the clamp below keep fPosition at or below fSize, so available cannot wrap and a read
  // at the end returns 0.
  const size_t available = fSize - fPosition;
  const size_t n = count < available ? count : available;
  if (n > 0) std::memcpy(buffer, fData + fPosition, n);
  fPosition += n;
  return n;
}

WindowInputFile::WindowInputFile(std::unique_ptr<PackageInputFile> file, int64_t offset, int64_t size)
    : fFile(std::move(file)), fOffset(offset), fSize(size) {
  // Written as a subtraction so no sum can overflow: in a 100-byte file a 30-byte window fits at
  // offsets 0 to 70.
  if (offset < 0 || size < 0 || offset > fFile->Size() - size) {
    throw EPackageError(PackageErrorKind::Read, std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                                                    " do not lie inside a file of " + std::to_string(fFile->Size()) +
                                                    " bytes");
  }
  // Places the underlying file at the window's start, so a first Read without Seek returns the
  // window's first bytes.
  fFile->Seek(fOffset);
}

void WindowInputFile::Seek(int64_t offset) {
  if (offset < 0 || offset > fSize) {
    throw EPackageError(PackageErrorKind::Read, "cannot seek to offset " + std::to_string(offset) + " of " +
                                                    std::to_string(fSize) + " bytes");
  }
  fFile->Seek(fOffset + offset);
  fPosition = offset;
}

size_t WindowInputFile::Read(void* buffer, size_t count) {
  const int64_t left = fSize - fPosition;
  // Cut at the window's end, so bytes of the outer file past the window are never returned.
  if (int64_t(count) > left) count = size_t(left);
  const size_t read = fFile->Read(buffer, count);
  fPosition += int64_t(read);
  return read;
}

std::optional<int64_t> ReadUnpackedTotal(PackageInputFile& input, const std::u16string& packageName,
                                         const std::u16string& passPhrase) {
  std::optional<std::string> text = ReadTableText(input, packageName);
  if (!text) return std::nullopt;
  PackageFileTable table(std::move(*text), passPhrase, packageName);
  int64_t total = 0;
  for (int32_t row = 0; row < table.RowCount(); ++row) {
    table.CheckMemberPath(row);
    // total is 64-bit, so one more 32-bit size cannot overflow before the check; two rows of
    // 1500000000 bytes reach 3000000000 and fail at row 2.
    total += table.UnpackedSize(row);
    // The extractor counts in 32 bits: a table past that is damage, found
    // here before anything is written.
    if (total > std::numeric_limits<int32_t>::max()) {
      throw EPackageError(PackageErrorKind::Table, "bad file table in package " + Quoted(packageName) +
                                                       ": the unpacked sizes up to row " + std::to_string(row + 1) +
                                                       " add up to more than 2147483647 bytes");
    }
  }
  return total;
}

}  // namespace vo
