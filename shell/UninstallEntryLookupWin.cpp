/*
 * Finds the uninstall entries an installer may have left for a product, and only reads.
 * FindUninstallEntries picks its list of registry places from RegistryHasTwoViews. In each place
 * it opens <root>\<name> once for each distinct non-empty key name and reads InstallLocation and
 * DisplayVersion through ReadText. Entries are kept in search order, and a later entry whose two
 * values equal an earlier one's is dropped.
 */
#include <windows.h>

#include <iterator>
#include <vector>

#include "shell/ShellError.h"
#include "shell/SystemLibrary.h"
#include "shell/UninstallEntry.h"
#include "shell/UniqueHandle.h"

namespace vo {
namespace {

// A place to search: the hive, the view flag added to the access mask, the view reported in found
// entries, and the name written into FoundUninstallEntry::where.
struct RegistryPlace {
  HKEY root;
  REGSAM view;  // 0 for the process's own
  RegistryView named;
  const char16_t* name;
};

// Only reads: an installer that is not elevated may still look.
std::u16string ReadText(HKEY key, const std::u16string& valueName) {
  DWORD type = 0;
  DWORD size = 0;
  // A missing value, or one of zero bytes, reads as empty text rather than raising; the type is
  // checked only once the value is known to exist.
  if (::RegQueryValueExW(key, WStr(valueName), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
    return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryError(u"Invalid data type for '" + valueName + u"'");
  std::vector<char16_t> buffer;
  LSTATUS rc;
  do {
    // One unit more than the reported size leaves room for a terminator the stored text may lack.
    // On ERROR_MORE_DATA the value grew between the calls, and the loop retries with the new size.
    // Example: "C:\A" stored with its terminator is 10 bytes, which gives a 6-unit buffer.
    buffer.assign(size / sizeof(char16_t) + 1, u'\0');
    DWORD capacity = DWORD(buffer.size() * sizeof(char16_t));
    rc = ::RegQueryValueExW(key, WStr(valueName), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &capacity);
    size = capacity;
  } while (rc == ERROR_MORE_DATA);
  if (rc != ERROR_SUCCESS) return {};
  // Checked again because the value may have been replaced between the two queries.
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryError(u"Invalid data type for '" + valueName + u"'");
  const size_t units = size / sizeof(char16_t);
  size_t length = 0;
  while (length < units && buffer[length] != u'\0') ++length;
  return std::u16string(buffer.data(), length);
}

}  // namespace

bool RegistryHasTwoViews() {
#if defined(_WIN64)
  return true;
#else
  // A 32-bit process sees two views only under WOW64; on 32-bit Windows
  // (and in a 32-bit Wine prefix) KEY_WOW64_64KEY opens the one view there is.
  // IsWow64Process is looked up because Windows XP before SP2 lacks it.
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64Process =
      SystemFunction<IsWow64ProcessFunction>(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process");
  BOOL wow64 = FALSE;
  // False when the function is absent or the call fails.
  return isWow64Process && isWow64Process(::GetCurrentProcess(), &wow64) && wow64;
#endif
}

std::vector<FoundUninstallEntry> FindUninstallEntries(const std::u16string& rootKeyPath,
                                                      const std::vector<std::u16string>& keyNames) {
  static const RegistryPlace kTwoViews[] = {
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, RegistryView::k32Bit, u"HKEY_LOCAL_MACHINE (32-bit view)"},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, RegistryView::k64Bit, u"HKEY_LOCAL_MACHINE (64-bit view)"},
      {HKEY_CURRENT_USER, 0, RegistryView::kOwn, u"HKEY_CURRENT_USER"},
  };
  static const RegistryPlace kOneView[] = {
      {HKEY_LOCAL_MACHINE, 0, RegistryView::kOwn, u"HKEY_LOCAL_MACHINE"},
      {HKEY_CURRENT_USER, 0, RegistryView::kOwn, u"HKEY_CURRENT_USER"},
  };
  const bool twoViews = RegistryHasTwoViews();
  const RegistryPlace* const places = twoViews ? kTwoViews : kOneView;
  const size_t placeCount = twoViews ? std::size(kTwoViews) : std::size(kOneView);
  std::vector<FoundUninstallEntry> found;
  for (size_t p = 0; p < placeCount; ++p) {
    const RegistryPlace& place = places[p];
    // Repeats are tracked per place, so the same name is still looked up in each place.
    std::vector<std::u16string> seenNames;
    for (const std::u16string& name : keyNames) {
      if (name.empty()) continue;
      bool repeated = false;
      for (const std::u16string& seen : seenNames) repeated = repeated || seen == name;
      if (repeated) continue;
      seenNames.push_back(name);

      const std::u16string keyPath = rootKeyPath + u"\\" + name;
      UniqueRegKey key;
      if (::RegOpenKeyExW(place.root, WStr(keyPath), 0, KEY_QUERY_VALUE | place.view, key.put()) != ERROR_SUCCESS)
        continue;
      FoundUninstallEntry entry;
      entry.installLocation = ReadText(key.get(), u"InstallLocation");
      entry.displayVersion = ReadText(key.get(), u"DisplayVersion");
      entry.where = std::u16string(place.name) + u"\\" + keyPath;
      entry.view = place.named;
      // Duplicates are judged by value, not by key. A key that both views show yields equal values
      // and is given once, from the first place; two entries that both lack the two values also
      // collapse into one.
      bool duplicate = false;
      for (const FoundUninstallEntry& earlier : found) {
        duplicate = duplicate || (earlier.installLocation == entry.installLocation &&
                                  earlier.displayVersion == entry.displayVersion);
      }
      if (!duplicate) found.push_back(entry);
    }
  }
  return found;
}

}  // namespace vo
