/*
 * Implements the registry helpers on the Win32 registry API. Every path first loses one leading
 * backslash, and each key is held in a UniqueRegKey, so it is closed whether the call returns or
 * throws. Both writers share one routine that opens or creates the key and sets a single value;
 * the reader queries the size first and then the data.
 */
#include "shell/Registry.h"

#include <vector>

#include "shell/UniqueHandle.h"

namespace vo {
namespace {

std::u16string RelativePath(const std::u16string& keyPath) {
  // Only one backslash goes: "\\A" becomes "\A".
  if (!keyPath.empty() && keyPath[0] == u'\\') return keyPath.substr(1);
  return keyPath;
}

LSTATUS CreateKey(HKEY root, const std::u16string& path, UniqueRegKey& key) {
  // RegCreateKeyExW opens an existing key, or creates it along with every missing key on the way.
  return ::RegCreateKeyExW(root, WStr(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           key.put(), nullptr);
}

}  // namespace

bool RegCreateKeyPath(HKEY root, const std::u16string& keyPath) {
  UniqueRegKey key;
  if (CreateKey(root, RelativePath(keyPath), key) != ERROR_SUCCESS)
    throw ERegistryError(u"Failed to create key " + keyPath);
  return true;
}

namespace {

// Opens keyPath for writing, creating it when missing; an empty path means
// the root itself, opened rather than "created". Writes one value there.
bool WriteValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName, DWORD type,
                const BYTE* data, DWORD bytes) {
  const std::u16string path = RelativePath(keyPath);
  UniqueRegKey key;
  // An empty path opens the root again rather than creating a key with no name.
  const LSTATUS opened = path.empty() ? ::RegOpenKeyExW(root, L"", 0, KEY_ALL_ACCESS, key.put())
                                      : CreateKey(root, path, key);
  if (opened != ERROR_SUCCESS) return false;
  if (::RegSetValueExW(key.get(), WStr(valueName), 0, type, data, bytes) != ERROR_SUCCESS)
    throw ERegistryError(u"Failed to set data for '" + valueName + u"'");
  return true;
}

}  // namespace

bool RegWriteStringValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                         const std::u16string& text) {
  // The terminator is stored too: "abc" writes 8 bytes.
  const DWORD bytes = DWORD((text.size() + 1) * sizeof(char16_t));
  return WriteValue(root, keyPath, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

bool RegWriteDwordValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName, uint32_t number) {
  const DWORD value = number;
  return WriteValue(root, keyPath, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::u16string RegReadStringValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                                  REGSAM view) {
  UniqueRegKey key;
  if (::RegOpenKeyExW(root, WStr(RelativePath(keyPath)), 0, KEY_ALL_ACCESS | view, key.put()) != ERROR_SUCCESS) return {};

  DWORD type = 0;
  DWORD size = 0;
  // A missing value fails this query and empty data gives size 0; both return empty text before
  // the type is checked.
  if (::RegQueryValueExW(key.get(), WStr(valueName), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
    return {};
  // Another writer may grow the value between the two queries; ask again then.
  std::vector<char16_t> buffer;
  LSTATUS rc;
  do {
    // One spare unit, so an odd byte count still fits in whole characters.
    buffer.assign(size / sizeof(char16_t) + 1, u'\0');
    DWORD capacity = DWORD(buffer.size() * sizeof(char16_t));
    rc = ::RegQueryValueExW(key.get(), WStr(valueName), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                            &capacity);
    // capacity now holds the bytes written, or, on ERROR_MORE_DATA, the new size needed.
    size = capacity;
  } while (rc == ERROR_MORE_DATA);
  if (rc != ERROR_SUCCESS || size == 0) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryError(u"Invalid data type for '" + valueName + u"'");

  const size_t units = size / sizeof(char16_t);
  size_t length = 0;
  while (length < units && buffer[length] != u'\0') ++length;
  return std::u16string(buffer.data(), length);
}

}  // namespace vo
