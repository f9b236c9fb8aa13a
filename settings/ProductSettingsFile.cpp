/*
 * Parses product.ini text and command-line overrides into a ProductSettingsFile, checking each key
 * against the fixed key table. ParseProductSettingsFile splits the bytes into lines and strips
 * them. It skips blanks and comments and hands every other line to TakeSettingLine. It then
 * records the line number under the key's name. TakeSettingLine uses that lines map to refuse a
 * duplicate, so the record must follow each successful take. ApplySettingOverride reuses
 * TakeSettingLine with duplicates allowed and stores the assignment in overrides. PlaceOf looks
 * there before lines, so messages point at the command line for an overridden key.
 */
#include "settings/ProductSettingsFile.h"

#include "settings/Language.h"
#include "settings/ProductSettings.h"
#include "text/Unicode.h"

namespace vo {
namespace {

// The white space removed around keys and values: ASCII space, tab, line
// feed, vertical tab, form feed and carriage return (so a CR left by a CRLF
// line end goes too).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result is a view into the caller's text, with no copy, so it stays valid only while that
// text does.
std::string_view Strip(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  // Lengths are compared first. Only ASCII letters are folded, so "version" matches "Version" but
  // non-ASCII letters must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Being noreturn lets callers write "if (bad) Fail(...)" with no else; the message is where
// followed by what, as in "product.ini:3: expected ...".
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw EProductSettingError(where + what); }

}  // namespace

const std::vector<ProductSettingKey>& ProductSettingKeys() {
  // Built once on first use and then shared. Its order is the order KnownProductSettingKeys lists,
  // and the order a matching loop visits.
  static const std::vector<ProductSettingKey> keys = {
      {kSettingRunningWindowClass, 0, "WindowClass", "window class of the product's main window"},
      {kSettingRunningWindowTitle, 0, "WindowTitle", "title of that window (named in the English message)"},
      {kSettingRunningWindowTitleAlt, 0, "WindowTitleAlt", "its second title, e.g. the Chinese one"},
      {kSettingProductNameEn, 0, "ProductNameEn", "English display name"},
      {kSettingProductNameZh, 0, "ProductNameZh", "Chinese display name"},
      {kSettingIsFreeware, 0, "Freeware", "-1 freeware or 0 shareware licence wording (True/False too)"},
      {kSettingExeBaseName, 0, "ExeName", "the product's main program without .exe"},
      {kSettingProductVersion, 0, "Version", "version text, shown and registered"},
      {kSettingRequiredSpaceText, 0, "RequiredSpace", "required space shown on the destination page"},
      {kSettingCompanyFolder, 0, "CompanyFolder", "folder under Program Files (\".\" for none)"},
      {kSettingPublisherEn, 0, "PublisherEn", "publisher in the English uninstall entry"},
      {kSettingPublisherZh, 0, "PublisherZh", "publisher in the Chinese uninstall entry"},
      {kSettingHomePageEn, 0, "HomePageEn", "home page in the English uninstall entry"},
      {kSettingHomePageZh, 0, "HomePageZh", "home page in the Chinese uninstall entry"},
      {kSettingDowngrade, 0, "Downgrade", "ask (default), allow or refuse: a run over a newer installed version"},
      {kSettingScope, 0, "Scope", "machine (default, as administrator, for every user) or user (for the user who runs it)"},
      {0, kUiEnglish, "LicenseEn", "UTF-8 text file with the English licence agreement"},
      {0, kUiChinese, "LicenseZh", "UTF-8 text file with the Chinese licence agreement"},
      {0, kToolSetting, "Compression", "zlib (default) or best: the strongest codec the installer reads (zstd)"},
      {0, kToolSetting, "Architecture", "x86 or x64: the installer's (by default the ExeName program's)"},
  };
  return keys;
}

std::string KnownProductSettingKeys() {
  std::string text;
  for (const ProductSettingKey& key : ProductSettingKeys()) {
    if (!text.empty()) text += ", ";
    // Keys with a string-table id read "1011 (Version)"; licence and tool keys, whose id is 0,
    // show their name alone, as "LicenseEn".
    text += key.id ? std::to_string(key.id) + " (" + key.name + ")" : std::string(key.name);
  }
  return text;
}

std::u16string ProductSettingsFile::Setting(int id) const {
  auto it = settings.find(id);
  // A missing id gives the empty text, the same as a SettingLoader gives for a missing entry.
  return it == settings.end() ? std::u16string() : it->second;
}

std::string ProductSettingsFile::Place(const std::string& fileName, int id) const {
  for (const ProductSettingKey& key : ProductSettingKeys()) {
    // Returns the place of the first key with that id; an unknown id gives the file name alone.
    if (key.id == id) return PlaceOf(fileName, key.name);
  }
  return fileName;
}

std::string ProductSettingsFile::PlaceOf(const std::string& fileName, const std::string& name) const {
  auto given = overrides.find(name);
  // An override is reported ahead of the file line, because the command line value is the one in
  // effect.
  if (given != overrides.end()) return "--set " + given->second;
  auto it = lines.find(name);
  if (it != lines.end()) return fileName + ":" + std::to_string(it->second);
  return fileName;
}

namespace {

// One "<setting> = <value>" line into file; returns the key's name. where
// starts every message. A key already given is refused unless overriding.
const char* TakeSettingLine(ProductSettingsFile& file, std::string_view line, const std::string& where, bool overriding) {
  const size_t equals = line.find('=');
  // With no "=" the name is left empty, so a line without one and a line starting with "=" both
  // get the same form error.
  const std::string_view name = equals == std::string_view::npos ? std::string_view() : Strip(line.substr(0, equals));
  if (name.empty()) Fail(where, "expected '<setting> = <value>'");
  const ProductSettingKey* key = nullptr;
  for (const ProductSettingKey& candidate : ProductSettingKeys()) {
    // A numeric key must match the id's digits exactly, so "01011" is unknown. Licence and tool
    // keys have id 0 and never match by number.
    if (SameName(name, candidate.name) || (candidate.id && name == std::to_string(candidate.id))) key = &candidate;
  }
  if (!key) Fail(where, "unknown setting " + std::string(name) + " (known: " + KnownProductSettingKeys() + ")");
  // Duplicates are found by the key's name, so "1011" on one line and "Version" on another
  // collide.
  if (!overriding && file.lines.count(key->name)) {
    Fail(where, "setting " + std::string(name) + " given twice (also on line " + std::to_string(file.lines[key->name]) +
                    ")");
  }
  // A non-empty name means an "=" was found, so equals + 1 is within the line. The value is
  // everything after the first "=", so "a = b = c" gives "b = c".
  std::optional<std::u16string> value = Utf8ToUtf16(Strip(line.substr(equals + 1)));
  if (!value) Fail(where, "the value is not UTF-8 text (save the file as UTF-8)");
  if (key->uiLanguage == kToolSetting) {
    std::string lower;
    // Non-ASCII characters become "?" so they can never match an allowed word; the message quotes
    // the original bytes in given instead.
    for (char16_t c : *value) lower += c >= u'A' && c <= u'Z' ? char(c - u'A' + u'a') : char(c < 0x80 ? c : '?');
    const std::string given(Strip(line.substr(equals + 1)));
    if (std::string_view(key->name) == "Architecture") {
      if (lower != "x86" && lower != "x64") Fail(where, "Architecture must be x86 or x64, not " + given);
      file.architecture = lower;
    } else {
      // The word is stored lower-cased as written; "best" is not turned into "zstd" here.
      if (lower != "zlib" && lower != "zstd" && lower != "best") {
        Fail(where, std::string(key->name) + " must be zlib, best or zstd, not " + given);
      }
      file.compression = lower;
    }
  } else if (key->id) {
    // Under an override this replaces the file's value, and the last assignment wins.
    file.settings[key->id] = std::move(*value);
  } else {
    file.licenseFiles[key->uiLanguage] = std::move(*value);
  }
  return key->name;
}

}  // namespace

ProductSettingsFile ParseProductSettingsFile(std::string_view bytes, const std::string& fileName) {
  // A UTF-8 byte-order mark is dropped only at the very start of the file.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  ProductSettingsFile file;
  int lineNumber = 0;
  while (true) {
    const size_t end = bytes.find('\n');
    // Strip also removes the CR of a CRLF line end. The text after the last "\n" is read as a
    // final line, which is simply skipped when empty.
    const std::string_view line = Strip(bytes.substr(0, end));
    // Blank and comment lines are counted too, so the numbers in messages match the file as an
    // editor shows it.
    ++lineNumber;
    // Only a line that starts with "#" or ";" is a comment; the same sign later in a line stays
    // part of the value.
    if (!line.empty() && line[0] != '#' && line[0] != ';') {
      const char* name = TakeSettingLine(file, line, fileName + ":" + std::to_string(lineNumber) + ": ", false);
      file.lines[name] = lineNumber;
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return file;
}

void ApplySettingOverride(ProductSettingsFile& file, const std::string& assignment) {
  const std::string where = "--set " + assignment + ": ";
  // Checked here so a missing "=" gets the --set form of the message rather than the product.ini
  // one.
  if (assignment.find('=') == std::string::npos) Fail(where, "expected --set <setting>=<value>");
  const char* name = TakeSettingLine(file, Strip(assignment), where, true);
  // Recorded by the key's name, so a later --set of the same key replaces the text that PlaceOf
  // reports.
  file.overrides[name] = assignment;
}

}  // namespace vo
