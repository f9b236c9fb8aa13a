/*
 * Writes and reads back the uninstall list. BuildUninstallList turns the package's member rows and
 * product settings into Key=Value lines, and ParseUninstallList turns such text back into an
 * UninstallList, refusing any entry that could leave the install folder or address the Uninstall
 * key itself. Both sides use the same name checks (IsSingleName, IsUsableKeyName,
 * IsUsableLinkName). Repeats are dropped through UniqueAppender, keyed by PathKey, so names that
 * differ only in ASCII case count once.
 */
#include "uninstall/UninstallList.h"

#include <unordered_set>

#include "package/MemberPath.h"
#include "settings/ProductSettings.h"
#include "shell/ShellError.h"
#include "shell/ShellLinks.h"
#include "text/Unicode.h"

namespace vo {

const char16_t kUninstallerFileName[] = u"Uninst.exe";
const char16_t kUninstallListFileName[] = u"Uninst.lst";

namespace {

const char kFormatVersion[] = "1";

bool IsForbiddenNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// A single name such as "Lang" passes; names ending in a dot or a space are refused.
bool IsPlainComponent(const std::u16string& name) {
  if (name.empty() || name.back() == u'.' || name.back() == u' ') return false;  // also rules out ".."
  for (char16_t c : name)
    if (IsForbiddenNameChar(c)) return false;
  return true;
}

// Appends to a list what it does not hold yet, by SamePath.
class UniqueAppender {
 public:
  // The keys are seeded from what the list already holds, so Append also skips repeats of those
  // entries. The list is held by reference and must outlive the appender.
  explicit UniqueAppender(std::vector<std::u16string>& list) : fList(list) {
    for (const std::u16string& item : list) fKeys.insert(PathKey(item));
  }
  void Append(const std::u16string& item) {
    // insert reports false when the key is already there, so only the first spelling keeps its
    // place: "Lang\A.ini" then "LANG\a.INI" leaves just the first.
    if (fKeys.insert(PathKey(item)).second) fList.push_back(item);
  }

 private:
  std::vector<std::u16string>& fList;
  std::unordered_set<std::u16string> fKeys;
};

// Any character below 0x20 counts, so CR, LF and tab all make a value unusable on one line.
bool HasControlCharacter(const std::u16string& text) {
  for (char16_t c : text)
    if (c < 0x20) return true;
  return false;
}

// A subkey of ...\Uninstall: one registry name, never empty (an empty name
// would address the Uninstall key itself).
bool IsUsableKeyName(const std::u16string& name) {
  // "Corvenna\Other" is refused, because the backslash would reach a deeper subkey.
  return !name.empty() && name.find(u'\\') == std::u16string::npos && !HasControlCharacter(name);
}

// One file or folder name, without any path.
bool IsSingleName(const std::u16string& name) {
  // Both separators are rejected, so "Soft/Other" cannot name a nested folder any more than
  // "Soft\Other" can.
  return name.find_first_of(u"\\/") == std::u16string::npos && IsPlainComponent(name);
}

bool IsUsableLinkName(const std::u16string& name) { return IsSingleName(name); }

// The one-line form of a value; product names come from trusted build data,
// but a line break in one would split the list.
std::string LineValue(const std::u16string& value, const char* what) {
  if (HasControlCharacter(value)) throw EUninstallList(std::string(what) + " holds a control character");
  return Utf16ToUtf8(value);
}

}  // namespace

// Built with AsciiUpper, as SamePath is, so that UniqueAppender's hash lookups treat as one the
// paths SamePath treats as one.
std::u16string PathKey(const std::u16string& path) { return AsciiUpper(path); }

bool SamePath(const std::u16string& a, const std::u16string& b) {
  // The comparison goes character by character, so paths of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::u16string PlainRelativePath(const std::u16string& path) {
  // The path is returned unchanged or not at all; any problem text from RelativeFilePathProblem
  // gives empty.
  return RelativeFilePathProblem(path).empty() ? path : std::u16string();
}

std::u16string InstalledMemberPath(const UninstallMember& member) {
  // The extractor refuses a package with a member its rule refuses, and
  // writes only the last part of the file name, into the target folder.
  if (!MemberPathProblem(member.targetFolder, member.fileName).empty()) return {};
  const std::u16string name = MemberFileName(member.fileName);
  // A member bound straight for the install folder ignores its targetFolder, so its path is just
  // the file name.
  if (member.useInstallDir) return name;
  // A target that starts with a system-folder token gives empty, so the member is left out of the
  // list.
  if (SystemFolderTokenLength(member.targetFolder) > 0) return {};
  return member.targetFolder + name;
}

UninstallListProduct ReadUninstallListProduct(const std::function<std::u16string(int id)>& setting) {
  // A missing setting reads as empty text, so any of these fields may be empty.
  UninstallListProduct product{setting(kSettingRunningWindowClass), setting(kSettingRunningWindowTitle),
                               setting(kSettingRunningWindowTitleAlt), setting(kSettingProductNameEn),
                               setting(kSettingProductNameZh), CompanyFolderFromSetting(setting(kSettingCompanyFolder))};
  try {
    // A scope that cannot be parsed falls back to an install for every user instead of stopping
    // the list.
    product.perUser = PerUserFromSetting(setting(kSettingScope));
  } catch (const EProductSettingError&) {
    product.perUser = false;  // a scope the installer refuses; the tool names it before
  }
  return product;
}

std::u16string UninstallList::ProductName(int uiLanguage) const {
  // Only 0 picks the Chinese name; every other value picks the English one.
  const std::u16string& preferred = uiLanguage == 0 ? productNameZh : productNameEn;
  const std::u16string& other = uiLanguage == 0 ? productNameEn : productNameZh;
  return preferred.empty() ? other : preferred;
}

std::string BuildUninstallList(const std::vector<UninstallMember>& members, const UninstallListProduct& product) {
  // The parser skips this line because it starts with ";".
  std::string out = "; Uninst.lst: what this product installed, for its uninstaller Uninst.exe\r\n";
  auto line = [&out](const std::string& key, const std::string& value) { out += key + "=" + value + "\r\n"; };
  // Format is written first because the parser refuses a list whose first entry is anything else.
  line("Format", kFormatVersion);
  line("WindowClass", LineValue(product.windowClass, "window class"));
  line("WindowTitle", LineValue(product.windowTitle, "window title"));
  line("WindowTitleAlt", LineValue(product.windowTitleAlt, "second window title"));

  struct Language {
    const char* suffix;
    const std::u16string& name;
  };
  for (const Language& language : {Language{".0", product.productNameZh}, Language{".2", product.productNameEn}}) {
    if (language.name.empty()) continue;  // the installer names nothing after an empty name
    const std::string suffix = language.suffix;
    line("ProductName" + suffix, LineValue(language.name, "product name"));
    const std::u16string link = ShortcutFileName(language.name);
    // An unusable link name only drops the Shortcut line, while an unusable key name throws below.
    if (IsUsableLinkName(link)) line("Shortcut" + suffix, Utf16ToUtf8(link));
    if (!IsUsableKeyName(language.name))
      throw EUninstallList("product name \"" + Utf16ToUtf8(language.name) + "\" cannot name an uninstall entry");
    line("UninstallKey" + suffix, Utf16ToUtf8(language.name));
  }

  // An empty company folder means none, and no line is written for it.
  if (!product.companyFolder.empty()) {
    if (!IsSingleName(product.companyFolder))
      throw EUninstallList("company folder \"" + Utf16ToUtf8(product.companyFolder) + "\" is not one folder name");
    line("CompanyFolder", Utf16ToUtf8(product.companyFolder));
  }
  // Only the per-user case is written; the parser reads a missing Scope line as false.
  if (product.perUser) line("Scope", "user");

  std::vector<std::u16string> files;
  UniqueAppender unique(files);
  for (const UninstallMember& member : members) {
    const std::u16string path = InstalledMemberPath(member);
    if (!path.empty()) unique.Append(path);
  }
  // These are appended after the members, so a member already named "uninst.exe" keeps its own
  // spelling and this call adds nothing.
  unique.Append(kUninstallerFileName);
  unique.Append(kUninstallListFileName);
  // Lines come out in first-seen order.
  for (const std::u16string& file : files) line("File", Utf16ToUtf8(file));
  return out;
}

UninstallList ParseUninstallList(const std::string& text) {
  // The size is checked before decoding, so an oversized file is never converted.
  if (text.size() > kMaxUninstallListBytes) {
    throw EUninstallList("the list is " + std::to_string(text.size()) + " bytes long, more than any product's (" +
                         std::to_string(kMaxUninstallListBytes) + ")");
  }
  std::u16string wide;
  std::optional<std::u16string> decoded = Utf8ToUtf16(text);
  if (!decoded) throw EUninstallList("the list is not UTF-8 text");
  wide = std::move(*decoded);
  // Only one leading byte-order mark is dropped.
  if (!wide.empty() && wide[0] == u'\xFEFF') wide.erase(0, 1);

  UninstallList list;
  UniqueAppender shortcuts(list.shortcuts), uninstallKeys(list.uninstallKeys), files(list.files);
  bool formatSeen = false;
  size_t start = 0;
  // Blank and comment lines are counted too, so each message names the line as it stands in the
  // file.
  for (int lineNumber = 1; start < wide.size(); ++lineNumber) {
    size_t end = wide.find(u'\n', start);
    if (end == std::u16string::npos) end = wide.size();
    std::u16string line = wide.substr(start, end - start);
    // When the last line has no newline, end is the text's size and start moves past it, which
    // ends the loop.
    start = end + 1;
    // Dropping one trailing CR lets CRLF and LF files read alike.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (line.empty() || line[0] == u';') continue;

    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Only the first "=" splits, so a value may itself contain "=".
    const size_t equals = line.find(u'=');
    if (equals == std::u16string::npos) throw EUninstallList(where + "no \"=\" in \"" + Utf16ToUtf8(line) + "\"");
    const std::u16string key = line.substr(0, equals);
    const std::u16string value = line.substr(equals + 1);
    // Shortcut.0 and Shortcut.2 are both just shortcuts to remove.
    const std::u16string baseKey = key.substr(0, key.find(u'.'));

    // The first entry must be Format. A later Format line, like any unknown key, matches no branch
    // and is ignored.
    if (!formatSeen) {
      if (key != u"Format") throw EUninstallList(where + "the list does not start with its Format entry");
      if (Utf16ToUtf8(value) != kFormatVersion)
        throw EUninstallList(where + "list format " + Utf16ToUtf8(value) + " is not supported");
      formatSeen = true;
    } else if (key == u"WindowClass") {
      // A repeated key overwrites the earlier value, so the last one wins.
      list.windowClass = value;
    } else if (key == u"WindowTitle") {
      list.windowTitle = value;
    } else if (key == u"WindowTitleAlt") {
      list.windowTitleAlt = value;
    } else if (key == u"ProductName.0") {
      list.productNameZh = value;
    } else if (key == u"ProductName.2") {
      list.productNameEn = value;
    } else if (key == u"Scope") {
      // Any value other than "user" gives false, and a later Scope line replaces an earlier one.
      list.perUser = value == u"user";
    } else if (key == u"CompanyFolder") {
      if (!IsSingleName(value))
        throw EUninstallList(where + "\"" + Utf16ToUtf8(value) + "\" is not a folder name");
      list.companyFolder = value;
    } else if (baseKey == u"Shortcut") {
      if (!IsUsableLinkName(value)) throw EUninstallList(where + "\"" + Utf16ToUtf8(value) + "\" is not a file name");
      shortcuts.Append(value);
    } else if (baseKey == u"UninstallKey") {
      if (!IsUsableKeyName(value)) throw EUninstallList(where + "\"" + Utf16ToUtf8(value) + "\" is not a key name");
      uninstallKeys.Append(value);
    } else if (key == u"File") {
      // The rule the extractor applies: anything it refuses did not come
      // from BuildUninstallList and might reach outside the install folder.
      const std::string problem = RelativeFilePathProblem(value);
      // The first bad entry stops the whole parse, and no partial list is returned.
      if (!problem.empty()) throw EUninstallList(where + problem);
      files.Append(value);
      // The count is taken after Append, so repeats do not count; the error comes at the first
      // distinct file past the limit.
      if (list.files.size() > kMaxUninstallListFiles) {
        throw EUninstallList(where + "the list names more than " + std::to_string(kMaxUninstallListFiles) +
                             " files, more than any product has");
      }
    }
  }
  // Empty text, or text of only blank and comment lines, never sets formatSeen.
  if (!formatSeen) throw EUninstallList("the list is empty");
  return list;
}

}  // namespace vo
