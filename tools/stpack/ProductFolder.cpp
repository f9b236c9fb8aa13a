/*
 * Turns a product folder on disk into what an installer build needs, and writes the starter files
 * `init` puts into a new one. ReadProductFolder reads product.ini, applies --set overrides, then
 * runs the settings checks if asked, so overrides are checked like file values. It then picks the
 * payload, loads pictures with defaults, shares a lone banner between languages, and reads licence
 * texts, keeping them inside the folder unless allowed otherwise. Warnings gather in the returned
 * ProductFolder; faults become ToolError. ProductSettingsTemplate and StarterLicenseText give the
 * text of a new product.ini and its licence files.
 */
#include "tools/stpack/ProductFolder.h"

#include <memory>
#include <optional>
#include <utility>

#include "package/PackageError.h"
#include "settings/Language.h"
#include "settings/ProductSettings.h"
#include "text/Unicode.h"
#include "tools/stpack/Commands.h"
#include "tools/stpack/DefaultResources.h"
#include "tools/stpack/PictureChecks.h"
#include "tools/stpack/ProductChecks.h"
#include "tools/stpack/ShellQuote.h"
#include "wizard/WizardTexts.h"

namespace vo::stpack {
namespace {

// A few dozen short settings; anything near this size is some other file.
constexpr int64_t kLargestFile = 1 << 20;
// Pictures and licence texts are small; a larger file is some other file.
constexpr int64_t kLargestPicture = 16 << 20;
constexpr int64_t kLargestLicense = 1 << 20;

bool EndsWithSeparator(const std::u16string& path) {
  return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

// Checks the size the file reports before allocating, so an oversized file fails unread. The
// string is then cut to the bytes Read actually returned. File-system errors become a ToolError
// naming the file and `what`.
std::string ReadSmallFile(PackageFileSystem& files, const std::u16string& path, int64_t largest, const char* what) {
  const std::string name = Utf16ToUtf8(path);
  try {
    std::unique_ptr<PackageInputFile> input = files.OpenForReading(path);
    const int64_t size = input->Size();
    if (size > largest) {
      throw ToolError(name + ": " + std::to_string(size) + " bytes is too large for " + what);
    }
    std::string bytes(size_t(size), '\0');
    bytes.resize(input->Read(bytes.data(), bytes.size()));
    return bytes;
  } catch (const EPackageError& e) {
    throw ToolError(name + ": cannot read " + what + ": " + e.what());
  }
}

// Why the file a setting names as `written` lies outside the product folder
// (folder, ending in a separator), or empty when it lies inside: an absolute
// path, a ".." part, or a link on the way or at the file.
std::string OutsideTheFolder(PackageFileSystem& files, const std::u16string& folder, const std::u16string& written,
                             bool absolute) {
  // An absolute path is refused at once, without touching the disk. Otherwise the path is walked
  // part by part on '\' or '/', skipping empty and "." parts. Any ".." fails, even one that would
  // lead back inside. IsLink checks each step, folders on the way as well as the file. Example:
  // "texts/../a.txt" fails at ".."; "./texts/a.txt" checks folder/texts, then folder/texts/a.txt.
  if (absolute) return "an absolute path";
  std::u16string path = folder;
  size_t start = 0;
  while (start <= written.size()) {
    size_t end = written.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = written.size();
    const std::u16string part = written.substr(start, end - start);
    if (part == u"..") return "a path that leaves the product folder";
    if (!part.empty() && part != u".") {
      path += part;
      if (files.IsLink(path)) return "reached through the link " + Utf16ToUtf8(path);
      path += u'/';
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

ProductFolder ReadProductFolder(PackageFileSystem& files, const std::u16string& folder,
                                const ProductFolderOptions& options) {
  ProductFolder product;
  product.name = Utf16ToUtf8(folder);
  // A trailing '/' is added unless a separator of either kind is already there, so every path
  // below is folder + name.
  product.folder = EndsWithSeparator(folder) ? folder : folder + u'/';
  if (!files.FolderExists(product.folder)) {
    throw ToolError(product.name + ": no such folder (make one with `stpack init " + QuoteForShell(product.name) + "`)");
  }
  const std::u16string ini = product.folder + u"product.ini";
  product.settingsName = Utf16ToUtf8(ini);
  if (!files.FileExists(ini)) {
    throw ToolError(product.settingsName + ": not found; a product folder holds its settings in product.ini "
                    "(`stpack init " + QuoteForShell(product.name) + "` writes one to start from)");
  }
  // Overrides are applied in the order given, after the file is read and before the checks.
  product.settings = ReadProductSettingsFile(files, ini);
  try {
    for (const std::string& assignment : options.settingOverrides) ApplySettingOverride(product.settings, assignment);
  } catch (const EProductSettingError& e) {
    throw ToolError(Utf16ToUtf8(e.Message()));
  }
  // The checks may also fill in a missing display name, so they run before the caller sees
  // product.settings.
  if (options.checkSettings) CheckProductSettings(product.settings, product.settingsName, product.warnings);

  const std::u16string tree = product.folder + u"payload";
  const std::u16string manifest = product.folder + u"payload.manifest";
  const bool hasTree = files.FolderExists(tree + u'/');
  const bool hasManifest = files.FileExists(manifest);
  // Exactly one of the two must exist; both or neither is refused. `payload` then holds the
  // folder, without a trailing separator, or the manifest file.
  if (hasTree && hasManifest) {
    throw ToolError(product.name + ": holds both payload/ and payload.manifest: keep the folder of files or the "
                    "manifest, not both");
  }
  if (!hasTree && !hasManifest) {
    throw ToolError(product.name + ": has no payload: put the product's files into " + Utf16ToUtf8(tree) +
                    "/ (or list them in payload.manifest)");
  }
  product.payload = hasTree ? tree : manifest;

  // Pictures: the product's own, checked as the installer will read them,
  // or the defaults. A banner given for one language only serves both.
  auto picture = [&](const char16_t* fileName) -> std::optional<std::string> {
    const std::u16string path = product.folder + fileName;
    if (!files.FileExists(path)) return std::nullopt;
    return ReadSmallFile(files, path, kLargestPicture, "a picture");
  };
  auto pictureName = [&](const char16_t* fileName) { return Utf16ToUtf8(product.folder + fileName); };
  std::optional<std::string> chinese = picture(u"ImageLeft0.jpg");
  std::optional<std::string> english = picture(u"ImageLeft2.jpg");
  // Only the product's own banners are checked, each once, before one is copied into the other's
  // place.
  for (auto [bytes, fileName] : {std::pair{&chinese, u"ImageLeft0.jpg"}, std::pair{&english, u"ImageLeft2.jpg"}}) {
    if (!*bytes) continue;
    for (std::string& warning : CheckBanner(**bytes, pictureName(fileName))) product.warnings.push_back(warning);
  }
  // A single banner serves both languages, with a warning. With neither, each language gets its
  // default below.
  if (chinese && !english) {
    product.warnings.push_back(pictureName(u"ImageLeft2.jpg") + ": not found; the English wizard shows ImageLeft0.jpg too");
    english = chinese;
  } else if (english && !chinese) {
    product.warnings.push_back(pictureName(u"ImageLeft0.jpg") + ": not found; the Chinese wizard shows ImageLeft2.jpg too");
    chinese = english;
  }
  product.bannerChinese = chinese ? *chinese : std::string(defaults::kBannerChinese);
  product.bannerEnglish = english ? *english : std::string(defaults::kBannerEnglish);
  const std::optional<std::string> header = picture(u"ImageIcon.bmp");
  // The header picture is passed with the name its messages use: the file's path, or a phrase for
  // the default.
  product.headerPicture = HeaderBitmapResource(header ? *header : std::string(defaults::kHeaderPicture),
                                               header ? pictureName(u"ImageIcon.bmp") : "the default ImageIcon.bmp");
  const std::optional<std::string> icon = picture(u"AppIcon.ico");
  if (icon) {
    for (std::string& warning : CheckIcon(*icon, pictureName(u"AppIcon.ico"))) product.warnings.push_back(warning);
  }
  product.appIcon = icon ? *icon : std::string(defaults::kAppIcon);

  for (const auto& [language, written] : product.settings.licenseFiles) {
    const std::string key = language == kUiChinese ? "LicenseZh" : "LicenseEn";
    // `place` is the settings file and the line of the key, taken from product.settings.lines.
    const std::string place = product.settingsName + ":" + std::to_string(product.settings.lines.at(key)) + ": ";
    if (written.empty()) throw ToolError(place + key + " names no file: give the licence text's file name or drop the line");
    std::u16string path = written;
    // Absolute means a leading '/' or '\', or a drive letter and colon as in C:\x.txt. A relative
    // path is taken from the product folder.
    const bool absolute = !path.empty() && (path[0] == u'/' || path[0] == u'\\' || (path.size() > 1 && path[1] == u':'));
    if (!absolute) path = product.folder + path;
    if (!options.filesOutside) {
      // A product folder may come from elsewhere: what it names stays in it
      // unless the publisher says otherwise.
      const std::string outside = OutsideTheFolder(files, product.folder, written, absolute);
      if (!outside.empty()) {
        throw ToolError(place + key + " names " + Utf16ToUtf8(written) + ", " + outside +
                        ": copy the file into the product folder, or pass --files-outside to allow it");
      }
    }
    // Existence is checked even with --files-outside. The message shows both the written path and
    // the path looked up.
    if (!files.FileExists(path)) {
      throw ToolError(place + key + " names " + Utf16ToUtf8(written) + ", which does not exist (looked for " +
                      Utf16ToUtf8(path) + ")");
    }
    // Stored under the same language key as in licenseFiles, as UTF-8 without a byte-order mark.
    product.licenses[language] =
        CheckLicenseText(ReadSmallFile(files, path, kLargestLicense, "a licence text"), Utf16ToUtf8(path));
  }
  return product;
}

namespace {

// One folder name Windows can create: no separator or reserved character,
// no trailing dot or space.
bool UsableAsFolderName(const std::string& name) {
  // Example: "Some Soft" passes; "Some Inc." fails for its final dot, and "A/B" for its slash.
  return !name.empty() && name.find_first_of("\\/:*?\"<>|") == std::string::npos && name.back() != '.' &&
         name.back() != ' ';
}

// The publisher's lines: set when the publisher was given, comments with
// Corvenna's values otherwise.
std::string PublisherLines(const std::string& publisher, const std::string& homePage) {
  // There are three cases. With no publisher, every line is a comment carrying the default values.
  // With a publisher, CompanyFolder is set only if the publisher works as one folder name
  // (otherwise a commented hint), and the publisher fills both languages. A given home page fills
  // both home-page lines; otherwise they stay commented.
  if (publisher.empty()) {
    return "# CompanyFolder = Corvenna Soft\n"
           "# PublisherEn = Corvenna Software\n"
           "# PublisherZh = \xE6\x9F\xAF\xE9\x9B\xAF\xE7\xBA\xB3\xE8\xBD\xAF\xE4\xBB\xB6\xE5\xB7\xA5\xE4\xBD\x9C\xE5\xAE\xA4\n"
           "# HomePageEn = http://www.corvenna.com/\n"
           "# HomePageZh = http://www.corvenna.com/cn/\n";
  }
  std::string lines = UsableAsFolderName(publisher) ? "CompanyFolder = " + publisher + "\n"
                                                    : "# CompanyFolder = (a folder name for " + publisher + ")\n";
  lines += "PublisherEn = " + publisher + "\nPublisherZh = " + publisher + "\n";
  if (homePage.empty()) return lines + "# HomePageEn = https://...\n# HomePageZh = https://...\n";
  return lines + "HomePageEn = " + homePage + "\nHomePageZh = " + homePage + "\n";
}

}  // namespace

std::string ProductSettingsTemplate(const std::string& name, const std::string& publisher,
                                    const std::string& homePage) {
  return "# Product settings for `stpack make`. One \"<setting> = <value>\" a line; a\n"
         "# setting may also be written by its number (1004 = ...). Lines starting with #\n"
         "# or ; are comments. Save this file as UTF-8.\n"
         "\n"
         "# The product's main program without \".exe\": payload/" + name + ".exe must exist.\n"
         "# The wizard can launch it at the end; the shortcuts point at it; it is\n"
         "# also the name of the folder the product is installed into.\n"
         "ExeName = " + name + "\n"
         "Version = 1.0\n"
         "\n"
         "# Display names: window titles, shortcuts, the list of installed programs.\n"
         "ProductNameEn = " + name + "\n"
         "ProductNameZh = " + name + "\n"
         "\n"
         "# The built-in licence agreement in its freeware (-1) or shareware (0)\n"
         "# wording, shown where no licence file below is set.\n"
         "Freeware = -1\n"
         "\n"
         "# How the installer and the uninstaller see that the product is running: the\n"
         "# class and the title (and a second title, e.g. the Chinese one) of its main\n"
         "# window. Without them they cannot tell.\n"
         "WindowClass =\n"
         "WindowTitle = " + name + "\n"
         "WindowTitleAlt =\n"
         "\n"
         "# Shown on the destination page; empty: the installed size of the payload.\n"
         "RequiredSpace =\n"
         "\n"
         "# Optional. The folder under Program Files (\".\" for none), the publisher and\n"
         "# home page in the list of installed programs.\n"
         + PublisherLines(publisher, homePage) +
         "\n"
         "# The licence agreement of the wizard's second page, UTF-8 files in this\n"
         "# folder. init starts them with the built-in freeware wording: write your\n"
         "# own, or drop both lines to show the built-in agreement Freeware chooses.\n"
         "LicenseEn = license-en.txt\n"
         "LicenseZh = license-zh.txt\n"
         "\n"
         "# Pictures (optional, stpack has defaults): ImageLeft0.jpg and ImageLeft2.jpg\n"
         "# (160 x 308 JPEG banners of the Chinese and English wizard), ImageIcon.bmp\n"
         "# (32 x 32, 24 bits; its bottom-left colour shows transparent), AppIcon.ico\n"
         "# (with a 32 x 32 image).\n";
}

// Each licence line for the language, product name and publisher is converted back to UTF-8 and
// ended with "\n". A name or publisher that is not valid UTF-8 is passed as empty.
std::string StarterLicenseText(int uiLanguage, const std::string& name, const std::string& publisher) {
  std::string text;
  for (const std::u16string& line :
       LicenseAgreementLines(uiLanguage, Utf8ToUtf16(name).value_or(u""), true, Utf8ToUtf16(publisher).value_or(u""))) {
    text += Utf16ToUtf8(line) + "\n";
  }
  return text;
}

// Checks existence first for a plainer message, then refuses a file over 1 MiB before reading it,
// then parses. Read and parse errors both surface as ToolError.
ProductSettingsFile ReadProductSettingsFile(PackageFileSystem& files, const std::u16string& path) {
  const std::string name = Utf16ToUtf8(path);
  if (!files.FileExists(path)) throw ToolError(name + ": product settings file not found");
  std::string bytes;
  try {
    std::unique_ptr<PackageInputFile> input = files.OpenForReading(path);
    const int64_t size = input->Size();
    if (size > kLargestFile) {
      throw ToolError(name + ": " + std::to_string(size) + " bytes is too large for a product settings file");
    }
    bytes.resize(size_t(size));
    bytes.resize(input->Read(bytes.data(), bytes.size()));
  } catch (const EPackageError& e) {
    throw ToolError(name + ": cannot read the product settings: " + e.what());
  }
  try {
    return ParseProductSettingsFile(bytes, name);
  } catch (const EProductSettingError& e) {
    throw ToolError(e.what());
  }
}

}  // namespace vo::stpack
