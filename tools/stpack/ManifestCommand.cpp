// stpack manifest: the Windows package manager's manifests (schema 1.10.0)
// for an installer this tool made, from the installer alone: its settings
// (string table), its architecture (PE header), its SHA-256, and the command
// line and exit codes every installer of this tool has.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "crypt/Sha256.h"
#include "package/PackageError.h"
#include "package/PackageFileSystem.h"
#include "pe/PeImage.h"
#include "pe/PeResources.h"
#include "settings/Language.h"
#include "settings/ProductSettings.h"
#include "text/Unicode.h"
#include "tools/stpack/Commands.h"
#include "tools/stpack/Console.h"
#include "tools/stpack/InstallerPackage.h"

namespace vo::stpack {
namespace {

constexpr uint16_t kLanguageChinesePrc = 2052;  // the language the tool stamps the settings in
// Written, quoted, as the ManifestVersion of each of the three or four manifests through `tail`.
constexpr char kSchemaVersion[] = "1.10.0";

// A YAML scalar in double quotes: safe for any text (Chinese, ":", "#",
// leading spaces), with the escapes YAML defines.
std::string YamlQuoted(const std::string& text) {
  // Escapes only the double quote and the backslash with a backslash, and turns each byte below
  // 0x20 into \xNN with two upper-case hex digits. Every other byte is copied as is, including
  // each byte of a UTF-8 sequence, so multi-byte text stays intact. Example: the text a"b followed
  // by a tab becomes "a\"b\x09".
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Gives two upper-case hex digits per byte, high nibble first. The bytes 0x0A 0xFF give "0AFF", so
// the 32-byte digest gives 64 characters.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// What the manifests need of the installer.
struct InstallerFacts {
  std::string sha256;        // upper-case hex of the whole file
  std::string architecture;  // "x86" or "x64"
  bool perUser = false;      // setting 1019 "user": installs for one user, without elevation
  // These are read from the string table in kLanguageChinesePrc. ReadInstallerFacts fills empty
  // names, publishers and home pages with the fallbacks below before returning.
  std::u16string nameEn, nameZh, version, publisherEn, publisherZh, homePageEn, homePageZh;
};

// Hashes the whole file first, then parses the same file as a PE image for its machine and string
// table. Failures to open or parse become a ToolError naming the file. A result is returned only
// with a product name in both languages and a version; otherwise the function throws.
InstallerFacts ReadInstallerFacts(PackageFileSystem& files, const std::u16string& path) {
  const std::string name = Utf16ToUtf8(path);
  std::unique_ptr<PackageInputFile> file;
  try {
    file = files.OpenForReading(path);
  } catch (const EPackageError& e) {
    throw ToolError(name + ": " + e.what());
  }
  InstallerFacts facts;
  TSHA256 hash;
  hash.Init();
  std::vector<uint8_t> buffer(1 << 16);
  // Reads in 64 KiB pieces until Read returns 0. Only the `got` bytes actually read are fed to the
  // hash, so a short last piece is hashed exactly.
  for (size_t got; (got = file->Read(buffer.data(), buffer.size())) > 0;) hash.Update(buffer.data(), got);
  uint8_t digest[32];
  hash.Final(digest);
  facts.sha256 = Hex(digest, sizeof digest);

  InputSource source(*file);
  try {
    const pe::PeImage image = pe::PeImage::Parse(source);
    // Any machine value other than 0x8664 is reported as "x86".
    facts.architecture = pe::ReadMachine(source) == 0x8664 ? "x64" : "x86";
    const std::vector<pe::ResourceEntry> resources = pe::ReadResources(image, source);
    // A PE file without this resource is refused before any setting is read, so another program is
    // not described as an installer.
    if (!pe::FindResourceEntry(resources, u"StpFile", u"SetupPackage")) {
      throw ToolError(name + ": is no installer of this tool (it carries no setup package)");
    }
    // Looks each setting up by its id among the string table's kLanguageChinesePrc entries. An
    // absent string reads as empty, which the fallbacks below then treat as unset.
    auto setting = [&](int id) {
      return pe::ReadStringResource(resources, source, uint16_t(id), kLanguageChinesePrc).value_or(u"");
    };
    facts.nameEn = setting(kSettingProductNameEn);
    facts.nameZh = setting(kSettingProductNameZh);
    facts.version = setting(kSettingProductVersion);
    facts.publisherEn = setting(kSettingPublisherEn);
    facts.publisherZh = setting(kSettingPublisherZh);
    facts.homePageEn = setting(kSettingHomePageEn);
    facts.homePageZh = setting(kSettingHomePageZh);
    // Scope is the only setting refused here; the others are taken as plain text.
    try {
      facts.perUser = PerUserFromSetting(setting(kSettingScope));
    } catch (const EProductSettingError&) {
      throw ToolError(name + ": its scope (setting 1019) is one the installer refuses");
    }
  } catch (const pe::PeError& e) {
    throw ToolError(name + ": is no installer this tool can read: " + e.what());
  }
  // The installer's own fallbacks: a name in one language stands for both,
  // and Corvenna's publisher and home page where the product set none.
  if (facts.nameEn.empty()) facts.nameEn = facts.nameZh;
  if (facts.nameZh.empty()) facts.nameZh = facts.nameEn;
  if (facts.publisherEn.empty()) facts.publisherEn = DefaultPublisher(kUiEnglish);
  if (facts.publisherZh.empty()) facts.publisherZh = DefaultPublisher(kUiChinese);
  if (facts.homePageEn.empty()) facts.homePageEn = DefaultHomePage(kUiEnglish);
  if (facts.homePageZh.empty()) facts.homePageZh = DefaultHomePage(kUiChinese);
  // After the fallbacks, this fires only when both names were empty.
  if (facts.nameEn.empty()) throw ToolError(name + ": the installer names no product (settings 1004 and 1005)");
  if (facts.version.empty()) throw ToolError(name + ": the installer names no version (setting 1011)");
  return facts;
}

// Writes the whole text in one call, then prints the path, so the user sees each manifest as it is
// made.
void WriteText(PackageFileSystem& files, const std::u16string& path, const std::string& text) {
  std::unique_ptr<PackageOutputFile> out = files.CreateForWriting(path);
  out->Write(text.data(), text.size());
  PrintOut(Utf16ToUtf8(path) + "\n");
}

std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }

}  // namespace

// Checks the options first, so a bad command line fails before the installer is read or any folder
// is created. It then writes the version, en-US locale, optional zh-CN locale and installer
// manifests, each starting with the same identifier and version lines.
void WriteManifests(const ManifestOptions& options) {
  // Lengths are counted in bytes of the option string, so "MIT" (3) passes and "GP" fails.
  if (options.license.size() < 3) {
    throw ToolError("manifest needs --license NAME (at least 3 characters, such as \"Proprietary\" or \"MIT\"): the "
                     "package manager requires a licence, and the installer holds none");
  }
  if (options.description.size() < 3) {
    throw ToolError("manifest needs --description TEXT (at least 3 characters): the package manager requires a "
                     "short description, and the installer holds none");
  }
  // A URL shorter than a prefix just compares unequal, so "http:/" fails both tests and is
  // refused.
  if (options.url.compare(0, 7, "http://") != 0 && options.url.compare(0, 8, "https://") != 0) {
    throw ToolError("manifest needs --url URL, where the installer can be downloaded (http:// or https://)");
  }
  const std::string& id = options.id;
  size_t dots = 0;
  // The identifier must be non-empty, must not start or end with a dot, and must hold no empty
  // part. The loop then counts dots and rejects spaces, control bytes and any of \/:*?"<>|, since
  // the identifier also names the output files.
  bool idOk = !id.empty() && id.front() != '.' && id.back() != '.' && id.find("..") == std::string::npos;
  for (unsigned char c : id) {
    dots += c == '.';
    idOk = idOk && c > 0x20 && std::string("\\/:*?\"<>|").find(char(c)) == std::string::npos;
  }
  // 1 to 7 dots means 2 to 8 parts: "Pub.App" passes, while "App" (no dot) and "Pub..App" fail.
  if (!idOk || dots == 0 || dots > 7) {
    throw ToolError("manifest needs --id PUBLISHER.PRODUCT, parts joined by dots without spaces (such as "
                     "Corvenna.Drawvane), not " + YamlQuoted(id));
  }

  std::unique_ptr<PackageFileSystem> files = CreatePlatformFileSystem();
  const InstallerFacts facts = ReadInstallerFacts(*files, options.installer);
  // An empty folder becomes "./". A folder without a trailing slash or backslash gets '/', so the
  // folder out and the id Pub.App give out/Pub.App.yaml.
  std::u16string folder = options.outputFolder.empty() ? u"." : options.outputFolder;
  if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  files->CreateFolders(folder);
  const std::u16string base = folder + Utf8ToUtf16(id).value_or(u"manifest");

  // The first lines shared by every manifest. The version is quoted so a value such as 1.10 stays
  // text rather than a YAML number.
  const std::string head = "PackageIdentifier: " + YamlQuoted(id) + "\nPackageVersion: " + YamlQuoted(U8(facts.version)) + "\n";
  const std::string tail = "ManifestVersion: \"" + std::string(kSchemaVersion) + "\"\n";

  WriteText(*files, base + u".yaml", head + "DefaultLocale: en-US\nManifestType: version\n" + tail);

  // Builds one locale manifest. Licence and description come from the options for both languages;
  // publisher, name and home page come from the installer facts.
  auto locale = [&](const char* tag, const std::u16string& publisher, const std::u16string& name,
                    const std::u16string& homePage, const char* type) {
    return head + "PackageLocale: " + tag + "\nPublisher: " + YamlQuoted(U8(publisher)) +
           "\nPublisherUrl: " + YamlQuoted(U8(homePage)) + "\nPackageName: " + YamlQuoted(U8(name)) +
           "\nLicense: " + YamlQuoted(options.license) + "\nShortDescription: " + YamlQuoted(options.description) +
           "\nManifestType: " + type + "\n" + tail;
  };
  WriteText(*files, base + u".locale.en-US.yaml",
            locale("en-US", facts.publisherEn, facts.nameEn, facts.homePageEn, "defaultLocale"));
  // The Chinese locale is written only when the two product names differ; its type is locale,
  // under the en-US default.
  if (facts.nameZh != facts.nameEn) {
    WriteText(*files, base + u".locale.zh-CN.yaml",
              locale("zh-CN", facts.publisherZh, facts.nameZh, facts.homePageZh, "locale"));
  }

  // The uninstall entry is named after the product in the language the
  // installer runs in: either name is the product's code.
  std::string entries;
  // One uninstall entry per distinct name: when the names are equal, only the first pair is used.
  // Each entry's ProductCode repeats its display name.
  const std::pair<std::u16string, std::u16string> named[] = {{facts.nameEn, facts.publisherEn},
                                                             {facts.nameZh, facts.publisherZh}};
  for (size_t i = 0; i < (facts.nameZh == facts.nameEn ? 1 : 2); ++i) {
    const auto& [name, publisher] = named[i];
    entries += "    - DisplayName: " + YamlQuoted(U8(name)) + "\n      Publisher: " + YamlQuoted(U8(publisher)) +
               "\n      DisplayVersion: " + YamlQuoted(U8(facts.version)) + "\n      ProductCode: " + YamlQuoted(U8(name)) +
               "\n";
  }
  // Switches, install modes and return codes are fixed text. Only the scope, product code,
  // architecture, URL and hash vary. A per-user installer declares Scope: user with no elevation
  // entry; otherwise it declares Scope: machine and elevatesSelf.
  const std::string installer =
      head +
      "InstallerType: exe\n" +
      std::string(facts.perUser ? "Scope: user\n" : "Scope: machine\nElevationRequirement: elevatesSelf\n") +
      "InstallModes:\n  - interactive\n  - silent\n"
      "InstallerSwitches:\n"
      "  Silent: \"/S\"\n"
      "  SilentWithProgress: \"/S\"\n"
      "  InstallLocation: \"/D=<INSTALLPATH>\"\n"
      "  Log: " + YamlQuoted("/LOG=\"<LOGPATH>\"") + "\n"
      "ExpectedReturnCodes:\n"
      "  - InstallerReturnCode: 1\n    ReturnResponse: cancelledByUser\n"
      "  - InstallerReturnCode: 2\n    ReturnResponse: packageInUseByApplication\n"
      "  - InstallerReturnCode: 3\n    ReturnResponse: fileInUse\n"
      "  - InstallerReturnCode: 4\n    ReturnResponse: contactSupport\n"
      "  - InstallerReturnCode: 5\n    ReturnResponse: invalidParameter\n"
      "  - InstallerReturnCode: 6\n    ReturnResponse: installInProgress\n"
      "  - InstallerReturnCode: 7\n    ReturnResponse: downgrade\n"
      "UpgradeBehavior: install\n"
      "ProductCode: " + YamlQuoted(U8(facts.nameEn)) + "\n"
      "Installers:\n"
      "  - Architecture: " + facts.architecture + "\n"
      "    InstallerUrl: " + YamlQuoted(options.url) + "\n"
      "    InstallerSha256: \"" + facts.sha256 + "\"\n"
      "    AppsAndFeaturesEntries:\n" + entries +
      "ManifestType: installer\n" + tail;
  // Written last, so the other manifests already exist if this write fails.
  WriteText(*files, base + u".installer.yaml", installer);
}

}  // namespace vo::stpack
