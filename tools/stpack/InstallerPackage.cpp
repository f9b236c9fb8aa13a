/*
 * Opens a path either as a plain package file or as an installer that carries its package as the
 * StpFile/SetupPackage resource. OpenPackageSource reads the first two bytes, and only an "MZ"
 * start sends the path through the PE parser. For an installer it records the resource's file
 * offset and size and computes the installer check. It then wraps the platform file system in
 * WindowedFileSystem, so a later open of that same path yields a WindowInputFile over just the
 * resource's bytes. Every other call passes straight to the real file system.
 */
#include "tools/stpack/InstallerPackage.h"

#include <cstring>

#include "package/PackageError.h"
#include "package/PackageSummary.h"
#include "pe/PeImage.h"
#include "pe/PeResources.h"
#include "text/Unicode.h"
#include "tools/stpack/Commands.h"

namespace vo::stpack {
namespace {

// The platform file system in which one path opens as a window.
class WindowedFileSystem final : public PackageFileSystem {
 public:
  WindowedFileSystem(std::unique_ptr<PackageFileSystem> real, std::u16string path, int64_t offset, int64_t size)
      : fReal(std::move(real)), fPath(std::move(path)), fOffset(offset), fSize(size) {}

  bool FolderExists(const std::u16string& path) override { return fReal->FolderExists(path); }
  bool FileExists(const std::u16string& path) override { return fReal->FileExists(path); }
  void CreateFolders(const std::u16string& path) override { fReal->CreateFolders(path); }
  std::unique_ptr<PackageInputFile> OpenForReading(const std::u16string& path) override {
    std::unique_ptr<PackageInputFile> file = fReal->OpenForReading(path);
    // The match is an exact string comparison, so only this spelling of the path is windowed; any
    // other path opens as a whole file.
    if (path != fPath) return file;
    return std::make_unique<WindowInputFile>(std::move(file), fOffset, fSize);
  }
  std::unique_ptr<PackageOutputFile> CreateForWriting(const std::u16string& path) override {
    return fReal->CreateForWriting(path);
  }
  std::u16string SystemFolder() override { return fReal->SystemFolder(); }
  void MoveReplacing(const std::u16string& from, const std::u16string& to) override { fReal->MoveReplacing(from, to); }
  bool RemoveFile(const std::u16string& path) override { return fReal->RemoveFile(path); }
  bool IsLink(const std::u16string& path) override { return fReal->IsLink(path); }
  void PinFoldersBelow(const std::u16string& base) override { fReal->PinFoldersBelow(base); }

 private:
  std::unique_ptr<PackageFileSystem> fReal;
  std::u16string fPath;
  int64_t fOffset;
  int64_t fSize;
};

}  // namespace

PackageSource OpenPackageSource(const std::u16string& path, const std::u16string& systemFolder) {
  PackageSource source;
  source.files = CreatePlatformFileSystem(systemFolder);
  std::unique_ptr<PackageInputFile> file = source.files->OpenForReading(path);
  // Starts as the whole file's size; for an installer it is replaced below by the resource's size.
  source.packageSize = file->Size();
  char magic[2] = {};
  // A file shorter than two bytes, or one not starting with "MZ", is returned as a plain package:
  // isInstaller stays false and files is not wrapped.
  if (file->Read(magic, 2) != 2 || magic[0] != 'M' || magic[1] != 'Z') return source;

  const std::string name = Utf16ToUtf8(path);
  InputSource input(*file);
  int64_t offset = 0;
  try {
    const pe::PeImage image = pe::PeImage::Parse(input);
    const std::vector<pe::ResourceEntry> resources = pe::ReadResources(image, input);
    const pe::ResourceEntry* package = pe::FindResourceEntry(resources, u"StpFile", u"SetupPackage");
    if (!package) throw ToolError(name + ": is a program without a setup package (no StpFile/SetupPackage resource)");
    // The window's start is the resource data's position in the file, so reads through the window
    // never see the program around it.
    offset = int64_t(package->fileOffset);
    source.packageSize = package->size;
  } catch (const pe::PeError& e) {
    throw ToolError(name + ": is neither a setup package nor an installer this tool can read: " + e.what());
  }
  // Made while input still reads the open file, so this must come before file.reset().
  source.installerCheck = CheckInstallerOutsidePackage(input);
  file.reset();
  source.isInstaller = true;
  // The wrapping comes last, so the OpenForReading call above still saw the whole file rather than
  // the window.
  source.files = std::make_unique<WindowedFileSystem>(std::move(source.files), path, offset, source.packageSize);
  return source;
}

}  // namespace vo::stpack
