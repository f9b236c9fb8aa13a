/*
 * Builds an installer from a stub program by adding the product's resources and the package,
 * written through pe::StampResources into a FileSink. StampInstaller collects the string table,
 * pictures, icon, licences, manifest and version block. It also adds a zero-filled digest
 * placeholder and the package itself, read through FileSource. The StampSeal callbacks share
 * state: onLayout learns each resource's final offset and the file size and starts an
 * OutsidePackageHash. That hash leaves out the checksum, certificate entry, digest and package.
 * onBytes feeds written bytes into the hash, and seal turns the result into the text that fills
 * the placeholder.
 */
#include "tools/stpack/InstallerStamp.h"

#include <map>
#include <vector>

#include "pe/PeResources.h"
#include "pe/ResourceBuilders.h"
#include "settings/Language.h"
#include "settings/ProductSettings.h"
#include "text/Unicode.h"
#include "tools/stpack/DefaultResources.h"
#include "tools/stpack/PackageItems.h"

namespace vo::stpack {
namespace {

constexpr uint16_t kLanguageChinesePrc = 2052;
constexpr uint16_t kLanguageEnglishUs = 1033;

// A package-code output file as the PE module's sink.
class FileSink final : public pe::Sink {
 public:
  explicit FileSink(PackageOutputFile& file) : fFile(file) {}
  void Write(const void* data, size_t count) override { fFile.Write(data, count); }
  void WriteAt(uint64_t offset, const void* data, size_t count) override { fFile.WriteAt(int64_t(offset), data, count); }

 private:
  PackageOutputFile& fFile;
};

}  // namespace

// Only the first requireAdministrator level is changed to asInvoker. A manifest without one comes
// back unchanged, and so does any manifest when perUser is false.
std::string ManifestForScope(std::string manifest, bool perUser) {
  if (!perUser) return manifest;
  const std::string administrator = "level=\"requireAdministrator\"";
  const size_t at = manifest.find(administrator);
  if (at != std::string::npos) manifest.replace(at, administrator.size(), "level=\"asInvoker\"");
  return manifest;
}

FileSource::FileSource(std::unique_ptr<PackageInputFile> file, std::string name)
    : fFile(std::move(file)), fName(std::move(name)) {
  // The size is taken once here, and ReadAt checks every request against it.
  fSize = uint64_t(fFile->Size());
}

void FileSource::ReadAt(uint64_t offset, void* buffer, size_t count) {
  // The check compares count with fSize - offset only after offset <= fSize, so no sum can
  // overflow. For example, with fSize 100, offset 90 and count 20, the 20 exceeds the 10 bytes
  // left, and the read throws.
  if (offset > fSize || count > fSize - offset) {
    throw pe::PeError(fName + ": " + std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                      " lie past its end");
  }
  fFile->Seek(int64_t(offset));
  if (fFile->Read(buffer, count) != count) throw pe::PeError(fName + ": the file ended early");
}

pe::StampResult StampInstaller(PackageFileSystem& files, const ProductFolder& product, const pe::PeImage& stubImage,
                               pe::Source& stub, const std::u16string& packagePath, const Sha256Digest& packageDigest,
                               const std::u16string& installerName, const std::u16string& installerPath) {
  // The product's resources, under the languages the installer reads them in.
  std::vector<pe::NewResource> resources;
  std::map<uint16_t, std::u16string> strings;
  for (const auto& [id, value] : product.settings.settings) {
    // Empty settings get no string entry at all. The map keeps the ids in ascending order for the
    // table builder.
    if (!value.empty()) strings[uint16_t(id)] = value;
  }
  for (pe::NewResource& r : pe::MakeStringTableResources(strings, kLanguageChinesePrc)) resources.push_back(std::move(r));
  auto add = [&](pe::ResourceName type, pe::ResourceName name, uint16_t language, std::string bytes) {
    resources.push_back(pe::NewResource::FromBytes(std::move(type), std::move(name), language, std::move(bytes)));
  };
  add(pe::kTypeRcData, u"ImageLeft0", kLanguageChinesePrc, product.bannerChinese);
  add(pe::kTypeRcData, u"ImageLeft2", kLanguageChinesePrc, product.bannerEnglish);
  add(pe::kTypeBitmap, u"ImageIcon", kLanguageChinesePrc, product.headerPicture);
  for (pe::NewResource& r : pe::MakeIconResources(product.appIcon, u"AppIcon", kLanguageChinesePrc)) {
    resources.push_back(std::move(r));
  }
  for (const auto& [language, text] : product.licenses) {
    // A Chinese licence becomes License0 and a licence in any other language becomes License2,
    // both under the Chinese language id like the other product resources.
    add(pe::kTypeRcData, language == kUiChinese ? u"License0" : u"License2", kLanguageChinesePrc, text);
  }
  add(pe::kTypeManifest, uint16_t(1), kLanguageEnglishUs,
      ManifestForScope(std::string(defaults::kInstallerManifest), PerUserFromSetting(product.settings.Setting(kSettingScope))));
  // The installer's own version block, in place of the stub's.
  resources.push_back(ProductVersionResource(product.settings, u"Setup", installerName));
  // The digest of the whole installer, sealed in once every other byte has
  // gone out (InstallerDigest.h).
  add(pe::kTypeRcData, kInstallerDigestResource, kLanguageChinesePrc, std::string(kInstallerDigestSize, '\0'));
  // Kept because onLayout finds the placeholder's final position as dataOffsets[digestIndex],
  // which relies on dataOffsets following the order of resources.
  const size_t digestIndex = resources.size() - 1;

  // FromSource reads from this object during StampResources, so package has to stay alive until
  // that call returns.
  FileSource package(files.OpenForReading(packagePath), Utf16ToUtf8(packagePath));
  resources.push_back(
      pe::NewResource::FromSource(u"StpFile", u"SetupPackage", kLanguageChinesePrc, package, package.Size()));
  const size_t packageIndex = resources.size() - 1;
  InstallerParts parts;
  parts.checkSum = {stubImage.CheckSumOffset(), 4};
  // The checksum field (4 bytes) and, when the stub has one, the certificate directory entry (8
  // bytes) are left out of the outside hash.
  if (std::optional<uint32_t> entry = stubImage.DirectoryEntryOffset(pe::kCertificateTable)) parts.certificateEntry = {*entry, 8};
  std::unique_ptr<OutsidePackageHash> outside;
  uint64_t madeSize = 0;
  pe::StampSeal seal;
  seal.resource = digestIndex;
  // onLayout has to run before onBytes or seal, because outside is created only here. Until then
  // the pointer is null.
  seal.onLayout = [&](const std::vector<uint64_t>& dataOffsets, uint64_t fileSize) {
    parts.digest = {dataOffsets[digestIndex], kInstallerDigestSize};
    parts.package = {dataOffsets[packageIndex], package.Size()};
    madeSize = fileSize;
    outside = std::make_unique<OutsidePackageHash>(parts.Excluded());
  };
  seal.onBytes = [&](uint64_t offset, const void* data, size_t count) { outside->Add(offset, data, count); };
  // The digest combines the made size, the hash of everything outside the package, and
  // packageDigest, which the caller computed beforehand.
  seal.seal = [&] {
    InstallerDigest digest;
    digest.madeSize = madeSize;
    digest.outsidePackage = outside->Final();
    digest.package = packageDigest;
    return FormatInstallerDigest(digest);
  };
  std::unique_ptr<PackageOutputFile> out = files.CreateForWriting(installerPath);
  FileSink sink(*out);
  return pe::StampResources(stubImage, stub, resources, sink, nullptr, &seal);
}

}  // namespace vo::stpack
