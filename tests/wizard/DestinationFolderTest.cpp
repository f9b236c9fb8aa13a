/*
 * Tests how the wizard's destination-folder page proposes an install folder and reacts to edits
 * and browsing, by driving a WizardController against a FakeView and a FakeSystem that record what
 * it shows and what it asks the system. ProposeDefaultFolder runs first in each controller case
 * because it takes the fixed drive letters that the later change handler checks against, and it
 * fills the folder text. The free-space label passes only for text that starts with a fixed drive
 * letter, a colon and a backslash, while Browse shows the label for any folder it picks.
 * ProposeInstallFolder is also tested directly for the order of its sources (uninstall entry,
 * quick-launch shortcut, desktop shortcut, program files folder) and for architecture and per-user
 * scope. CompareVersions and the installed-version notice are tested at the end.
 */
#include <gtest/gtest.h>

#include <map>

#include <set>

#include "FakeWizard.h"
#include "app/Global.h"
#include "datatable/TextConvert.h"
#include "wizard/WizardController.h"

namespace vo::testing {
namespace {

// Built once in English so the expected label and notice strings below can be written out in full.
const WizardTexts kTexts = MakeWizardTexts(kUiEnglish);

// The controller is declared last so that view and system are constructed before it binds
// references to them; reordering the members would hand it unconstructed objects.
struct Wizard {
  FakeView view;
  FakeSystem system;
  // The first string is the name the shortcut lookups record ("Corvenna Drawvane|QuickLaunch");
  // the third is the folder put between the program files folder and the second string, as
  // program_files_last shows.
  WizardController controller{view, system, kTexts, u"Corvenna Drawvane", u"Drawvane", u"Corvenna Soft", nullptr};
};

TEST(DriveTest, ShowsFreeSpaceOnlyForAFixedDriveAndColonBackslash) {
  struct Case {
    const char16_t* text;
    bool shown;
    char16_t queried;  // letter passed to the drive query, 0 for none
  };
  // Both C and c pass because the letter matches the fixed drives regardless of case, yet the
  // query receives the letter as typed. E is not among the fake's fixed drives, and "C:" or "C:/"
  // fail for lack of the colon-backslash form.
  const Case cases[] = {
      {u"C:\\Apps", true, u'C'},
      {u"c:\\Apps", true, u'c'},  // the query gets the letter as typed
      {u"D:\\", true, u'D'},
      {u"C:", false, 0},
      {u"C:/Apps", false, 0},
      {u"C", false, 0},
      {u"E:\\Apps", false, 0},  // not a fixed drive
      {u"\\\\server\\share", false, 0},
      {u"\\Corvenna Soft\\Drawvane", false, 0},
      {u"", false, 0},
      {u"1:\\", false, 0},
      {u"CC:\\", false, 0},
  };
  // A fresh Wizard per case keeps queries and label state from leaking between cases.
  for (const Case& c : cases) {
    Wizard w;
    // Both 'C' and 'c' get an entry because the query uses the typed letter, so "c:\\Apps" must
    // also find 5000.
    w.system.freeBytes = {{u'C', 5000}, {u'c', 5000}, {u'D', 77}};
    w.controller.ProposeDefaultFolder();  // takes the fixed drives
    // Cleared so only the query made by the change handler is counted, not one
    // ProposeDefaultFolder may have made.
    w.system.freeBytesQueries.clear();
    w.view.setupDirText = c.text;
    w.controller.editSetupDirChange();
    EXPECT_EQ(w.view.freeSizeVisible, c.shown) << Utf16ToUtf8(c.text);
    if (c.queried) {
      ASSERT_EQ(w.system.freeBytesQueries, std::vector<char16_t>{c.queried});
      // The label prints the raw byte count, e.g. 5000 gives "Space available: 5000 B"; the digits
      // are ASCII, so widening each char to char16_t is exact.
      const int64_t bytes = w.system.freeBytes[c.queried];
      std::string digits = std::to_string(bytes);
      EXPECT_EQ(w.view.freeSizeText, u"Space available: " + std::u16string(digits.begin(), digits.end()) + u" B");
    } else {
      EXPECT_TRUE(w.system.freeBytesQueries.empty());
    }
  }
}

// Nothing is cached: each passing edit queries again. The count goes 100 to 101, 102 and 103,
// giving three queries and the last value 103 in the label.
TEST(DriveTest, EveryChangeThatPassesUpdatesTheText) {
  Wizard w;
  w.system.freeBytes = {{u'C', 100}};
  w.controller.ProposeDefaultFolder();
  for (const char16_t* text : {u"C:\\", u"C:\\A", u"C:\\Ap"}) {
    w.view.setupDirText = text;
    w.system.freeBytes[u'C'] += 1;
    w.controller.editSetupDirChange();
  }
  // Exactly three queries means ProposeDefaultFolder made none of its own in this setup.
  EXPECT_EQ(w.system.freeBytesQueries.size(), 3u);
  EXPECT_EQ(w.view.freeSizeText, u"Space available: 103 B");
}

// D is fixed but absent from freeBytes; the missing value comes back as -1 and the label is still
// shown, printing it as it is.
TEST(DriveTest, UnreadableDriveStillShowsTheLabel) {
  Wizard w;
  w.controller.ProposeDefaultFolder();
  w.view.setupDirText = u"D:\\Apps";  // D is fixed but the fake has no free space for it
  w.controller.editSetupDirChange();
  EXPECT_TRUE(w.view.freeSizeVisible);
  EXPECT_EQ(w.view.freeSizeText, u"Space available: -1 B");
}

// With an empty fixed-drive list no text can pass the drive test, not even one naming C.
TEST(DriveTest, NoFixedDrivesHidesEverything) {
  Wizard w;
  w.system.fixedDrives = u"";
  w.controller.ProposeDefaultFolder();
  w.view.setupDirText = u"C:\\Apps";
  w.controller.editSetupDirChange();
  EXPECT_FALSE(w.view.freeSizeVisible);
}

// One row per default-folder scenario; lookups is the ordered list of "name|key" strings the fake
// records, so it also proves when the desktop lookup is skipped.
struct ProposalCase {
  const char* name;
  const char16_t* quickLaunch;  // nullptr: no shortcut
  const char16_t* desktop;
  // When true, the fake throws on the QuickLaunch key and the proposal must fall back to the next
  // source.
  bool quickLaunchRaises;
  const char16_t* programFiles;  // nullptr: not set
  const char16_t* proposed;
  bool freeSizeShown;
  std::vector<std::u16string> lookups;
  FolderProposalOrigin origin;  // what the wizard tells the log
};

// A trailing backslash is dropped ("C:\\Tools\\Drawvane\\" becomes "C:\\Tools\\Drawvane"), so a
// drive-root shortcut becomes "C:", which then fails the drive test. Without PROGRAMFILES the
// fallback is the rooted path alone, with no label. The desktop is looked up only after quick
// launch gave nothing.
const ProposalCase kProposals[] = {
    {"quick_launch_wins", u"C:\\Tools\\Drawvane\\", u"D:\\Other\\", false, u"C:\\Program Files",
     u"C:\\Tools\\Drawvane", true, {u"Corvenna Drawvane|QuickLaunch"}, FolderProposalOrigin::QuickLaunchShortcut},
    {"desktop_second", nullptr, u"D:\\Other\\", false, u"C:\\Program Files", u"D:\\Other", true,
     {u"Corvenna Drawvane|QuickLaunch", u"Corvenna Drawvane|Desktop"}, FolderProposalOrigin::DesktopShortcut},
    {"program_files_last", nullptr, nullptr, false, u"C:\\Program Files",
     u"C:\\Program Files\\Corvenna Soft\\Drawvane", true,
     {u"Corvenna Drawvane|QuickLaunch", u"Corvenna Drawvane|Desktop"}, FolderProposalOrigin::ProgramFiles},
    {"no_program_files", nullptr, nullptr, false, nullptr, u"\\Corvenna Soft\\Drawvane", false,
     {u"Corvenna Drawvane|QuickLaunch", u"Corvenna Drawvane|Desktop"}, FolderProposalOrigin::ProgramFiles},
    {"shortcut_in_drive_root", u"C:\\", nullptr, false, u"C:\\Program Files", u"C:", false,
     {u"Corvenna Drawvane|QuickLaunch"}, FolderProposalOrigin::QuickLaunchShortcut},
    {"unreadable_quick_launch_falls_back", nullptr, u"D:\\Other\\", true, u"C:\\Program Files", u"D:\\Other",
     true, {u"Corvenna Drawvane|QuickLaunch", u"Corvenna Drawvane|Desktop"}, FolderProposalOrigin::DesktopShortcut},
};

class Proposal : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(Proposal, FillsTheFolderAndTheLabel) {
  const ProposalCase& c = GetParam();
  Wizard w;
  if (c.quickLaunch) w.system.shortcutDirs[u"QuickLaunch"] = c.quickLaunch;
  if (c.desktop) w.system.shortcutDirs[u"Desktop"] = c.desktop;
  if (c.quickLaunchRaises) w.system.throwingKeys = {u"QuickLaunch"};
  if (c.programFiles) w.system.environment[u"PROGRAMFILES"] = c.programFiles;
  // Both fixed drives get a value so the label can show whichever drive the proposal lands on.
  w.system.freeBytes = {{u'C', 1}, {u'D', 2}};
  w.controller.ProposeDefaultFolder();
  // The fake's fixed drives are C and D in every case, whatever the proposal.
  EXPECT_EQ(w.controller.FixedDriveLetters(), u"CD");
  EXPECT_EQ(w.view.setupDirText, std::u16string(c.proposed));
  EXPECT_EQ(w.view.freeSizeVisible, c.freeSizeShown);
  EXPECT_EQ(w.system.shortcutLookups, c.lookups);
  // ASSERT stops the case before the dereferences below if no proposal was recorded.
  ASSERT_TRUE(w.controller.Proposal().has_value());
  EXPECT_EQ(w.controller.Proposal()->origin, c.origin);
  EXPECT_EQ(w.controller.Proposal()->folder, std::u16string(c.proposed));
}

// Cases are named after their name field, which must stay a unique identifier-like string for the
// generated test names.
INSTANTIATE_TEST_SUITE_P(DefaultFolder, Proposal, ::testing::ValuesIn(kProposals),
                         [](const ::testing::TestParamInfo<ProposalCase>& info) {
                           return std::string(info.param.name);
                         });

// Calls the free function directly, with "Acme" as the folder between program files and the
// product folder, as the third case shows.
TEST(DefaultFolder, ProposalTellsWhereItCameFrom) {
  // The silent installation proposes through the same function and logs this.
  struct Case {
    const char16_t* quickLaunch;
    const char16_t* desktop;
    FolderProposalOrigin origin;
    const char16_t* folder;
  };
  const Case cases[] = {
      {u"C:\\Tools\\", u"D:\\Other\\", FolderProposalOrigin::QuickLaunchShortcut, u"C:\\Tools"},
      {nullptr, u"D:\\Other\\", FolderProposalOrigin::DesktopShortcut, u"D:\\Other"},
      {nullptr, nullptr, FolderProposalOrigin::ProgramFiles, u"C:\\Program Files\\Acme\\Drawvane"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.environment[u"PROGRAMFILES"] = u"C:\\Program Files";
    if (c.quickLaunch) system.shortcutDirs[u"QuickLaunch"] = c.quickLaunch;
    if (c.desktop) system.shortcutDirs[u"Desktop"] = c.desktop;
    const FolderProposal proposal = ProposeInstallFolder(system, u"Corvenna Drawvane", u"Drawvane", u"Acme");
    EXPECT_EQ(proposal.origin, c.origin);
    EXPECT_EQ(proposal.folder, std::u16string(c.folder));
  }
}

// The uninstall entry comes before the shortcuts, and only an entry whose
// folder still holds the product counts.
TEST(DefaultFolder, UninstallEntryComesFirstWhenItsFolderHoldsTheProduct) {
  struct Case {
    const char* name;
    std::vector<RegisteredInstallation> entries;
    std::set<std::u16string> files;
    bool registryRaises;
    FolderProposalOrigin origin;
    const char16_t* folder;
    const char16_t* version;
  };
  // A quick-launch shortcut is always present, so a refused entry shows as the QuickLaunchShortcut
  // fallback to "C:\\Tools".
  const std::u16string ql = u"C:\\Tools\\";
  // An entry counts when its folder holds Uninst.exe or the product's exe, here Drawvane.exe. Its
  // folder must carry a drive letter or be a share; relative, driveless or forward-slash paths are
  // refused. Entries are tried in order and the first accepted wins, and a throwing registry falls
  // back to the shortcuts. installedVersion is empty unless the proposal came from an entry.
  const Case cases[] = {
      {"entry_beats_shortcuts", {{u"E:\\Apps\\Drawvane", u"3.1", u"HKLM"}}, {u"E:\\Apps\\Drawvane\\Uninst.exe"},
       false, FolderProposalOrigin::UninstallEntry, u"E:\\Apps\\Drawvane", u"3.1"},
      {"product_exe_is_enough", {{u"E:\\Apps\\Drawvane\\", u"3.1", u"HKLM"}}, {u"E:\\Apps\\Drawvane\\Drawvane.exe"},
       false, FolderProposalOrigin::UninstallEntry, u"E:\\Apps\\Drawvane", u"3.1"},
      {"removed_product_proposes_nothing", {{u"E:\\Apps\\Drawvane", u"3.1", u"HKLM"}}, {}, false,
       FolderProposalOrigin::QuickLaunchShortcut, u"C:\\Tools", u""},
      {"first_accepted_entry_wins",
       {{u"E:\\Gone", u"3.0", u"HKLM 64"}, {u"F:\\Kept", u"3.1", u"HKLM 32"}, {u"G:\\Too", u"3.2", u"HKCU"}},
       {u"F:\\Kept\\Uninst.exe", u"G:\\Too\\Uninst.exe"}, false, FolderProposalOrigin::UninstallEntry, u"F:\\Kept",
       u"3.1"},
      {"relative_location_refused", {{u"Apps\\Drawvane", u"3.1", u"HKLM"}}, {u"Apps\\Drawvane\\Uninst.exe"}, false,
       FolderProposalOrigin::QuickLaunchShortcut, u"C:\\Tools", u""},
      {"rooted_without_drive_refused", {{u"\\Apps", u"3.1", u"HKLM"}}, {u"\\Apps\\Uninst.exe"}, false,
       FolderProposalOrigin::QuickLaunchShortcut, u"C:\\Tools", u""},
      // Windows reads "/" as a separator, so the file check would pass for a
      // folder the proposal could not name the same way.
      {"forward_slash_refused", {{u"C:\\Apps/Drawvane", u"3.1", u"HKLM"}}, {u"C:\\Apps/Drawvane\\Uninst.exe"}, false,
       FolderProposalOrigin::QuickLaunchShortcut, u"C:\\Tools", u""},
      {"share_accepted", {{u"\\\\srv\\share\\Drawvane", u"3.1", u"HKCU"}}, {u"\\\\srv\\share\\Drawvane\\Uninst.exe"},
       false, FolderProposalOrigin::UninstallEntry, u"\\\\srv\\share\\Drawvane", u"3.1"},
      {"drive_root", {{u"D:\\", u"1", u"HKLM"}}, {u"D:\\Uninst.exe"}, false, FolderProposalOrigin::UninstallEntry,
       u"D:", u"1"},
      {"unreadable_registry_falls_back", {{u"E:\\Apps", u"3.1", u"HKLM"}}, {u"E:\\Apps\\Uninst.exe"}, true,
       FolderProposalOrigin::QuickLaunchShortcut, u"C:\\Tools", u""},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.shortcutDirs[u"QuickLaunch"] = ql;
    system.registered = c.entries;
    system.existingFiles = c.files;
    // Makes the fake throw when the registered installations are read.
    system.registryRaises = c.registryRaises;
    const FolderProposal proposal = ProposeInstallFolder(system, u"Corvenna Drawvane", u"Drawvane", u"Acme");
    EXPECT_EQ(proposal.origin, c.origin) << c.name;
    EXPECT_EQ(proposal.folder, std::u16string(c.folder)) << c.name;
    EXPECT_EQ(proposal.installedVersion, std::u16string(c.version)) << c.name;
    // The shortcuts are not looked at once an entry was accepted.
    EXPECT_EQ(system.shortcutLookups.empty(), c.origin == FolderProposalOrigin::UninstallEntry) << c.name;
  }
}

// An x64 installer passes over an x86 installation (and a shortcut into
// it): it is replaced, so the proposal is the native folder or another
// installation of its own kind, and the first one passed over is named.
TEST(DefaultFolder, AnInstallationOfTheOtherArchitectureIsPassedOver) {
  struct Case {
    const char* name;
    std::vector<RegisteredInstallation> entries;
    const char16_t* quickLaunch;
    FolderProposalOrigin origin;
    const char16_t* folder;
    const char16_t* replaced;
  };
  // Marked as the other architecture: it is never proposed, but the first such entry is reported
  // in replacedFolder and replacedVersion.
  RegisteredInstallation x86{u"C:\\Program Files (x86)\\Acme\\Drawvane", u"3.0", u"HKLM 32"};
  x86.otherArchitecture = true;
  const RegisteredInstallation x64{u"E:\\Apps\\Drawvane", u"3.1", u"HKLM 64"};
  // its_shortcut_too shows a shortcut into the replaced folder is recognised case-insensitively
  // and despite the trailing backslash, so it is skipped too; a shortcut elsewhere still counts.
  const Case cases[] = {
      {"x86_only", {x86}, nullptr, FolderProposalOrigin::ProgramFiles, u"C:\\Program Files\\Acme\\Drawvane",
       u"C:\\Program Files (x86)\\Acme\\Drawvane"},
      {"its_shortcut_too", {x86}, u"c:\\program files (x86)\\acme\\drawvane\\", FolderProposalOrigin::ProgramFiles,
       u"C:\\Program Files\\Acme\\Drawvane", u"C:\\Program Files (x86)\\Acme\\Drawvane"},
      {"another_shortcut_counts", {x86}, u"D:\\Tools\\", FolderProposalOrigin::QuickLaunchShortcut, u"D:\\Tools",
       u"C:\\Program Files (x86)\\Acme\\Drawvane"},
      {"an_x64_installation_is_proposed", {x86, x64}, nullptr, FolderProposalOrigin::UninstallEntry,
       u"E:\\Apps\\Drawvane", u"C:\\Program Files (x86)\\Acme\\Drawvane"},
      {"x64_only", {x64}, nullptr, FolderProposalOrigin::UninstallEntry, u"E:\\Apps\\Drawvane", u""},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.environment[u"PROGRAMFILES"] = u"C:\\Program Files";
    if (c.quickLaunch) system.shortcutDirs[u"QuickLaunch"] = c.quickLaunch;
    system.registered = c.entries;
    // Both folders hold Uninst.exe, so the only reason to pass over the x86 entry is its
    // architecture.
    system.existingFiles = {u"C:\\Program Files (x86)\\Acme\\Drawvane\\Uninst.exe", u"E:\\Apps\\Drawvane\\Uninst.exe"};
    const FolderProposal proposal = ProposeInstallFolder(system, u"Corvenna Drawvane", u"Drawvane", u"Acme");
    EXPECT_EQ(proposal.origin, c.origin) << c.name;
    EXPECT_EQ(proposal.folder, std::u16string(c.folder)) << c.name;
    EXPECT_EQ(proposal.replacedFolder, std::u16string(c.replaced)) << c.name;
    // Checks the version only when a folder was replaced; an empty replaced string skips it, as in
    // x64_only.
    if (*c.replaced) EXPECT_EQ(proposal.replacedVersion, u"3.0") << c.name;
  }
}

// A product for one user looks only at the user's own entries and proposes
// the user's programs folder.
TEST(DefaultFolder, AProductForOneUserStaysInTheUsersFolders) {
  // Only inUserHive separates the two entries; the hive strings are just labels.
  RegisteredInstallation machine{u"E:\\Apps\\Drawvane", u"3.1", u"HKEY_LOCAL_MACHINE\\..."};
  RegisteredInstallation user{u"F:\\Mine\\Drawvane", u"3.2", u"HKEY_CURRENT_USER\\..."};
  user.inUserHive = true;
  struct Case {
    const char* name;
    std::vector<RegisteredInstallation> entries;
    std::map<std::u16string, std::u16string> environment;
    bool perUser;
    const char16_t* folder;
  };
  // LOCALAPPDATA carries a trailing backslash yet the expected path has a single separator before
  // "Programs". The xp map has no LOCALAPPDATA, so the folder is built from USERPROFILE plus
  // "Local Settings\\Application Data".
  const std::map<std::u16string, std::u16string> vista = {{u"LOCALAPPDATA", u"C:\\Users\\li\\AppData\\Local\\"},
                                                         {u"PROGRAMFILES", u"C:\\Program Files"}};
  const std::map<std::u16string, std::u16string> xp = {{u"USERPROFILE", u"C:\\Documents and Settings\\li"},
                                                       {u"PROGRAMFILES", u"C:\\Program Files"}};
  // With perUser set, the machine entry is ignored and the user's entry wins; without it, the
  // first entry (the machine one) wins as before.
  const Case cases[] = {
      {"user_default", {}, vista, true, u"C:\\Users\\li\\AppData\\Local\\Programs\\Acme\\Drawvane"},
      {"user_default_on_xp", {}, xp, true,
       u"C:\\Documents and Settings\\li\\Local Settings\\Application Data\\Programs\\Acme\\Drawvane"},
      {"a_machine_entry_is_another_scope", {machine}, vista, true,
       u"C:\\Users\\li\\AppData\\Local\\Programs\\Acme\\Drawvane"},
      {"the_users_entry", {machine, user}, vista, true, u"F:\\Mine\\Drawvane"},
      {"for_every_user_as_before", {machine, user}, vista, false, u"E:\\Apps\\Drawvane"},
      {"for_every_user_default", {}, vista, false, u"C:\\Program Files\\Acme\\Drawvane"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.environment = c.environment;
    system.registered = c.entries;
    system.existingFiles = {u"E:\\Apps\\Drawvane\\Uninst.exe", u"F:\\Mine\\Drawvane\\Uninst.exe"};
    const FolderProposal proposal =
        ProposeInstallFolder(system, u"Corvenna Drawvane", u"Drawvane", u"Acme", c.perUser);
    EXPECT_EQ(proposal.folder, std::u16string(c.folder)) << c.name;
  }
}

// Versions are split on dots and compared part by part as numbers, with a missing part counting as
// 0. An empty part, a non-digit character or a part too large for the number type gives Other. For
// example "3.9" against "3.10" compares 9 with 10, so Older.
TEST(DefaultFolder, VersionsCompareNumericallyPartByPart) {
  struct Case {
    const char16_t* installed;
    const char16_t* ours;
    VersionRelation relation;
  };
  const Case cases[] = {
      {u"3.1", u"3.2", VersionRelation::Older},
      {u"3.9", u"3.10", VersionRelation::Older},  // not compared as text
      {u"3.10", u"3.9", VersionRelation::Newer},
      {u"3.2", u"3.2", VersionRelation::Same},
      {u"3.2", u"3.2.0", VersionRelation::Same},  // a missing part is 0
      {u"3.2.1", u"3.2", VersionRelation::Newer},
      {u"03.2", u"3.2", VersionRelation::Same},
      {u"2", u"10", VersionRelation::Older},
      {u"3.1 beta", u"3.2", VersionRelation::Other},
      {u"3.2", u"v3.2", VersionRelation::Other},
      {u"", u"3.2", VersionRelation::Other},
      {u"3..2", u"3.2", VersionRelation::Other},
      {u"3.2.", u"3.2", VersionRelation::Other},
      {u".3", u"3.2", VersionRelation::Other},
      {u"99999999999999999999999", u"3.2", VersionRelation::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.installed, c.ours), c.relation) << Utf16ToUtf8(c.installed) << " vs "
                                                                << Utf16ToUtf8(c.ours);
  }
}

TEST(DefaultFolder, EntryProposalShowsTheInstalledVersion) {
  Wizard w;
  w.controller.SetProductVersion(u"3.2");
  w.system.registered = {{u"E:\\Apps\\Drawvane", u"3.1", u"HKLM"}};
  w.system.existingFiles = {u"E:\\Apps\\Drawvane\\Uninst.exe"};
  w.controller.ProposeDefaultFolder();
  EXPECT_EQ(w.view.setupDirText, u"E:\\Apps\\Drawvane");
  EXPECT_EQ(w.view.folderNotices,
            std::vector<std::u16string>{u"Version 3.1 is installed in this folder and will be updated to 3.2."});
  EXPECT_EQ(w.controller.Proposal()->origin, FolderProposalOrigin::UninstallEntry);

  // Nothing installed, or a folder from the command line: no notice.
  for (const char16_t* preset : {u"", u"D:\\Else"}) {
    // An empty preset counts as no preset, so the proposal runs and finds nothing installed;
    // "D:\\Else" skips the proposal, so no notice is shown either way.
    Wizard plain;
    plain.controller.ProposeDefaultFolder(preset);
    EXPECT_TRUE(plain.view.folderNotices.empty());
  }
}

// A preset folder replaces the proposal: no shortcut is looked up and Proposal() stays empty, yet
// the fixed drives are still taken for the drive test.
TEST(DefaultFolder, AFolderFromTheCommandLineTakesThePlaceOfTheProposal) {
  struct Case {
    const char16_t* preset;
    bool freeSizeShown;  // the drive test applies to it as to any text
  };
  const Case cases[] = {
      {u"D:\\Some Folder\\With Spaces", true},
      {u"\\\\server\\share\\Drawvane", false},
  };
  for (const Case& c : cases) {
    Wizard w;
    w.system.shortcutDirs[u"QuickLaunch"] = u"C:\\Tools\\";
    w.controller.ProposeDefaultFolder(c.preset);
    EXPECT_EQ(w.view.setupDirText, std::u16string(c.preset));
    EXPECT_EQ(w.view.freeSizeVisible, c.freeSizeShown);
    EXPECT_TRUE(w.system.shortcutLookups.empty());
    EXPECT_FALSE(w.controller.Proposal().has_value());
    EXPECT_EQ(w.controller.FixedDriveLetters(), u"CD");
  }
}

// The view already holds the text the proposal computes, so no change event fires: nothing is
// queried and the label keeps the "(designed)" text it already held.
TEST(DefaultFolder, SameTextAsDesignedIsNoChange) {
  Wizard w;
  w.system.environment[u"PROGRAMFILES"] = u"C:\\Program Files";
  w.view.setupDirText = u"C:\\Program Files\\Corvenna Soft\\Drawvane";
  w.controller.ProposeDefaultFolder();
  EXPECT_TRUE(w.system.freeBytesQueries.empty());
  EXPECT_EQ(w.view.freeSizeText, u"(designed)");
}

// "C:" fails the drive test first, hiding the label; a cancelled browse returns an empty string
// and leaves both the text and the hidden label untouched.
TEST(Browse, CancelledChangesNothing) {
  Wizard w;
  w.controller.ProposeDefaultFolder();
  w.view.setupDirText = u"C:";
  w.controller.editSetupDirChange();
  w.system.browseResult = u"";
  w.controller.btnBrowseClick();
  EXPECT_EQ(w.system.browsePrompts, std::vector<std::u16string>{u"Select or create a new folder:"});
  EXPECT_EQ(w.view.setupDirText, u"C:");
  EXPECT_FALSE(w.view.freeSizeVisible);
}

// Browse shows the label for whatever folder it picks and queries it itself. E:\\Removable fails
// the change handler's test, so 1 query; C:\\Apps passes it as well, so 2; the proposed text
// raises no change event, so 1.
TEST(Browse, PickedFolderEnablesInstallEvenOffTheFixedDrives) {
  struct Case {
    const char16_t* picked;
    int queries;  // the change handler's query (if its test passes) and Browse's own
  };
  const Case cases[] = {
      {u"E:\\Removable", 1},
      {u"C:\\Apps", 2},
      {u"C:\\Program Files\\Corvenna Soft\\Drawvane", 1},  // same text: no change event
  };
  for (const Case& c : cases) {
    Wizard w;
    w.system.environment[u"PROGRAMFILES"] = u"C:\\Program Files";
    w.system.freeBytes = {{u'C', 1}, {u'E', 64}};
    w.controller.ProposeDefaultFolder();
    w.system.freeBytesQueries.clear();
    // Hidden by hand so the check below proves that Browse itself showed the label.
    w.view.freeSizeVisible = false;
    w.system.browseResult = c.picked;
    w.controller.btnBrowseClick();
    EXPECT_EQ(w.view.setupDirText, std::u16string(c.picked));
    EXPECT_TRUE(w.view.freeSizeVisible);
    EXPECT_EQ(static_cast<int>(w.system.freeBytesQueries.size()), c.queries);
    w.controller.RefreshView();
  }
}

// The label Browse showed lasts only until the next edit: E is not fixed, so the change handler
// hides it again.
TEST(Browse, NextEditAppliesTheDriveTestAgain) {
  Wizard w;
  w.controller.ProposeDefaultFolder();
  w.system.browseResult = u"E:\\Removable";
  w.controller.btnBrowseClick();
  EXPECT_TRUE(w.view.freeSizeVisible);
  w.view.setupDirText = u"E:\\Removable\\X";
  w.controller.editSetupDirChange();
  EXPECT_FALSE(w.view.freeSizeVisible);
}

}  // namespace
}  // namespace vo::testing
