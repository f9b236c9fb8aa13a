/*
 * Checks FindUninstallEntries against uninstall keys the tests write under a private registry path
 * in three places: the 32-bit and 64-bit views of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. The
 * fixture deletes that path in all three places before and after every test, so entries never
 * carry over from one test to the next. RegistryShowsTwoViews asks the registry itself whether the
 * two views are separate trees, and the expected name of each entry's place depends on its answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShellTestSupport.h"
#include "shell/UninstallEntry.h"

namespace vo {
namespace {

using test::U8;

// A private tree standing for ...\CurrentVersion\Uninstall, in each place the
// look-up searches.
const std::u16string kRoot = u"Software\\CorvennaSetupTests\\Uninstall";

// Writes one REG_SZ value in a registry view; the key is made as needed.
void WriteText(HKEY root, REGSAM view, const std::u16string& keyPath, const std::u16string& name,
               const std::u16string& text) {
  // ASSERT_EQ in a void helper returns only from the helper: a failed create marks the test failed
  // and leaves the value unwritten, and the calling test keeps running.
  UniqueRegKey key;
  ASSERT_EQ(::RegCreateKeyExW(root, WStr(keyPath), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating null, which REG_SZ data carries: "3.0" is four UTF-16 units,
  // so 8 bytes.
  ASSERT_EQ(::RegSetValueExW(key.get(), WStr(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
}

// Both values go into one subkey named after the product, and that name is what the look-up is
// later asked for.
void WriteEntry(HKEY root, REGSAM view, const std::u16string& name, const std::u16string& location,
                const std::u16string& version) {
  WriteText(root, view, kRoot + u"\\" + name, u"InstallLocation", location);
  WriteText(root, view, kRoot + u"\\" + name, u"DisplayVersion", version);
}

// The parent "Software" key is opened in the chosen view, so the deletion reaches that view's
// tree. RegDeleteTreeW empties the subtree, and RegDeleteKeyExW with the same view then removes
// the emptied key itself. Nothing happens when Software cannot be opened.
void DeleteTree(HKEY root, REGSAM view) {
  UniqueRegKey parent;
  if (::RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | view, parent.put()) != ERROR_SUCCESS) return;
  ::RegDeleteTreeW(parent.get(), L"CorvennaSetupTests");
  ::RegDeleteKeyExW(parent.get(), L"CorvennaSetupTests", view, 0);
}

class UninstallEntryLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // All three places are cleaned, because a test may write to any of them.
  static void Clean() {
    DeleteTree(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    DeleteTree(HKEY_CURRENT_USER, 0);
  }
};

// Asks the registry itself, not the code under test: a key written in the
// 64-bit view that the 32-bit view also sees means there is one view.
bool RegistryShowsTwoViews() {
  // The probe is written through the 64-bit view only. Opening it through the 32-bit view can
  // therefore succeed only when both views are the same tree.
  WriteText(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kRoot + u"\\ViewProbe", u"Probe", u"1");
  UniqueRegKey key;
  const bool shared = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, WStr(kRoot + u"\\ViewProbe"), 0,
                                      KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) == ERROR_SUCCESS;
  key.reset();
  // This removes the probe with the whole private tree of the 64-bit view, so a test may call this
  // before it writes its own entries.
  DeleteTree(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
  return !shared;
}

std::string Describe(const std::vector<FoundUninstallEntry>& entries) {
  std::string text;
  for (const FoundUninstallEntry& e : entries) text += U8(e.installLocation) + "|" + U8(e.displayVersion) + "; ";
  return text;
}

TEST_F(UninstallEntryLookupTest, NothingWrittenFindsNothing) {
  EXPECT_TRUE(FindUninstallEntries(kRoot, {u"Corvenna Drawvane", u"柯雯纳画图"}).empty());
}

TEST_F(UninstallEntryLookupTest, CountsTheViewsTheRegistryHas) {
  EXPECT_EQ(RegistryHasTwoViews(), RegistryShowsTwoViews());
}

TEST_F(UninstallEntryLookupTest, SearchesBothViewsAndTheUserHiveUnderEitherName) {
  const bool twoViews = RegistryShowsTwoViews();
  WriteEntry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, u"柯雯纳画图", u"D:\\Sixty", u"3.0");
  WriteEntry(HKEY_CURRENT_USER, 0, u"Corvenna Drawvane", u"E:\\User", u"2.9");
  WriteEntry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, u"Corvenna Drawvane", u"C:\\Thirty", u"3.1");
  // The entries are written in the order 64-bit, user, 32-bit, but they are expected back as
  // 32-bit view, 64-bit view, user hive. The result order follows the places searched, not the
  // order of writing, and the entry under the second name is found as well as those under the
  // first.
  const std::vector<FoundUninstallEntry> found = FindUninstallEntries(kRoot, {u"Corvenna Drawvane", u"柯雯纳画图"});
  ASSERT_EQ(found.size(), 3u) << Describe(found);
  EXPECT_EQ(found[0].installLocation, u"C:\\Thirty");
  EXPECT_EQ(found[0].displayVersion, u"3.1");
  // 32-bit Windows (and a 32-bit Wine prefix) has one view: both entries are
  // found there, each once, and named without a view.
  EXPECT_EQ(U8(found[0].where), std::string(twoViews ? "HKEY_LOCAL_MACHINE (32-bit view)\\" : "HKEY_LOCAL_MACHINE\\") +
                                    U8(kRoot) + "\\Corvenna Drawvane");
  EXPECT_EQ(found[1].installLocation, u"D:\\Sixty");
  EXPECT_EQ(U8(found[1].where), std::string(twoViews ? "HKEY_LOCAL_MACHINE (64-bit view)\\" : "HKEY_LOCAL_MACHINE\\") +
                                    U8(kRoot) + "\\柯雯纳画图");
  EXPECT_EQ(found[2].installLocation, u"E:\\User");
  // rfind with start 0 returns 0 only when where begins with the prefix, so only the start of the
  // user entry's place is checked.
  EXPECT_EQ(found[2].where.rfind(u"HKEY_CURRENT_USER\\", 0), 0u);
}

TEST_F(UninstallEntryLookupTest, OtherProductsAndRepeatsAreLeftOut) {
  WriteEntry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, u"Other Product", u"C:\\Other", u"1.0");
  WriteEntry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, u"Corvenna Drawvane", u"C:\\Mine", u"3.1");
  // The names hold an empty one and one given twice. Only the single matching key may come back,
  // once, and the "Other Product" key must not.
  const std::vector<FoundUninstallEntry> found =
      FindUninstallEntries(kRoot, {u"Corvenna Drawvane", u"", u"Corvenna Drawvane"});
  ASSERT_EQ(found.size(), 1u) << Describe(found);
  EXPECT_EQ(found[0].installLocation, u"C:\\Mine");
}

// An entry is a repeat only when both its folder and its version are.
TEST_F(UninstallEntryLookupTest, TheSameFolderUnderAnotherVersionIsAnotherEntry) {
  WriteEntry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, u"Corvenna Drawvane", u"C:\\Same", u"3.1");
  WriteEntry(HKEY_CURRENT_USER, 0, u"Corvenna Drawvane", u"C:\\Same", u"2.9");
  const std::vector<FoundUninstallEntry> found = FindUninstallEntries(kRoot, {u"Corvenna Drawvane"});
  ASSERT_EQ(found.size(), 2u) << Describe(found);
  EXPECT_EQ(found[0].displayVersion, u"3.1");
  EXPECT_EQ(found[1].displayVersion, u"2.9");
}

TEST_F(UninstallEntryLookupTest, AValueOfAnotherTypeRaises) {
  UniqueRegKey key;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, WStr(kRoot + u"\\Corvenna Drawvane"), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  const DWORD number = 7;
  ASSERT_EQ(::RegSetValueExW(key.get(), L"InstallLocation", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
            ERROR_SUCCESS);
  // InstallLocation is stored as a REG_DWORD, and the look-up must raise ERegistryError rather
  // than skip the entry or read the number as text.
  EXPECT_THROW(FindUninstallEntries(kRoot, {u"Corvenna Drawvane"}), ERegistryError);
}

}  // namespace
}  // namespace vo
