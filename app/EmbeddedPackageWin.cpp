/*
 * Opens the running installer's own executable for reading and checks it with
 * CheckInstallerOutsidePackage, and on a passing check hands out the embedded package as a
 * SourceWindow over that file. The file and the check result are kept in one process-wide object
 * that RunningInstaller builds on its first call. Table reads the package's unpacked total once
 * and caches the result or the error text, which PackageTableFault and EmbeddedUnpackedTotal both
 * report from.
 */
#include "app/EmbeddedPackage.h"

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "app/SetupLog.h"
#include "package/PackageError.h"
#include "package/PackageSummary.h"
#include "package/SourceWindow.h"
#include "shell/ShellError.h"
#include "shell/UniqueHandle.h"
#include "text/Unicode.h"

namespace vo {
namespace {

std::string LastErrorText() {
  const DWORD code = ::GetLastError();
  return Utf16ToUtf8(SystemErrorText(code)) + " (error " + std::to_string(code) + ")";
}

// Starts at MAX_PATH and doubles the buffer until the name fits. GetModuleFileNameW returns the
// full buffer size when it truncates, so only a length below the size is a complete path. Zero
// means failure and gives an empty path.
std::u16string OwnPath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return U16(path.data(), length);
    path.resize(path.size() * 2);
  }
}

// The running program's file, read at explicit offsets: every reader keeps
// its own position, so the package check on its worker thread and the
// start-up's reads never disturb each other.
class OwnFile final : public pe::Source {
 public:
  explicit OwnFile(UniqueFile file) : fFile(std::move(file)) {
    LARGE_INTEGER size = {};
    if (::GetFileSizeEx(fFile.get(), &size)) fSize = uint64_t(size.QuadPart);
  }
  uint64_t Size() const override { return fSize; }
  void ReadAt(uint64_t offset, void* buffer, size_t count) override {
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
      OVERLAPPED position = {};
      position.Offset = DWORD(offset);
      position.OffsetHigh = DWORD(offset >> 32);
      // Each ReadFile asks for at most 2^30 bytes so the count fits a DWORD. A 3 GiB request
      // therefore takes at least three calls, and short reads simply loop again.
      const DWORD want = DWORD(count < (size_t(1) << 30) ? count : (size_t(1) << 30));
      DWORD read = 0;
      if (!::ReadFile(fFile.get(), at, want, &read, &position)) {
        throw EPackageError(PackageErrorKind::Read, "cannot read the installer: " + LastErrorText());
      }
      // A successful read of zero bytes means end of file; without this throw the loop would spin
      // forever with count unchanged.
      if (read == 0) throw EPackageError(PackageErrorKind::Read, "the installer ended early");
      at += read;
      offset += read;
      count -= read;
    }
  }

 private:
  UniqueFile fFile;
  uint64_t fSize = 0;
};

class WindowsInstallerImage final : public InstallerImage {
 public:
  WindowsInstallerImage() {
    // Read sharing only: nobody can open the file for writing while this
    // handle lives (and a writer that was there first makes the open fail).
    UniqueFile file(::CreateFileW(WStr(OwnPath()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      fCheck.detail = "the installer cannot open its own file: " + LastErrorText();
      return;
    }
    fFile = std::make_unique<OwnFile>(std::move(file));
    fCheck = CheckInstallerOutsidePackage(*fFile);
  }
  const InstallerCheck& Check() const override { return fCheck; }
  std::unique_ptr<PackageInputFile> OpenPackage() override {
    // Refuses when the file never opened or the check failed, so a SourceWindow is only built over
    // offsets the check accepted.
    if (!fFile || !fCheck.intact) throw EPackageError(PackageErrorKind::Open, "the installer is damaged: " + fCheck.detail);
    return std::make_unique<SourceWindow>(*fFile, fCheck.parts.package.offset, fCheck.parts.package.size);
  }

 private:
  std::unique_ptr<OwnFile> fFile;
  InstallerCheck fCheck;
};

}  // namespace

InstallerImage& RunningInstaller() {
  // A function-local static, so the file is opened and checked only once, on the first call, with
  // initialisation guarded by the language across threads.
  static WindowsInstallerImage installer;
  return installer;
}

const InstallerImage::TableSummary& InstallerImage::Table() {
  // Filled on the first call only. A thrown error is kept as fault with the total left empty, so
  // later calls report the same fault without reopening the package.
  if (!fTable) {
    fTable.emplace();
    try {
      std::unique_ptr<PackageInputFile> package = OpenPackage();
      fTable->unpackedTotal = ReadUnpackedTotal(*package, u"the installer's package", u"");  // none: no table
    } catch (const std::exception& e) {
      fTable->fault = e.what();
    }
  }
  return *fTable;
}

std::optional<std::string> PackageTableFault(InstallerImage& installer) {
  const InstallerImage::TableSummary& table = installer.Table();
  // An empty fault text means the table was read.
  if (table.fault.empty()) return std::nullopt;
  return table.fault;
}

std::optional<int64_t> EmbeddedUnpackedTotal(InstallerImage& installer) {
  const InstallerImage::TableSummary& table = installer.Table();
  if (!table.fault.empty()) InstallerLog().Write("Cannot read the package's file table: " + table.fault);
  return table.unpackedTotal;
}

}  // namespace vo
