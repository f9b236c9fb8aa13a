/*
 * Finds a setup package's file table from the end of the file, decrypts it into a data table and
 * turns its rows into entries. ReadTableText probes two bytes near the end to pick the tail size,
 * then reads the little-endian length field before the tail and the table text just before that
 * field. PackageFileTable decodes and decrypts that text once, and its accessors read typed cells,
 * turning data-table errors into table errors that name the package and a 1-based row.
 * ReadPackageEntries checks each row's path before copying its fields and lays the members end to
 * end from offset 0.
 */
#include "package/PackageReader.h"

#include "crypt/AnsiCodePage.h"
#include "crypt/VoCrypUtils.h"
#include "datatable/TextConvert.h"
#include "package/MemberPath.h"
#include "package/PackageError.h"
#include "text/Unicode.h"

namespace vo {
namespace {

constexpr uint8_t kTailMark = 0x14;
constexpr uint8_t kLengthMark = 0x0A;

// Being [[noreturn]] lets the byteAt lambda and the length check below go on as if the file were
// long enough.
[[noreturn]] void TooShort(const std::u16string& packageName, int64_t size, int64_t needed) {
  throw EPackageError(PackageErrorKind::Read, "package " + Quoted(packageName) + " is not a setup package: its " +
                                                  std::to_string(size) + " bytes are too few for the tail its last bytes describe (" +
                                                  std::to_string(needed) + " needed)");
}

// Any short read raises a read error that names the offset and count, so callers never treat a
// partly filled buffer as data.
void ReadExactly(PackageInputFile& input, int64_t offset, void* buffer, size_t count, const std::u16string& packageName) {
  input.Seek(offset);
  if (input.Read(buffer, count) != count) {
    throw EPackageError(PackageErrorKind::Read, "package " + Quoted(packageName) + " ended while reading " +
                                                    std::to_string(count) + " bytes at offset " + std::to_string(offset));
  }
}

}  // namespace

std::optional<std::string> ReadTableText(PackageInputFile& input, const std::u16string& packageName) {
  const int64_t size = input.Size();
  // Every probe is checked against the file before it is read, so a short or
  // empty file fails here instead of reading before its start.
  auto byteAt = [&](int64_t backwards) {
    // byteAt(n) reads the byte n positions before the end, so n equal to size reads offset 0 and
    // any larger n raises instead of seeking before the start.
    if (size < backwards) TooShort(packageName, size, backwards);
    uint8_t value = 0;
    ReadExactly(input, size - backwards, &value, 1, packageName);
    return value;
  };

  // Worked example for layout A in a 100-byte file: byte 98 is the tail mark, so tail is 2; byte
  // 97 is the length mark, so tail becomes 3, lengthOffset is 93 and the length field covers
  // offsets 93 to 96.
  int64_t tail = byteAt(2) == kTailMark ? 2 : 9;
  tail += byteAt(tail + 1) == kLengthMark ? 1 : 20;
  const int64_t lengthFieldSize = 4;
  // Checked before subtracting so lengthOffset is never negative; a 5-byte file whose probes pick
  // layout A needs 7 bytes and fails here.
  if (size < tail + lengthFieldSize) TooShort(packageName, size, tail + lengthFieldSize);
  const int64_t lengthOffset = size - tail - lengthFieldSize;
  uint8_t field[4];
  ReadExactly(input, lengthOffset, field, sizeof field, packageName);
  // Assembled byte by byte as little-endian, so the host's byte order does not matter; a set top
  // bit gives a negative length, which skips both checks below and yields the empty text.
  const int32_t length = static_cast<int32_t>(uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 |
                                              uint32_t(field[3]) << 24);

  if (int64_t(length) >= size) return std::nullopt;  // no table: nothing to extract
  std::string text;
  if (length > 0) {
    // The text must fit between offset 0 and the length field; a length equal to lengthOffset
    // starts the text at offset 0, leaving no bytes before it for members.
    if (length > lengthOffset) {
      throw EPackageError(PackageErrorKind::Read, "cannot read the file table of package " + Quoted(packageName) +
                                                      ": length " + std::to_string(length) + " exceeds the " +
                                                      std::to_string(lengthOffset) + " bytes before its length field");
    }
    text.resize(static_cast<size_t>(length));
    // The text ends right where its length field begins: with length 40 and lengthOffset 93 it
    // occupies offsets 53 to 92.
    ReadExactly(input, lengthOffset - length, text.data(), text.size(), packageName);
  }
  // Only the paths that return text rewind; the nullopt return above leaves the position just
  // after the length field.
  input.Seek(0);
  return text;
}

PackageFileTable::PackageFileTable(std::string tableText, const std::u16string& passPhrase,
                                   const std::u16string& packageName)
    : fPackageName(packageName), fTable(u"", TColumnSet{1}) {
  std::u16string envelope = AnsiToWide(tableText);
  // Swapping with a fresh empty string releases the buffer's capacity now, which clear() would not
  // guarantee.
  std::string().swap(tableText);
  std::u16string plain = DecryptEnvelope(envelope, passPhrase);
  std::u16string().swap(envelope);
  fTable.Init(std::move(plain));
}

// Being declared [[noreturn]] is what lets Cell, Size and UseInstallDir end after calling it
// without a return statement.
void PackageFileTable::Fail(int32_t row, const std::string& what) const {
  throw EPackageError(PackageErrorKind::Table, "bad file table in package " + Quoted(fPackageName) + ", row " +
                                                   std::to_string(row + 1) + ": " + what);
}

// Both indexes are checked by the data table; its EDataTableError becomes a table error naming the
// 0-based column number.
TCell& PackageFileTable::Cell(int32_t row, int32_t column) {
  try {
    return fTable.Items(row).Items(column);
  } catch (const EDataTableError& e) {
    Fail(row, "column " + std::to_string(column) + ": " + e.what());
  }
}

std::u16string PackageFileTable::TargetFolder(int32_t row) { return Cell(row, 0).Text(); }

std::u16string PackageFileTable::FileName(int32_t row) { return Cell(row, 1).Text(); }

// Shared by PackedSize and UnpackedSize: name labels the message, so a failed conversion reads
// "PackedSize: …" and a value of -5 reads "PackedSize -5 is negative".
int32_t PackageFileTable::Size(int32_t row, int32_t column, const char* name) {
  TCell& cell = Cell(row, column);
  int32_t value = 0;
  try {
    value = cell.Value();
  } catch (const EDataTableError& e) {
    Fail(row, std::string(name) + ": " + e.what());
  }
  if (value < 0) Fail(row, std::string(name) + " " + std::to_string(value) + " is negative");
  return value;
}

int32_t PackageFileTable::PackedSize(int32_t row) { return Size(row, 2, "PackedSize"); }

int32_t PackageFileTable::UnpackedSize(int32_t row) { return Size(row, 3, "UnpackedSize"); }

bool PackageFileTable::UseInstallDir(int32_t row) {
  // Tested before Cell so a row of four or fewer cells gives false instead of an index error.
  if (CellCount(row) <= 4) return false;
  TCell& cell = Cell(row, 4);
  try {
    return cell.AsBool();
  } catch (const EDataTableError& e) {
    Fail(row, std::string("UseInstallDir: ") + e.what());
  }
}

// FileName is read once and reused in the message; an empty problem string from MemberPathProblem
// means both parts pass.
void PackageFileTable::CheckMemberPath(int32_t row) {
  const std::u16string fileName = FileName(row);
  const std::string problem = MemberPathProblem(TargetFolder(row), fileName);
  if (problem.empty()) return;
  throw EPackageError(PackageErrorKind::Table, "bad file table in package " + Quoted(fPackageName) + ": member " +
                                                   std::to_string(row + 1) + " (" + Utf16ToUtf8(fileName) +
                                                   "): " + problem);
}

std::optional<std::vector<PackageEntry>> ReadPackageEntries(PackageFileSystem& fileSystem,
                                                            const std::u16string& packageFile,
                                                            const std::u16string& passPhrase) {
  // The opened file is owned here and released when the function returns or throws.
  std::unique_ptr<PackageInputFile> input = fileSystem.OpenForReading(packageFile);
  std::optional<std::string> text = ReadTableText(*input, packageFile);
  if (!text) return std::nullopt;
  std::vector<PackageEntry> entries;
  PackageFileTable table(std::move(*text), passPhrase, packageFile);
  // Members are packed back to back: with packed sizes 10 and 25, the first three rows get offsets
  // 0, 10 and 35; the 64-bit sum cannot overflow from 32-bit sizes.
  int64_t offset = 0;
  for (int32_t row = 0; row < table.RowCount(); ++row) {
    // The path check runs before any field is copied, so a row with a bad place raises before its
    // sizes are looked at.
    table.CheckMemberPath(row);
    PackageEntry entry;
    entry.targetFolder = table.TargetFolder(row);
    entry.fileName = table.FileName(row);
    entry.packedSize = table.PackedSize(row);
    entry.unpackedSize = table.UnpackedSize(row);
    entry.useInstallDir = table.UseInstallDir(row);
    // Set only for rows that do not use the install dir and whose target folder starts with a
    // token SystemFolderTokenLength recognises.
    entry.systemFolderRow = !entry.useInstallDir && SystemFolderTokenLength(entry.targetFolder) > 0;
    entry.offset = offset;
    offset += entry.packedSize;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vo
