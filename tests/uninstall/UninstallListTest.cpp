/*
 * Checks the pure rules behind the uninstall list. It covers which relative paths count as plain,
 * where each extractor member is written, and which settings fill a product. It also checks how
 * BuildUninstallList writes a CRLF text that ParseUninstallList reads back. Building and parsing
 * are checked as a round trip, so a field added on one side must also appear on the other. The
 * parser is also given hand-written, damaged and hostile texts, and each bad one must throw
 * EUninstallList. The last test pins down SamePath and PathKey, whose ASCII-only case folding
 * explains why case-only duplicates collapse in the other tests.
 */
#include "uninstall/UninstallList.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

// The fields are window class, window title, alternate title, English name, Chinese name and an
// empty company folder, in the order the ReadUninstallListProduct test pairs them. perUser keeps
// its default, so lists built from this sample have no Scope line.
UninstallListProduct SampleProduct() {
  return {u"TfrmImageEditor", u"Drawvane", u"柯雯纳画图", u"Corvenna Drawvane", u"柯雯纳画图", u""};
}

// PlainRelativePath returns its input unchanged when it is already plain, and empty otherwise. It
// never normalizes, so an input that would need cleaning is rejected rather than rewritten.
TEST(PlainRelativePath, KeepsPathsInsideTheFolderAndRejectsTheRest) {
  struct Case {
    std::u16string path;
    std::u16string plain;  // empty: rejected
  };
  // Non-ASCII letters and an inner space pass. Trailing dots or spaces, reserved or control
  // characters, "..", drives, stream colons and tokens are refused.
  const Case cases[] = {
      {u"Drawvane.exe", u"Drawvane.exe"},
      {u"Lang\\zh-CN.ini", u"Lang\\zh-CN.ini"},
      {u"Lang/zh-CN.ini", u""},                      // nothing is cleaned: "/" is refused,
      {u"\\Lang\\\\zh.ini\\", u""},                  // so are empty parts
      {u".\\Lang\\.\\zh.ini", u""},                    // and "." parts
      {u"Lang\\CON\\a.ini", u""},                      // a device name
      {u"$System$a.dll", u""},                       // a token
      {u"柯雯纳\\画图 2.0.txt", u"柯雯纳\\画图 2.0.txt"},
      {u"..\\Other\\a.dll", u""},
      {u"Lang\\..\\..\\a.dll", u""},
      {u"C:\\Windows\\a.dll", u""},                 // a drive
      {u"a.txt:stream", u""},                        // an alternate data stream
      {u"a.", u""},                                  // Windows would strip the dot
      {u"a ", u""},
      {u"...", u""},
      {u"a?b", u""},
      {u"a\u0001b", u""},
      {u"", u""},
      {u"\\", u""},
  };
  // PrintToString names the failing input, which the loop alone would not show.
  for (const Case& c : cases) EXPECT_EQ(PlainRelativePath(c.path), c.plain) << testing::PrintToString(c.path);
}

// InstalledMemberPath turns a member (target folder, file name, UseInstallDir flag) into the
// relative path it is written to, or into empty when it is not listed.
TEST(InstalledMemberPath, FollowsWhereTheExtractorWritesEachMember) {
  struct Case {
    UninstallMember member;
    std::u16string path;  // empty: not listed
  };
  // Worked case: {"Lang\\", "sub\\a.dll", true} gives "a.dll". The flag drops Lang in favour of
  // the install folder itself, and the name keeps only its last component.
  const Case cases[] = {
      {{u"", u"Drawvane.exe"}, u"Drawvane.exe"},
      {{u"Lang\\", u"zh-CN.ini"}, u"Lang\\zh-CN.ini"},
      {{u"Lang", u"zh-CN.ini"}, u""},                     // a folder without its "\\": refused
      {{u"", u"sub\\a.dll"}, u"a.dll"},                   // only the name's last component is written
      {{u"Lang\\", u"C:a.dll"}, u""},                    // refused by the extractor
      {{u"..\\", u"a.dll", true}, u""},                  // column 0 counts with UseInstallDir too
      {{u"$System$", u"DrawCore.dll"}, u""},              // system folder: never listed
      {{u"$Third$Sub\\", u"DrawCore.dll"}, u""},
      {{u"$System$", u"DrawCore.dll", true}, u"DrawCore.dll"},  // sent to the install folder
      {{u"Lang\\", u"sub\\a.dll", true}, u"a.dll"},
      {{u"..\\", u"a.dll"}, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstalledMemberPath(c.member), c.path)
        << testing::PrintToString(c.member.targetFolder) << " " << testing::PrintToString(c.member.fileName);
}

// The callback maps a setting id to its text. Answering each id with its own number shows which id
// fills which field.
TEST(ReadUninstallListProduct, TakesSettings1001To1005And1013) {
  const UninstallListProduct product = ReadUninstallListProduct([](int id) {
    const std::string text = std::to_string(id);
    return std::u16string(text.begin(), text.end());
  });
  EXPECT_EQ(product.windowClass, u"1001");
  EXPECT_EQ(product.windowTitle, u"1002");
  EXPECT_EQ(product.windowTitleAlt, u"1003");
  EXPECT_EQ(product.productNameEn, u"1004");
  EXPECT_EQ(product.productNameZh, u"1005");
  EXPECT_EQ(product.companyFolder, u"1013");
  // The company folder as the installer uses it: the default when the
  // product sets none, nothing for ".".
  const std::pair<std::u16string, std::u16string> folders[] = {
      {u"", u"Corvenna Soft"}, {u".", u""}, {u"Acme Tools", u"Acme Tools"}};
  // "Acme Tools" is kept as given, an empty setting becomes the built-in default folder, and "."
  // becomes no folder.
  for (const auto& [setting, folder] : folders) {
    EXPECT_EQ(ReadUninstallListProduct([&](int id) { return id == 1013 ? setting : u"x"; }).companyFolder, folder);
  }
}

// The uninstaller of a product for one user removes its entry from
// HKEY_CURRENT_USER and its shortcut from the user's Start menu.
TEST(BuildUninstallList, ListsTheScopeOfAProductForOneUser) {
  // Setting 1019 equal to "user" makes the product per-user. Any other value, such as "bogus"
  // below, leaves it for every user.
  UninstallListProduct product = ReadUninstallListProduct([](int id) { return id == 1019 ? u"user" : u"x"; });
  EXPECT_TRUE(product.perUser);
  const std::string text = BuildUninstallList({{u"", u"Drawvane.exe"}}, product);
  // The CRLFs on both sides show that Scope=user is a whole line of its own, not part of another
  // value.
  EXPECT_NE(text.find("\r\nScope=user\r\n"), std::string::npos) << text;
  EXPECT_TRUE(ParseUninstallList(text).perUser);
  // For every user: no line, as in lists written before it.
  product.perUser = false;
  EXPECT_EQ(BuildUninstallList({}, product).find("Scope"), std::string::npos);
  // A list without Scope, or with Scope=machine, parses as being for every user.
  EXPECT_FALSE(ParseUninstallList("Format=1\r\nFile=a.exe\r\n").perUser);
  EXPECT_FALSE(ParseUninstallList("Format=1\r\nScope=machine\r\n").perUser);
  EXPECT_FALSE(ReadUninstallListProduct([](int id) { return id == 1019 ? u"bogus" : u"x"; }).perUser);
}

TEST(BuildUninstallList, ListsTheCompanyFolderForTheUninstallerToRemoveOnceEmpty) {
  UninstallListProduct product = SampleProduct();
  product.companyFolder = u"Corvenna Soft";
  const std::string text = BuildUninstallList({{u"", u"Drawvane.exe"}}, product);
  // The expected fragment fixes the order: CompanyFolder comes right after the last UninstallKey
  // line and right before the first File line.
  EXPECT_NE(text.find("UninstallKey.2=Corvenna Drawvane\r\nCompanyFolder=Corvenna Soft\r\nFile=Drawvane.exe\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(ParseUninstallList(text).companyFolder, u"Corvenna Soft");
  // A list written before the key existed, and a product without a company
  // folder: nothing to remove above the install folder.
  EXPECT_EQ(ParseUninstallList(BuildUninstallList({}, SampleProduct())).companyFolder, u"");
  EXPECT_EQ(ParseUninstallList("Format=1\r\nFile=a.exe\r\n").companyFolder, u"");

  // Each of these would leave a single folder name or add a line: a backslash, "..", a CRLF
  // followed by a File line, a drive, a trailing dot. Building must throw rather than write any of
  // them.
  for (const char16_t* bad : {u"Corvenna\\Soft", u"..", u"Soft\r\nFile=..\\x", u"C:", u"Soft."}) {
    product.companyFolder = bad;
    EXPECT_THROW(BuildUninstallList({}, product), EUninstallList) << testing::PrintToString(bad);
  }
}

TEST(BuildUninstallList, WritesTheDocumentedLines) {
  const std::vector<UninstallMember> members = {
      {u"", u"Drawvane.exe"},
      {u"Lang\\", u"zh-CN.ini"},
      {u"$System$", u"DrawCore.dll"},
      {u"lang\\", u"ZH-cn.INI"},  // the same file again, in other letter case
      {u"", u"UNINST.EXE"},
  };
  // Names carry a language suffix, .0 for the Chinese name and .2 for the English one. The
  // $System$ member is absent because it is not written to the install folder. lang\ZH-cn.INI is
  // dropped as a case-only duplicate of the first spelling. UNINST.EXE keeps its given case and
  // stops a second Uninst.exe being added, and Uninst.lst comes last.
  EXPECT_EQ(BuildUninstallList(members, SampleProduct()),
            "; Uninst.lst: what this product installed, for its uninstaller Uninst.exe\r\n"
            "Format=1\r\n"
            "WindowClass=TfrmImageEditor\r\n"
            "WindowTitle=Drawvane\r\n"
            "WindowTitleAlt=柯雯纳画图\r\n"
            "ProductName.0=柯雯纳画图\r\n"
            "Shortcut.0=柯雯纳画图.lnk\r\n"
            "UninstallKey.0=柯雯纳画图\r\n"
            "ProductName.2=Corvenna Drawvane\r\n"
            "Shortcut.2=Corvenna Drawvane.lnk\r\n"
            "UninstallKey.2=Corvenna Drawvane\r\n"
            "File=Drawvane.exe\r\n"
            "File=Lang\\zh-CN.ini\r\n"
            "File=UNINST.EXE\r\n"
            "File=Uninst.lst\r\n");
}

TEST(BuildUninstallList, NamesShortcutsByTheLinkNameRule) {
  UninstallListProduct product = SampleProduct();
  product.productNameEn = u"Tool 2.0";  // the shortcut drops what follows the last dot
  product.productNameZh = u"";          // no Chinese name: nothing is made in that language
  const UninstallList list = ParseUninstallList(BuildUninstallList({}, product));
  // "Tool 2.0" gives "Tool 2.lnk", because the part after the last dot is cut before ".lnk" is
  // added. The uninstall key keeps the full name.
  EXPECT_EQ(list.shortcuts, std::vector<std::u16string>({u"Tool 2.lnk"}));
  EXPECT_EQ(list.uninstallKeys, std::vector<std::u16string>({u"Tool 2.0"}));
  // Even with no members, the list names the uninstaller and itself, spelled Uninst.exe and
  // Uninst.lst.
  EXPECT_EQ(list.files, std::vector<std::u16string>({u"Uninst.exe", u"Uninst.lst"}));
}

// A CRLF in a name would start a new line of the list, and a backslash would place the shortcut or
// key under another folder. Both throw, and so does a bare LF in a window title.
TEST(BuildUninstallList, RefusesNamesThatCannotBeListed) {
  const std::u16string badNames[] = {u"Corvenna\r\nFile=..\\boot.ini", u"Corvenna\\Drawvane"};
  for (const std::u16string& name : badNames) {
    UninstallListProduct product = SampleProduct();
    product.productNameEn = name;
    EXPECT_THROW(BuildUninstallList({}, product), EUninstallList) << testing::PrintToString(name);
  }
  UninstallListProduct product = SampleProduct();
  product.windowTitle = u"Draw\nvane";
  EXPECT_THROW(BuildUninstallList({}, product), EUninstallList);
}

TEST(ParseUninstallList, ReadsBackWhatWasBuilt) {
  const std::vector<UninstallMember> members = {{u"", u"Drawvane.exe"}, {u"Lang\\en\\", u"readme.txt"}};
  const UninstallList list = ParseUninstallList(BuildUninstallList(members, SampleProduct()));
  EXPECT_EQ(list.windowClass, u"TfrmImageEditor");
  EXPECT_EQ(list.windowTitle, u"Drawvane");
  EXPECT_EQ(list.windowTitleAlt, u"柯雯纳画图");
  EXPECT_EQ(list.productNameZh, u"柯雯纳画图");
  EXPECT_EQ(list.productNameEn, u"Corvenna Drawvane");
  EXPECT_EQ(list.shortcuts, std::vector<std::u16string>({u"柯雯纳画图.lnk", u"Corvenna Drawvane.lnk"}));
  EXPECT_EQ(list.uninstallKeys, std::vector<std::u16string>({u"柯雯纳画图", u"Corvenna Drawvane"}));
  EXPECT_EQ(list.files,
            std::vector<std::u16string>({u"Drawvane.exe", u"Lang\\en\\readme.txt", u"Uninst.exe", u"Uninst.lst"}));
}

// Hand-written lists may use bare LF, a byte-order mark, comments, blank lines, unnumbered or
// other-numbered keys, and a last line without an ending.
TEST(ParseUninstallList, AcceptsHandWrittenVariations) {
  const UninstallList list = ParseUninstallList(
      "\xEF\xBB\xBF"  // byte-order mark
      "; comment\n"
      "\n"
      "Format=1\n"
      "Publisher=Corvenna Software\n"  // unknown keys are skipped
      "WindowTitle=a=b\n"              // the value runs to the end of the line
      "Shortcut=Drawvane.lnk\n"
      "Shortcut.7=DRAWVANE.LNK\n"
      "File=Drawvane.exe\r\n"
      "File=drawvane.EXE");
  EXPECT_EQ(list.windowTitle, u"a=b");
  // The second shortcut and the second file differ from the first only in ASCII case, so each is
  // kept once, in its first spelling.
  EXPECT_EQ(list.shortcuts, std::vector<std::u16string>({u"Drawvane.lnk"}));
  EXPECT_EQ(list.files, std::vector<std::u16string>({u"Drawvane.exe"}));
}

// Each case must throw EUninstallList. The whole list is refused, not read up to the bad line.
TEST(ParseUninstallList, RefusesDamagedOrUnsafeLists) {
  struct Case {
    const char* what;
    std::string text;
  };
  // In the last case, kMaxUninstallListBytes semicolons after the header exceed the limit by the
  // header's length, even though everything after the header is comment.
  const Case cases[] = {
      {"empty", ""},
      {"comments only", "; nothing\r\n"},
      {"no format first", "File=a.txt\r\nFormat=1\r\n"},
      {"newer format", "Format=2\r\n"},
      {"not UTF-8", "Format=1\r\nFile=\xB5\xC4.txt\r\n"},
      {"no equals sign", "Format=1\r\nDrawvane.exe\r\n"},
      {"parent folder", "Format=1\r\nFile=..\\boot.ini\r\n"},
      {"absolute path", "Format=1\r\nFile=C:\\boot.ini\r\n"},
      {"rooted path", "Format=1\r\nFile=\\boot.ini\r\n"},
      {"path not in plain form", "Format=1\r\nFile=Lang/zh.ini\r\n"},
      {"empty path", "Format=1\r\nFile=\r\n"},
      {"shortcut with a folder", "Format=1\r\nShortcut=..\\a.lnk\r\n"},
      {"empty key name", "Format=1\r\nUninstallKey=\r\n"},
      {"nested key name", "Format=1\r\nUninstallKey.2=a\\b\r\n"},
      {"company folder with a path", "Format=1\r\nCompanyFolder=..\\Windows\r\n"},
      {"company folder that is a drive", "Format=1\r\nCompanyFolder=C:\r\n"},
      {"empty company folder", "Format=1\r\nCompanyFolder=\r\n"},
      {"longer than any product's list", "Format=1\r\n" + std::string(kMaxUninstallListBytes, ';')},
  };
  for (const Case& c : cases) EXPECT_THROW(ParseUninstallList(c.text), EUninstallList) << c.what;
}

// More files than any product has: refused at the first one past the limit.
TEST(ParseUninstallList, RefusesMoreFilesThanAnyProductHas) {
  std::string text = "Format=1\n";
  // i runs from 0 to kMaxUninstallListFiles inclusive, which gives one File line past the limit.
  // The expected message spells that limit as 1000000.
  for (size_t i = 0; i <= kMaxUninstallListFiles; ++i) text += "File=" + std::to_string(i) + "\n";
  try {
    ParseUninstallList(text);
    ADD_FAILURE() << "accepted";
  } catch (const EUninstallList& e) {
    EXPECT_NE(std::string(e.what()).find("more than 1000000 files"), std::string::npos) << e.what();
  }
}

// Every File= path goes through the extractor's rule for member paths, so
// the uninstaller deletes nothing the installer could not have written.
TEST(ParseUninstallList, RefusesEveryPathTheMemberRuleRefuses) {
  struct Case {
    const char* path;
    const char* reason;  // a part of the message
  };
  // The first reason is matched in full and shows the message layout: line number, quoted path,
  // the verdict, and the reason the member rule gives.
  const Case cases[] = {
      {"..\\boot.ini", "line 2: path \"..\\boot.ini\" leaves the install folder: a \"..\" part"},
      {"Lang\\.\\a.ini", "a \".\" part"},
      {"Lang\\\\a.ini", "an empty part"},
      {"\\\\?\\C:\\boot.ini", "a UNC or device path"},
      {"\\\\server\\share\\a.ini", "a UNC or device path"},
      {"C:\\boot.ini", "a drive letter"},
      {"a.ini:stream", "a \":\""},
      {"Lang/a.ini", "a \"/\""},
      {"Lang\\", "no file name"},
      {"NUL.txt", "keeps for a device"},
      {"Lang\\COM3\\a.ini", "keeps for a device"},
      {"a.ini.", "ends in a dot or a space"},
      {"a\x7F.ini", "a control character"},
      {"a*.ini", "refuses in names"},
      {"$System$a.dll", "token"},
  };
  for (const Case& c : cases) {
    try {
      ParseUninstallList(std::string("Format=1\r\nFile=") + c.path + "\r\n");
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const EUninstallList& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.path << ": " << e.what();
    }
  }
  // A single 300-letter name is refused although each of its characters is allowed, so length
  // alone is enough to fail.
  const std::string deep = "Format=1\r\nFile=" + std::string(300, 'a') + "\r\n";
  EXPECT_THROW(ParseUninstallList(deep), EUninstallList);
  // Inner spaces and nested folders pass and come back unchanged.
  EXPECT_EQ(ParseUninstallList("Format=1\r\nFile=Lang\\zh\\a b.ini\r\n").files.at(0), u"Lang\\zh\\a b.ini");
}

// ProductName picks the Chinese name for language 0 and the English name for 2. It falls back to
// the other name when the chosen one is empty.
TEST(UninstallList, ProductNameFallsBackToTheOtherLanguage) {
  struct Case {
    std::u16string zh, en;
    int uiLanguage;
    std::u16string name;
  };
  const Case cases[] = {
      {u"柯雯纳画图", u"Corvenna Drawvane", 0, u"柯雯纳画图"},
      {u"柯雯纳画图", u"Corvenna Drawvane", 2, u"Corvenna Drawvane"},
      {u"", u"Corvenna Drawvane", 0, u"Corvenna Drawvane"},
      {u"柯雯纳画图", u"", 2, u"柯雯纳画图"},
  };
  for (const Case& c : cases) {
    UninstallList list;
    list.productNameZh = c.zh;
    list.productNameEn = c.en;
    EXPECT_EQ(list.ProductName(c.uiLanguage), c.name);
  }
}

TEST(SamePath, IgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(SamePath(u"C:\\Program Files\\Uninst.exe", u"c:\\PROGRAM FILES\\uninst.EXE"));
  EXPECT_FALSE(SamePath(u"Uninst.exe", u"Uninst.ex"));
  EXPECT_FALSE(SamePath(u"a\\b", u"a/b"));
  // PathKey is what the hash sets compare: equal exactly where SamePath is.
  EXPECT_EQ(PathKey(u"Lang\\ZH-cn.INI"), PathKey(u"lang\\zh-CN.ini"));
  // U+00C9 and U+00E9 differ only in case outside ASCII, so their keys must stay different.
  EXPECT_NE(PathKey(u"\u00C9.txt"), PathKey(u"\u00E9.txt"));
}

}  // namespace
}  // namespace vo
