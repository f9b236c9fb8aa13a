/*
 * Checks a product's settings, payload and licence texts before an installer is built.
 * CheckProductSettings throws a ToolError at the first hard fault and appends warnings for what
 * would work but is probably unintended. It also edits the file, copying one display name into the
 * other when only one is set, so it runs before anything reads those names.
 * CheckPayloadAgainstSettings looks for the program ExeName names and returns where it sits among
 * the members. CheckLicenseText stands alone on a file's raw bytes. Messages name settings through
 * the shared key table, by name and number.
 */
#include "tools/stpack/ProductChecks.h"

#include "settings/Language.h"
#include "settings/ProductSettings.h"
#include "text/DecimalNumber.h"
#include "text/Unicode.h"
#include "tools/stpack/Commands.h"

namespace vo::stpack {
namespace {

// The installer reads each string-table entry into 1024 characters.
constexpr size_t kLongestSetting = 1023;

std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }

// A linear search of the key table. An id not in it yields one static key named "?", so messages
// still form.
const ProductSettingKey& KeyOf(int id) {
  for (const ProductSettingKey& key : ProductSettingKeys()) {
    if (key.id == id) return key;
  }
  static const ProductSettingKey unknown{0, 0, "?", ""};
  return unknown;
}

// "ExeName (1010)".
std::string Named(int id) { return std::string(KeyOf(id).name) + " (" + std::to_string(id) + ")"; }

// True for any character below 0x20, tab and line breaks included, and for DEL (0x7F). Characters
// above 0x7F are not tested.
bool HasControl(const std::u16string& text) {
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Folds only A to Z and leaves every other character as is, so comparisons here ignore case for
// ASCII letters only.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Strings of different lengths are never equal; otherwise the comparison goes character by
// character, so "Tool.EXE" equals "tool.exe".
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Runs in a fixed order. First it checks every value's length and control characters. Then come
// Freeware, the downgrade rule, the scope, ExeName and the display names (filling a missing one),
// then warnings, the company folder, home pages and licence files. A hard fault throws at once, so
// later checks are not reached; warnings added before the throw stay in `warnings`.
void CheckProductSettings(ProductSettingsFile& file, const std::string& fileName, std::vector<std::string>& warnings) {
  auto where = [&](int id) { return file.Place(fileName, id) + ": " + Named(id) + " "; };

  for (const auto& [id, value] : file.settings) {
    // A value of 1024 characters or more is refused; 1023 passes.
    if (value.size() > kLongestSetting) {
      throw ToolError(where(id) + "has " + std::to_string(value.size()) +
                      " characters; the installer reads at most 1023: shorten it");
    }
    if (HasControl(value)) throw ToolError(where(id) + "holds a control character: remove it");
  }

  // The freeware wording: the installer refuses to start without a value it
  // can read, and reads a number with the user's own decimal separator, so
  // the value must read the same with "." and with ",".
  const std::u16string freeware = file.Setting(kSettingIsFreeware);
  if (freeware.empty()) {
    throw ToolError(where(kSettingIsFreeware) + "is not set; the installer would refuse to start: add "
                    "'Freeware = -1' for the freeware wording of the licence agreement or 'Freeware = 0' for shareware");
  }
  // The decimal separator is process-wide state of the number reader. The value is read once with
  // '.' and once with ',', and the separator is set to 0 afterwards. The value passes only if both
  // reads succeed and give the same boolean.
  bool asPoint = false, asComma = false;
  SetDecimalSeparator(u'.');
  const bool readsWithPoint = TryTextToBoolean(freeware, asPoint);
  SetDecimalSeparator(u',');
  const bool readsWithComma = TryTextToBoolean(freeware, asComma);
  SetDecimalSeparator(0);
  if (!readsWithPoint || !readsWithComma || asPoint != asComma) {
    throw ToolError(where(kSettingIsFreeware) + "'" + U8(freeware) + "' is not a value the installer reads the same on "
                    "every machine: write -1 (freeware) or 0 (shareware), or True or False");
  }

  try {
    // The parsed rule is discarded; the call is made only to see whether this text throws.
    DowngradePolicyFromSetting(file.Setting(kSettingDowngrade));
  } catch (const EProductSettingError&) {
    throw ToolError(where(kSettingDowngrade) + "'" + U8(file.Setting(kSettingDowngrade)) +
                    "' is not a downgrade rule: write ask (the default), allow or refuse");
  }
  try {
    // Likewise, the result is discarded; the call only tests whether the scope text is refused.
    PerUserFromSetting(file.Setting(kSettingScope));
  } catch (const EProductSettingError&) {
    throw ToolError(where(kSettingScope) + "'" + U8(file.Setting(kSettingScope)) +
                    "' is not a scope: write machine (the default, for every user) or user (for the user who runs "
                    "the installer, without administrator rights)");
  }

  // The program: launched at Finish, the target of the shortcuts, the last
  // part of the default folder.
  const std::u16string exeName = file.Setting(kSettingExeBaseName);
  if (exeName.empty()) {
    throw ToolError(where(kSettingExeBaseName) + "is not set: add 'ExeName = <the product's main program without .exe>'");
  }
  if (const char* fault = PlainNameFault(exeName)) {
    throw ToolError(where(kSettingExeBaseName) + "'" + U8(exeName) + "' " + fault + ": give the program's file name without .exe");
  }
  // The length test keeps ".exe" alone (4 characters) out of this check. "Tool.EXE" is caught
  // regardless of case, and the message suggests 'ExeName = Tool'.
  if (exeName.size() > 4 && SameIgnoringCase(exeName.substr(exeName.size() - 4), u".exe")) {
    throw ToolError(where(kSettingExeBaseName) + "'" + U8(exeName) + "' ends in .exe, which the installer adds itself: "
                    "write 'ExeName = " + U8(exeName.substr(0, exeName.size() - 4)) + "'");
  }

  // The display names: window titles, shortcut files and the uninstall key.
  // A product may give one; the other language then shows the same name.
  const int names[] = {kSettingProductNameEn, kSettingProductNameZh};
  // With i = 0 the English name is checked against the Chinese one, and with i = 1 the reverse. If
  // both are empty it throws. If one is empty it warns and copies the other into file.settings, so
  // later checks and later readers see two names. Example: with only ProductNameZh set,
  // ProductNameEn gets the same text.
  for (int i = 0; i < 2; ++i) {
    const int id = names[i], other = names[1 - i];
    if (file.Setting(id).empty()) {
      if (file.Setting(other).empty()) {
        throw ToolError(fileName + ": no display name is set: add 'ProductNameEn = <name>' (and 'ProductNameZh = <name>' "
                        "for the Chinese wizard)");
      }
      warnings.push_back(fileName + ": " + Named(id) + " is not set; the " +
                         (id == kSettingProductNameZh ? "Chinese" : "English") + " wizard shows '" +
                         U8(file.Setting(other)) + "' (" + Named(other) + ")");
      file.settings[id] = file.Setting(other);
    }
  }
  for (int id : names) {
    const std::u16string name = file.Setting(id);
    if (const char* fault = PlainNameFault(name)) {
      throw ToolError(where(id) + "'" + U8(name) + "' " + fault +
                      "; the shortcuts and the uninstall entry are named after it: choose another name");
    }
    // Only the last dot counts: "My.App" gives a shortcut named "My.lnk".
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) {
      warnings.push_back(where(id) + "'" + U8(name) + "' holds a dot: its shortcut is named '" + U8(name.substr(0, dot)) +
                         ".lnk', so a later installer does not find it to propose the same folder again");
    }
  }

  // One missing value is enough for the warning.
  if (file.Setting(kSettingRunningWindowClass).empty() || file.Setting(kSettingRunningWindowTitle).empty()) {
    warnings.push_back(fileName + ": WindowClass (1001) and WindowTitle (1002) are not both set; the installer and the "
                       "uninstaller cannot tell whether the product is running");
  }
  if (file.Setting(kSettingProductVersion).empty()) {
    warnings.push_back(fileName + ": Version (1011) is not set; the wizard's texts show no version");
  }
  // Left unset, these are Corvenna's: a product of another publisher would
  // install under Corvenna's company folder and name Corvenna in the list of
  // installed programs. Corvenna's own products ("Corvenna ...") may.
  if (file.Setting(kSettingProductNameEn).rfind(u"Corvenna ", 0) != 0) {
    // `unset` gathers every empty one of the five, comma-separated, for the message. `firstUnset`
    // keeps the bare key name of the first one for the --set example. Example: with the publishers
    // set but both home pages empty, it lists HomePageEn and HomePageZh, and the hint reads --set
    // HomePageEn=VALUE.
    std::string unset, firstUnset;
    for (int id : {kSettingCompanyFolder, kSettingPublisherEn, kSettingPublisherZh, kSettingHomePageEn,
                   kSettingHomePageZh}) {
      if (!file.Setting(id).empty()) continue;
      if (unset.empty()) firstUnset = KeyOf(id).name;
      unset += (unset.empty() ? "" : ", ") + Named(id);
    }
    if (!unset.empty()) {
      // The fix names what is missing: a product with its publisher set but no
      // home page is not told to set its publisher.
      warnings.push_back(fileName + ": " + unset + " not set, so the installer takes Corvenna's: set your own in "
                         "product.ini or with --set " + firstUnset + "=VALUE (`stpack init FOLDER --publisher NAME " +
                         "--home-page URL` writes all five in a new product folder)");
    }
  }

  // Splits on backslashes only; each part must pass PlainNameFault and none may be "..". Because
  // of `start <= size`, the loop also visits the empty part after a trailing backslash, and a '/'
  // stays inside a part. A\B passes as two parts. The value kNoCompanyFolder skips the walk.
  const std::u16string company = file.Setting(kSettingCompanyFolder);
  if (!company.empty() && company != kNoCompanyFolder) {
    size_t start = 0;
    while (start <= company.size()) {
      size_t end = company.find(u'\\', start);
      if (end == std::u16string::npos) end = company.size();
      const std::u16string part = company.substr(start, end - start);
      const char* fault = part == u".." ? "names the parent folder" : PlainNameFault(part);
      if (fault) {
        throw ToolError(where(kSettingCompanyFolder) + "'" + U8(company) + "' has a folder '" + U8(part) + "' that " + fault +
                        ": give one folder name (or A\\B) under Program Files, or '.' for none");
      }
      start = end + 1;
    }
  }
  for (int id : {kSettingHomePageEn, kSettingHomePageZh}) {
    const std::u16string page = file.Setting(id);
    if (!page.empty() && page.compare(0, 7, u"http://") != 0 && page.compare(0, 8, u"https://") != 0) {
      warnings.push_back(where(id) + "'" + U8(page) + "' does not start with http:// or https://");
    }
  }
  // The built-in agreement is Corvenna's own; another product shows it only
  // when its publisher says so, knowing what it grants.
  if (file.licenseFiles.empty() && file.Setting(kSettingProductNameEn).rfind(u"Corvenna ", 0) != 0) {
    const bool freeware = SettingToBoolean(file.Setting(kSettingIsFreeware));
    warnings.push_back(fileName + ": neither LicenseEn nor LicenseZh is set, so the wizard shows the built-in " +
                       (freeware ? "freeware" : "shareware") +
                       " licence agreement (its English and Chinese wordings grant different rights): write your "
                       "own agreement into license-en.txt and license-zh.txt and name them with 'LicenseEn = "
                       "license-en.txt' and 'LicenseZh = license-zh.txt' (`stpack init` starts both files)");
  }
  // Exactly one licence file: the key present in licenseFiles says which language has its own
  // text, and the other language gets the built-in agreement.
  if (file.licenseFiles.size() == 1) {
    const bool english = file.licenseFiles.count(kUiEnglish) != 0;
    warnings.push_back(fileName + ": only " + (english ? "LicenseEn" : "LicenseZh") + " is set; the " +
                       (english ? "Chinese" : "English") + " wizard shows the built-in licence agreement");
  }
}

// A member is in the install folder itself when useInstallDir is set or it has no target folder.
// Returns the index of the first such member named ExeName + ".exe", ignoring ASCII case (ExeName
// Tool matches tool.EXE). Otherwise it throws, listing the .exe names it saw there.
size_t CheckPayloadAgainstSettings(const ProductSettingsFile& file, const std::string& fileName,
                                   const std::vector<ManifestEntry>& members, const std::string& payloadName) {
  if (members.empty()) {
    throw ToolError(payloadName + ": the payload holds no file: put the product's files there");
  }
  const std::u16string program = file.Setting(kSettingExeBaseName) + u".exe";
  std::string programs;
  for (size_t i = 0; i < members.size(); ++i) {
    const ManifestEntry& member = members[i];
    const bool inInstallFolder = member.useInstallDir || member.targetFolder.empty();
    if (!inInstallFolder) continue;
    if (SameIgnoringCase(member.fileName, program)) return i;
    const std::u16string& name = member.fileName;
    if (name.size() > 4 && SameIgnoringCase(name.substr(name.size() - 4), u".exe")) {
      programs += (programs.empty() ? "" : ", ") + U8(name);
    }
  }
  throw ToolError(file.Place(fileName, kSettingExeBaseName) + ": ExeName (1010) names " + U8(program) +
                  ", but the payload installs no such program into the install folder itself (" +
                  (programs.empty() ? std::string("it holds no program there") : "programs there: " + programs) +
                  "): the wizard would fail to launch it and the shortcuts would point at nothing");
}

std::string CheckLicenseText(const std::string& bytes, const std::string& fileName) {
  // A leading UTF-8 byte-order mark (EF BB BF) is dropped before the checks, so the returned text
  // never starts with one.
  std::string text = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
  size_t bad = 0;
  if (!Utf8ToUtf16(text, &bad)) {
    throw ToolError(fileName + ": byte " + std::to_string(bad) + " is not UTF-8: save the licence text as UTF-8");
  }
  // Text made only of spaces, tabs and line breaks counts as empty, as does an empty file.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    throw ToolError(fileName + ": the licence text is empty: write the agreement, or drop the setting to use the "
                    "built-in wording");
  }
  return text;
}

}  // namespace vo::stpack
