/*
 * Writes the product's uninstall entry. It creates the key under HKEY_CURRENT_USER or
 * HKEY_LOCAL_MACHINE, then writes each value from UninstallEntryValues in order with the helper
 * for its kind, counting the writes that report success.
 */
#include "shell/UninstallEntry.h"

#include "shell/Registry.h"

namespace vo {

size_t RegisterUninstallEntry(const UninstallProduct& product, const std::u16string& installDir, bool perUser) {
  const HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::u16string keyPath = UninstallKeyPath(product.productName);
  RegCreateKeyPath(root, keyPath);
  size_t written = 0;
  for (const UninstallValue& value : UninstallEntryValues(product, installDir)) {
    const bool done = value.kind == UninstallValue::kNumber
                          ? RegWriteDwordValue(root, keyPath, value.name, value.number)
                          : RegWriteStringValue(root, keyPath, value.name, value.text);
    if (done) ++written;
  }
  return written;
}

}  // namespace vo
