// `stpack make`: a product folder in, `<ExeName>Setup.exe` out.
//
// Everything is read and checked first: the product folder (settings,
// pictures, licence texts), the payload and the uninstaller, the stub. Then
// the package is written to a temporary file beside the output while its
// SHA-256 is taken, and the stub is stamped with the product's resources and
// the package into `<output>.partial`, which is renamed at the end. On any
// error the partial files are removed and an existing output stays as it
// was.

#include <memory>
#include <string>
#include <vector>

#include "crypt/SuiteCipher.h"
#include "package/InstallerDigest.h"
#include "package/MemberPath.h"
#include "package/PackageDigest.h"
#include "package/PackageError.h"
#include "pe/PeImage.h"
#include "pe/PeIo.h"
#include "settings/ProductSettings.h"
#include "text/Unicode.h"
#include "tools/stpack/Architecture.h"
#include "tools/stpack/PartialFiles.h"
#include "tools/stpack/Commands.h"
#include "tools/stpack/Console.h"
#include "tools/stpack/InstallerPackage.h"
#include "tools/stpack/InstallerStamp.h"
#include "tools/stpack/PackageItems.h"
#include "tools/stpack/ProductChecks.h"
#include "tools/stpack/ProductFolder.h"
#include "tools/stpack/Signing.h"
#include "uninstall/UninstallList.h"

namespace vo::stpack {
namespace {

constexpr uint8_t kSha256Index = 3;
constexpr char16_t kStubFileName[] = u"SetupStub.exe";

std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }

// Where the tool's own Windows programs lie: beside stpack, or in
// ../share/corvenna-setup/ (an installed tool's layout); the x64 ones in an
// x64/ folder there.
std::vector<std::u16string> ProgramPlaces(const std::u16string& fileName, Architecture architecture) {
  const std::u16string folder = ExecutableFolder();
  if (folder.empty()) return {};
  const std::u16string sub = architecture == Architecture::kX64 ? u"x64/" : u"";
  return {folder + sub + fileName, folder + u"../share/corvenna-setup/" + sub + fileName};
}

// The stub named on the command line, else the tool's own for architecture.
std::u16string FindStub(PackageFileSystem& files, const std::optional<std::u16string>& named, Architecture architecture) {
  if (named) {
    if (!files.FileExists(*named)) throw ToolError("stub " + Quoted(*named) + " does not exist or is not a file");
    return *named;
  }
  const std::vector<std::u16string> places = ProgramPlaces(kStubFileName, architecture);
  for (const std::u16string& candidate : places) {
    if (files.FileExists(candidate)) return candidate;
  }
  std::string looked;
  for (const std::u16string& candidate : places) looked += (looked.empty() ? "" : " and ") + U8(candidate);
  throw ToolError(std::string("no installer stub beside stpack for ") + ArchitectureName(architecture) + " products" +
                  (looked.empty() ? "" : " (looked for " + looked + ")") + ": pass --stub SetupStub.exe");
}

// The uninstaller named on the command line, else the tool's own for
// architecture.
UninstallerSource FindUninstaller(const std::optional<std::u16string>& named, const std::u16string& settingsPath,
                                  Architecture architecture) {
  UninstallerSource source;
  source.productSettings = settingsPath;
  if (named) {
    source.program = *named;
    return source;
  }
  source.programIsDefault = true;
  std::unique_ptr<PackageFileSystem> files = CreatePlatformFileSystem();
  const std::vector<std::u16string> places = ProgramPlaces(kUninstallerFileName, architecture);
  if (places.empty()) return source;  // empty: the check names the fault
  source.program = places[0];
  if (!files->FileExists(places[0]) && files->FileExists(places[1])) source.program = places[1];
  return source;
}

// A warning when a program named on the command line is made for another
// architecture than the product is known to be.
void WarnOfOtherArchitecture(PackageFileSystem& files, const std::u16string& path, const std::string& role,
                             Architecture product, std::vector<std::string>& warnings) {
  FileSource program(files.OpenForReading(path), U8(path));
  const std::optional<Architecture> its = ProgramArchitecture(program, U8(path));
  if (its && *its != product) {
    warnings.push_back(U8(path) + ": the " + role + " is an " + ArchitectureName(*its) + " program, the product an " +
                       ArchitectureName(product) + " one: the installer installs it as an " +
                       ArchitectureName(*its) + " product");
  }
}

// The stamped uninstaller, signed through a file beside the output (the
// signing tool works on files), then read back for the package.
std::string SignedUninstaller(PackageFileSystem& files, const std::string& command, const std::string& stamped,
                              const std::u16string& output) {
  const std::u16string path = output + u".Uninst.partial.exe";
  const PartialFileGuard guard(path);
  try {
    files.CreateForWriting(path)->Write(stamped.data(), stamped.size());
    SignProgram(files, command, path, "the uninstaller");
    std::unique_ptr<PackageInputFile> input = files.OpenForReading(path);
    constexpr int64_t kLargest = 64 << 20;  // a signature adds kilobytes, not megabytes
    const int64_t size = input->Size();
    if (size > kLargest) throw ToolError("--sign: the signed uninstaller has " + std::to_string(size) + " bytes");
    std::string signedBytes(size_t(size), '\0');
    signedBytes.resize(input->Read(signedBytes.data(), signedBytes.size()));
    input.reset();
    files.RemoveFile(path);
    return signedBytes;
  } catch (...) {
    files.RemoveFile(path);
    throw;
  }
}

// A signing tool adds the certificate and nothing else; one that changed
// more would ship an installer that refuses to run.
void CheckSignedInstaller(const std::u16string& path) {
  PackageSource source = OpenPackageSource(path);
  const std::string why = "--sign: the signed installer fails its own check, so the signing tool changed more "
                          "than the signature: ";
  if (!source.installerCheck || !source.installerCheck->intact)
    throw ToolError(why + (source.installerCheck ? source.installerCheck->detail : "it is no installer"));
  const Sha256Digest& expected = source.installerCheck->digest.package;
  const DigestCheckResult result = CheckPackageDigest([&]() { return source.files->OpenForReading(path); },
                                                      ByteView{expected.data(), expected.size()});
  if (result.verdict != DigestVerdict::Intact) throw ToolError(why + result.detail);
}

std::u16string DefaultOutputName(const ProductFolder& product) {
  return product.settings.Setting(kSettingExeBaseName) + u"Setup.exe";
}

}  // namespace

void MakeInstaller(const MakeOptions& givenOptions) {
  std::unique_ptr<PackageFileSystem> files = CreatePlatformFileSystem();
  CheckWriterOptions(givenOptions.package);

  // Read and check everything before anything is written.
  ProductFolderOptions folderOptions;
  folderOptions.checkSettings = !givenOptions.uncheckedSettings;
  folderOptions.filesOutside = givenOptions.filesOutside;
  folderOptions.settingOverrides = givenOptions.settingOverrides;
  ProductFolder product = ReadProductFolder(*files, givenOptions.productFolder, folderOptions);
  MakeOptions options = givenOptions;
  options.package.codec = ChooseCodec(options.compression, &product.settings, options.package.codec);
  CheckWriterOptions(options.package);
  const std::u16string output = options.output ? *options.output : DefaultOutputName(product);
  std::vector<SourceItem> items = CollectPackageItems(*files, product.payload, output, std::nullopt, &product.settings,
                                                      product.settingsName, product.warnings);
  std::vector<ManifestEntry> members;
  for (const SourceItem& item : items) members.push_back(item.entry);
  std::optional<size_t> programIndex;
  if (!options.uncheckedSettings) {
    programIndex = CheckPayloadAgainstSettings(product.settings, product.settingsName, members, U8(product.payload));
  }

  // A product for one user is installed without administrator rights, so
  // it cannot write the system folder.
  if (!options.uncheckedSettings && PerUserFromSetting(product.settings.Setting(kSettingScope))) {
    for (const SourceItem& item : items) {
      if (item.entry.useInstallDir || SystemFolderTokenLength(item.entry.targetFolder) == 0) continue;
      throw ToolError(item.place + ": goes into the system folder, which a product for one user (Scope = user) "
                      "cannot write: leave it out, or install the product for every user (Scope = machine)");
    }
  }

  // The product's architecture chooses the tool's programs it is made from.
  std::unique_ptr<pe::Source> program;
  std::string programName;
  if (programIndex) {
    const SourceItem& item = items[*programIndex];
    programName = item.place;
    if (item.data) {
      program = std::make_unique<pe::MemorySource>(*item.data);
    } else {
      program = std::make_unique<FileSource>(files->OpenForReading(item.path), U8(item.path));
    }
  }
  const std::optional<Architecture> known =
      ProductArchitecture(product.settings, product.settingsName, program.get(), programName);
  const Architecture architecture = known.value_or(Architecture::kX86);
  program.reset();
  std::optional<UninstallerSource> uninstaller;
  if (!options.noUninstaller) {
    uninstaller = FindUninstaller(options.uninstaller, product.folder + u"product.ini", architecture);
    uninstaller->signedLater = options.signCommand.has_value();
    AppendUninstallerItems(*files, items, *uninstaller, product.settings, product.settingsName, product.warnings);
    if (options.uninstaller && known) {
      WarnOfOtherArchitecture(*files, *options.uninstaller, "uninstaller", *known, product.warnings);
    }
  }
  const std::u16string stubPath = FindStub(*files, options.stub, architecture);
  if (options.stub && known) WarnOfOtherArchitecture(*files, stubPath, "stub", *known, product.warnings);
  const std::string stubName = U8(stubPath);
  FileSource stub(files->OpenForReading(stubPath), stubName);
  pe::PeImage stubImage;
  try {
    stubImage = pe::PeImage::Parse(stub);
    pe::ReadResources(stubImage, stub);
  } catch (const pe::PeError& e) {
    throw ToolError(stubName + ": is not an installer stub this tool can write into: " + e.what());
  }
  // Writing the resources breaks any signature, so the stamper leaves the
  // certificate out; a publisher who signed the stub should know.
  if (stubImage.Directory(pe::kCertificateTable).size != 0 && !options.signCommand) {
    product.warnings.push_back(stubName + ": the stub is signed; its certificate is dropped, since the installer's "
                               "bytes differ from it: sign the installer after making it");
  }
  for (const std::string& warning : product.warnings) PrintErr("stpack: warning: " + warning + "\n");

  const std::u16string packagePath = output + u".package.partial";
  // A signing tool may tell a program by its name: what it signs ends in .exe.
  const std::u16string partial = output + (options.signCommand ? u".partial.exe" : u".partial");
  const PartialFileGuard packageGuard(packagePath), partialGuard(partial);
  try {
    if (options.signCommand && uninstaller) {
      SourceItem& program = items[items.size() - 2];
      program.data = SignedUninstaller(*files, *options.signCommand, *program.data, output);
    }
    // The package, and its digest as it goes out.
    std::unique_ptr<TSuiteHash> sha256 = CreateHashByIndex(kSha256Index);
    sha256->Init();
    const PackageStats stats = WritePackageFile(*files, items, packagePath, options.package,
                                                [&](const void* data, size_t count) { sha256->Update(data, count); });
    Sha256Digest packageDigest;
    sha256->Final(packageDigest.data());

    // The installer's file name, for its version block.
    const std::u16string outputName = output.substr(output.find_last_of(u"/\\") + 1);
    const pe::StampResult result =
        StampInstaller(*files, product, stubImage, stub, packagePath, packageDigest, outputName, partial);
    if (options.signCommand) {
      SignProgram(*files, *options.signCommand, partial, "the installer " + Quoted(output));
      CheckSignedInstaller(partial);
    }
    files->MoveReplacing(partial, output);
    files->RemoveFile(packagePath);
    const int64_t size = options.signCommand ? files->OpenForReading(output)->Size() : int64_t(result.fileSize);
    PrintOut(U8(output) + ": " + std::to_string(size) + " bytes" + (options.signCommand ? ", signed" : "") +
             ", installer of " +
             U8(product.settings.Setting(kSettingProductNameEn)) + " " +
             U8(product.settings.Setting(kSettingProductVersion)) + ": " + PackageSummary(stats, options.package) +
             "\n");
  } catch (const pe::PeError& e) {
    files->RemoveFile(partial);
    files->RemoveFile(packagePath);
    throw ToolError(U8(output) + ": cannot write the installer: " + e.what());
  } catch (...) {
    files->RemoveFile(partial);
    files->RemoveFile(packagePath);
    throw;
  }
}

}  // namespace vo::stpack
