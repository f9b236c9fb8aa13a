// The product settings as the installer reads them from its string table:
// the conversion of the freeware setting, the order and language of the
// reads, and the values of the optional settings when a product sets none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/Language.h"
#include "settings/ProductSettings.h"
#include "text/DecimalNumber.h"
#include "text/Unicode.h"

namespace vo {
namespace {

// Setting 1009: a number in the user's format reads true when not zero;
// otherwise True/False in any letter case; anything else is an error.
struct BoolCase {
  // The setting's text exactly as stored, blanks included.
  const char16_t* text;
  // Installed with SetDecimalSeparator before each conversion, so the same text can be valid under
  // one separator and invalid under the other.
  char16_t separator;
  int expected;  // 1 true, 0 false, -1 invalid
};

// Worked cases: "2,5" is invalid with '.' but true with ','. A lone separator is a number with no
// digits, which reads as zero and so false, yet "." is invalid when ',' is the separator. Blanks
// around a number are accepted (" 0 "), blanks around a word are not (" True"). An exponent needs
// digits ("1e" fails), and hexadecimal is refused.
const BoolCase kBoolCases[] = {
    {u"-1", u'.', 1},     {u"1", u'.', 1},        {u"2.5", u'.', 1},     {u"0", u'.', 0},
    {u"0.0", u'.', 0},    {u" 0 ", u'.', 0},      {u"+0", u'.', 0},      {u"-0", u'.', 0},
    {u"00", u'.', 0},     {u"1e3", u'.', 1},      {u"0E+5", u'.', 0},    {u".5", u'.', 1},
    {u"5.", u'.', 1},     {u"True", u'.', 1},     {u"tRUE", u'.', 1},    {u"TRUE", u'.', 1},
    {u"False", u'.', 0},  {u"false", u'.', 0},    {u"yes", u'.', -1},    {u"", u'.', -1},
    {u" ", u'.', -1},     {u"1e", u'.', -1},      {u"- 1", u'.', -1},    {u"1 2", u'.', -1},
    {u" True", u'.', -1}, {u"Truex", u'.', -1},   {u"2,5", u'.', -1},    {u"2,5", u',', 1},
    {u"0,0", u',', 0},    {u"2.5", u',', -1},     {u"0x10", u'.', -1},   {u"-", u'.', -1},
    {u".", u'.', 0},      {u"+.", u'.', 0},       {u".", u',', -1},      {u",", u',', 0},
    // A zero digit last must not hide the non-zero digits before it.
    {u"10", u'.', 1},     {u"2.0", u'.', 1},      {u"0.50", u'.', 1},
};

// The separator is shared state, so the test sets it for each case and passes 0 after the loop
// instead of leaving the last case's ','. Failures are non-fatal, so that reset always runs.
TEST(Settings, IsFreewareConversion) {
  for (const BoolCase& c : kBoolCases) {
    SetDecimalSeparator(c.separator);
    const std::string shown = Utf16ToUtf8(c.text);
    if (c.expected < 0) {
      try {
        SettingToBoolean(c.text);
        ADD_FAILURE() << "'" << shown << "' converted";
      } catch (const EProductSettingError& e) {
        // The message quotes the text unchanged.
        EXPECT_EQ(e.Message(), u"'" + std::u16string(c.text) + u"' is not a valid boolean value");
      }
    } else {
      bool value = false;
      // Preset to false so that a throw leaves a defined value for the comparison below.
      EXPECT_NO_THROW(value = SettingToBoolean(c.text)) << shown;
      EXPECT_EQ(value, c.expected == 1) << shown;
    }
  }
  SetDecimalSeparator(0);
}

// Empty text means Ask and letter case is ignored. A trailing blank or any other word is refused
// with a message listing the three words.
TEST(Settings, DowngradePolicyFromItsWords) {
  const std::pair<const char16_t*, DowngradePolicy> accepted[] = {
      {u"", DowngradePolicy::Ask},         {u"ask", DowngradePolicy::Ask},
      {u"ALLOW", DowngradePolicy::Allow},  {u"Refuse", DowngradePolicy::Refuse},
  };
  for (const auto& [text, policy] : accepted) EXPECT_EQ(DowngradePolicyFromSetting(text), policy) << Utf16ToUtf8(text);
  for (const char16_t* text : {u"yes", u"allow ", u"0", u"refused"}) {
    try {
      DowngradePolicyFromSetting(text);
      ADD_FAILURE() << Utf16ToUtf8(text) << " accepted";
    } catch (const EProductSettingError& e) {
      EXPECT_NE(e.Message().find(u"ask, allow or refuse"), std::u16string::npos);
    }
  }
}

TEST(Settings, ScopeFromItsWords) {
  // Empty text and "machine" mean per-machine, and "User" means per-user; near misses such as
  // "users" or a trailing blank throw.
  for (const auto& [text, perUser] : {std::pair{u"", false}, std::pair{u"machine", false}, std::pair{u"User", true}}) {
    EXPECT_EQ(PerUserFromSetting(text), perUser) << Utf16ToUtf8(text);
  }
  for (const char16_t* text : {u"users", u"all", u"user "}) {
    EXPECT_THROW(PerUserFromSetting(text), EProductSettingError) << Utf16ToUtf8(text);
  }
}

// The program's and the company folder's names are joined to folders: an
// installer made without the tool's checks may not name a way out.
TEST(Settings, NamesThatWouldLeaveTheirFolderAreInvalid) {
  struct Case {
    const char16_t* exeName;
    const char16_t* companyFolder;
    bool valid;
  };
  // A lone "." as company folder is accepted, but a name ending in a dot, containing a separator,
  // a drive prefix, ".." or a control character is refused.
  const Case cases[] = {
      {u"Drawvane", u"Corvenna Soft", true},  {u"Drawvane 2", u".", true},    {u"..\\..\\evil", u"", false},
      {u"sub/evil", u"", false},              {u"C:evil", u"", false},       {u"..", u"", false},
      {u"Drawvane", u"..\\Windows", false},  {u"Drawvane", u"Acme.", false}, {u"a\u0001b", u"", false},
  };
  for (const Case& c : cases) {
    auto load = [&](int id) -> std::u16string {
      // Setting 1009 is answered with "-1" so the freeware conversion passes and the read reaches
      // the name checks. Every other id reads as empty.
      if (id == kSettingIsFreeware) return u"-1";
      if (id == kSettingExeBaseName) return c.exeName;
      if (id == kSettingCompanyFolder) return c.companyFolder;
      return u"";
    };
    if (c.valid) {
      EXPECT_NO_THROW(ReadProductSettings(load, kUiEnglish)) << Utf16ToUtf8(c.exeName);
      continue;
    }
    try {
      ReadProductSettings(load, kUiEnglish);
      ADD_FAILURE() << Utf16ToUtf8(c.exeName) << " / " << Utf16ToUtf8(c.companyFolder) << " accepted";
    } catch (const EProductSettingError& e) {
      // The same wording covers both the program name and the company folder.
      EXPECT_NE(e.Message().find(u"must be a name without a folder"), std::u16string::npos);
    }
  }
}

// One read scenario: the interface language, the stored 1009 text, the ids that must be requested
// in that order, and the results expected when the read succeeds.
struct ReadCase {
  const char* name;
  int language;
  std::u16string isFreeware;
  // The exact ids requested, in order. Invalid scenarios list only the reads made before the
  // throw.
  std::vector<int> reads;
  bool valid;
  std::u16string productName;
  std::u16string publisherEn = u"";    // 1014 as stored
  std::u16string companyFolder = u"";  // 1013 as stored
  // A stored 1013 that is empty yields the built-in company folder, and "." yields none.
  std::u16string expectedCompany = u"Corvenna Soft";
  // An empty publisher or home page in the table means the built-in text for the interface
  // language.
  std::u16string expectedPublisher = u"";
  std::u16string expectedHomePage = u"";
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadSettings : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettings, OrderAndLanguage) {
  const ReadCase& c = GetParam();
  std::vector<int> reads;
  // Records each id in call order, so the test catches both a changed order and a read of the
  // other language's ids. Only the required settings get fixed texts; the rest read as empty.
  auto load = [&](int id) -> std::u16string {
    reads.push_back(id);
    switch (id) {
      case kSettingProductNameEn: return u"Corvenna Drawvane";
      case kSettingProductNameZh: return u"柯雯纳画图";
      case kSettingIsFreeware: return c.isFreeware;
      case kSettingExeBaseName: return u"Drawvane";
      case kSettingProductVersion: return u"2.0";
      case kSettingRequiredSpaceText: return u"7 MB";
      case kSettingPublisherEn: return c.publisherEn;
      case kSettingCompanyFolder: return c.companyFolder;
      default: return u"";
    }
  };
  if (c.valid) {
    ProductSettings s = ReadProductSettings(load, c.language);
    EXPECT_EQ(s.ProductName, c.productName);
    EXPECT_EQ(s.ExeBaseName, u"Drawvane");
    EXPECT_EQ(s.ProductVersion, u"2.0");
    EXPECT_EQ(s.RequiredSpaceText, u"7 MB");
    // Among the valid scenarios 1009 is either "-1" (freeware) or "0".
    EXPECT_EQ(s.IsFreeware, c.isFreeware == u"-1");
    EXPECT_EQ(s.CompanyFolder, c.expectedCompany);
    EXPECT_EQ(s.Publisher, c.expectedPublisher);
    EXPECT_EQ(s.HomePage, c.expectedHomePage);
  } else {
    EXPECT_THROW(ReadProductSettings(load, c.language), EProductSettingError);
  }
  // Checked for invalid scenarios too: reading stops at 1009, before any name, publisher or home
  // page is requested.
  EXPECT_EQ(reads, c.reads);
}

// The optional settings come last, only those of the interface language, and
// an empty one means the value every installer had before it existed.
const ReadCase kReadCases[] = {
    {"chinese_never_reads_1004", kUiChinese, u"-1", {1010, 1011, 1012, 1009, 1005, 1013, 1015, 1017, 1018, 1019}, true,
     u"柯雯纳画图", u"", u"", u"Corvenna Soft", u"柯雯纳软件工作室", u"http://www.corvenna.com/cn/"},
    {"english_never_reads_1005", kUiEnglish, u"-1", {1010, 1011, 1012, 1009, 1004, 1013, 1014, 1016, 1018, 1019}, true,
     u"Corvenna Drawvane", u"", u"", u"Corvenna Soft", u"Corvenna Software", u"http://www.corvenna.com/"},
    {"shareware_with_own_publisher_and_company", kUiEnglish, u"0", {1010, 1011, 1012, 1009, 1004, 1013, 1014, 1016, 1018, 1019},
     true, u"Corvenna Drawvane", u"Acme Ltd", u"Acme Tools", u"Acme Tools", u"Acme Ltd", u"http://www.corvenna.com/"},
    {"no_company_folder", kUiEnglish, u"-1", {1010, 1011, 1012, 1009, 1004, 1013, 1014, 1016, 1018, 1019}, true,
     u"Corvenna Drawvane", u"", u".", u"", u"Corvenna Software", u"http://www.corvenna.com/"},
    {"invalid_stops_after_1009", kUiEnglish, u"yes", {1010, 1011, 1012, 1009}, false, u""},
    {"missing_1009_is_invalid", kUiChinese, u"", {1010, 1011, 1012, 1009}, false, u""},
};

// Required reads come first (1010, 1011, 1012, then 1009). The product name, publisher and home
// page are then read only in the interface language: 1005, 1015 and 1017 for Chinese, 1004, 1014
// and 1016 for English, with 1013, 1018 and 1019 between and after them.
INSTANTIATE_TEST_SUITE_P(Settings, ReadSettings, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(Settings, DefaultInstallFolder) {
  // Parts are joined with backslashes. An empty company is skipped without a doubled separator,
  // while an empty base still leaves a leading backslash.
  EXPECT_EQ(DefaultInstallFolder(u"C:\\Program Files", u"Corvenna Soft", u"Drawvane"),
            u"C:\\Program Files\\Corvenna Soft\\Drawvane");
  EXPECT_EQ(DefaultInstallFolder(u"C:\\Program Files", u"", u"Drawvane"), u"C:\\Program Files\\Drawvane");
  EXPECT_EQ(DefaultInstallFolder(u"", u"Acme", u"Tool"), u"\\Acme\\Tool");
  EXPECT_EQ(CompanyFolderFromSetting(u""), u"Corvenna Soft");
  // A lone "." is the way to ask for no company folder; other text, backslashes included, is
  // returned unchanged.
  EXPECT_EQ(CompanyFolderFromSetting(u"."), u"");
  EXPECT_EQ(CompanyFolderFromSetting(u"Acme\\Tools"), u"Acme\\Tools");
}

}  // namespace
}  // namespace vo
