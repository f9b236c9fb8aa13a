/*
 * Turns the raw string-table texts of the product settings into a ProductSettings value, fills in
 * defaults for the optional entries and checks the rest. ReadProductSettings pulls each entry
 * through the caller's loader and picks the language-specific entries by uiLanguage. It passes
 * each text to the matching parser below. Every parser throws EProductSettingError with a message
 * naming the setting when the text is unusable. The name checks on ExeName and the company folder
 * run only after every entry is read, so a bad Downgrade or Scope text is reported before a bad
 * name.
 */
#include "settings/ProductSettings.h"

#include "settings/Language.h"
#include "text/DecimalNumber.h"
#include "text/Unicode.h"

namespace vo {

// PlainNameFault refuses any name ending in a dot, so a real company folder can never be "." and
// the marker cannot collide with one.
const char16_t kNoCompanyFolder[] = u".";

EProductSettingError::EProductSettingError(const std::u16string& message)
    : Error(Utf16ToUtf8(message)), fMessage(message) {}

EProductSettingError::EProductSettingError(const std::string& utf8Message)
    : Error(utf8Message), fMessage(Utf8ToUtf16(utf8Message).value_or(u"?")) {}

bool SettingToBoolean(const std::u16string& text) {
  bool value = false;
  if (!TryTextToBoolean(text, value)) throw EProductSettingError(u"'" + text + u"' is not a valid boolean value");
  return value;
}

std::u16string DefaultCompanyFolder() { return u"Corvenna Soft"; }

std::u16string DefaultPublisher(int uiLanguage) {
  // Any language other than Chinese gets the English default.
  return uiLanguage == kUiChinese ? u"柯雯纳软件工作室" : u"Corvenna Software";
}

std::u16string DefaultHomePage(int uiLanguage) {
  return uiLanguage == kUiChinese ? u"http://www.corvenna.com/cn/" : u"http://www.corvenna.com/";
}

std::u16string CompanyFolderFromSetting(const std::u16string& setting) {
  // Empty is checked before the marker, so "" gives the default, "." gives no folder, and "Tools"
  // stays "Tools".
  if (setting.empty()) return DefaultCompanyFolder();
  if (setting == kNoCompanyFolder) return {};
  return setting;
}

std::u16string DefaultInstallFolder(const std::u16string& programFiles, const std::u16string& companyFolder,
                                    const std::u16string& exeBaseName) {
  // Without a company folder the middle separator is left out, so "C:\Program Files" and "App"
  // give "C:\Program Files\App" rather than a doubled backslash.
  if (companyFolder.empty()) return programFiles + u"\\" + exeBaseName;
  return programFiles + u"\\" + companyFolder + u"\\" + exeBaseName;
}

DowngradePolicy DowngradePolicyFromSetting(const std::u16string& text) {
  std::u16string lower;
  // Only ASCII letters are lowered, so "ASK" reads as ask while other scripts stay as written; the
  // message quotes the text exactly as given.
  for (char16_t c : text) lower += c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
  if (lower.empty() || lower == u"ask") return DowngradePolicy::Ask;
  if (lower == u"allow") return DowngradePolicy::Allow;
  if (lower == u"refuse") return DowngradePolicy::Refuse;
  throw EProductSettingError(u"Setting 1018 (Downgrade) is \"" + text + u"\"; it must be ask, allow or refuse.");
}

bool PerUserFromSetting(const std::u16string& text) {
  std::u16string lower;
  for (char16_t c : text) lower += c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
  // No text at all counts as machine, the default.
  if (lower.empty() || lower == u"machine") return false;
  if (lower == u"user") return true;
  throw EProductSettingError(u"Setting 1019 (Scope) is \"" + text + u"\"; it must be machine or user.");
}

const char* PlainNameFault(const std::u16string& name) {
  // The first fault found is returned, so a name holding both a tab and a slash reports the
  // control character.
  if (name.empty()) return "is empty";
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F) return "holds a control character";
  if (name.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) {
    return "holds one of \\ / : * ? \" < > |, which Windows does not allow in names";
  }
  // This also catches ".." and "." because both end in a dot; "C:" is caught earlier by its colon.
  if (name.back() == u'.' || name.back() == u' ') return "ends in a dot or a space, which Windows drops from names";
  return nullptr;
}

namespace {

// A name the installer joins to a folder: the program's and the company
// folder's. One that holds a separator, "..", a drive or a character
// Windows refuses could lead outside the folder (an installer made without
// the tool's checks), so it is refused as invalid.
void RefuseUnlessPlainName(const std::u16string& name, int id, const char16_t* settingName) {
  if (!PlainNameFault(name)) return;
  const std::string number = std::to_string(id);
  // The id's digits are ASCII, so copying its bytes one by one into char16_t gives the exact text.
  throw EProductSettingError(u"Setting " + std::u16string(number.begin(), number.end()) + u" (" + settingName +
                             u") is \"" + name + u"\"; it must be a name without a folder.");
}

}  // namespace

ProductSettings ReadProductSettings(const SettingLoader& load, int uiLanguage) {
  const bool chinese = uiLanguage == kUiChinese;
  // Only an empty value falls back; any non-empty text, even white space, is kept.
  auto orDefault = [](std::u16string value, const std::u16string& fallback) {
    return value.empty() ? fallback : value;
  };
  ProductSettings settings;
  settings.ExeBaseName = load(kSettingExeBaseName);
  settings.ProductVersion = load(kSettingProductVersion);
  settings.RequiredSpaceText = load(kSettingRequiredSpaceText);
  // This throws for a bad 1009, so no entry after it is loaded.
  settings.IsFreeware = SettingToBoolean(load(kSettingIsFreeware));
  // Only the interface language's name is loaded; the other language's entry is never read.
  settings.ProductName = load(chinese ? kSettingProductNameZh : kSettingProductNameEn);
  settings.CompanyFolder = CompanyFolderFromSetting(load(kSettingCompanyFolder));
  settings.Publisher = orDefault(load(chinese ? kSettingPublisherZh : kSettingPublisherEn), DefaultPublisher(uiLanguage));
  settings.HomePage = orDefault(load(chinese ? kSettingHomePageZh : kSettingHomePageEn), DefaultHomePage(uiLanguage));
  settings.Downgrade = DowngradePolicyFromSetting(load(kSettingDowngrade));
  settings.PerUser = PerUserFromSetting(load(kSettingScope));
  // An empty ExeName is let through unchecked, since PlainNameFault would refuse it as empty.
  if (!settings.ExeBaseName.empty()) RefuseUnlessPlainName(settings.ExeBaseName, kSettingExeBaseName, u"ExeName");
  // An empty folder here comes from "."; the default folder name passes the check.
  if (!settings.CompanyFolder.empty())
    RefuseUnlessPlainName(settings.CompanyFolder, kSettingCompanyFolder, u"CompanyFolder");
  return settings;
}

}  // namespace vo
