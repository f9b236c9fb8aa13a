/*
 * Checks the shell-link helpers against two independent sources: the folder paths stored under
 * Explorer's Shell Folders registry key, and links written or read directly through the shell link
 * COM object. The fixture holds a COM apartment, a temporary folder for the fake program files
 * that links point to, and a list of paths the tests create in the real desktop, Start menu and
 * Quick Launch folders. That list is emptied on destruction, in order. The tests therefore need a
 * user profile with those registry values, and rights to write the all-users desktop and Programs
 * folders.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <set>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "shell/Registry.h"
#include "shell/ShellLinks.h"

namespace vo {
namespace {

using test::CreateFolders;
using test::FileExists;
using test::SamePath;
using test::U8;

// Every expected folder in these tests is read from values under this key, in HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE.
const std::u16string kShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Quick Launch has no value of its own; its folder is the AppData value followed by this suffix.
const std::u16string kQuickLaunchSuffix = u"\\Microsoft\\Internet Explorer\\Quick Launch";

std::u16string ShellFolderValue(HKEY root, const std::u16string& name) {
  return RegReadStringValue(root, kShellFolders, name);
}

struct LinkInfo {
  std::u16string path, workingDirectory, arguments, description;
};

// Reads a link file through the shell link object directly.
LinkInfo ReadLink(const std::u16string& linkPath) {
  // Any failure to create the object, get IPersistFile or load the file returns every field empty,
  // so a missing or broken link reads as an empty LinkInfo.
  LinkInfo info;
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
      FAILED(file->Load(WStr(linkPath), STGM_READ)))
    return info;
  // The buffer holds MAX_PATH + 1 zeroed characters but each call is given MAX_PATH, so the text
  // always ends in a terminator.
  wchar_t text[MAX_PATH + 1] = {};
  // GetPath can succeed with S_FALSE and no path, so only S_OK is taken as a path.
  if (link->GetPath(text, MAX_PATH, nullptr, 0) == S_OK) info.path = U16(text);
  // Cleared between reads so that a call that writes nothing does not leave the previous field's
  // text behind.
  text[0] = 0;
  if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) info.workingDirectory = U16(text);
  text[0] = 0;
  if (SUCCEEDED(link->GetArguments(text, MAX_PATH))) info.arguments = U16(text);
  text[0] = 0;
  if (SUCCEEDED(link->GetDescription(text, MAX_PATH))) info.description = U16(text);
  return info;
}

// Writes a link file to target through the shell link object directly.
void WriteLink(const std::u16string& linkPath, const std::u16string& target) {
  // Only the path is set, so links made here have no working directory, arguments or description.
  // An ASSERT failure returns from this helper only, and the calling test goes on.
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  ASSERT_HRESULT_SUCCEEDED(
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()));
  ASSERT_HRESULT_SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void()));
  link->SetPath(WStr(target));
  ASSERT_HRESULT_SUCCEEDED(file->Save(WStr(linkPath), TRUE));
}

std::set<std::string> FolderListing(const std::u16string& folder) {
  // Returns an empty set when the folder cannot be listed. A non-root folder lists its "." and
  // ".." entries as well.
  std::set<std::string> names;
  WIN32_FIND_DATAW entry;
  UniqueFindHandle find(::FindFirstFileW(WStr(folder + u"\\*"), &entry));
  if (find) {
    do names.insert(U8(U16(entry.cFileName)));
    while (::FindNextFileW(find.get(), &entry));
  }
  return names;
}

// A Programs folder (CSIDL_PROGRAMS, the user's; CSIDL_COMMON_PROGRAMS, all
// users') as the shell names it.
std::u16string ProgramsFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // Gives an empty path if the shell cannot name the folder; callers assert it is not empty before
  // relying on it.
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return U16(path);
}

class ShellLinksTest : public ::testing::Test {
 protected:
  // Each path is tried both as a file and as a folder, so one list can hold both. A folder is
  // removed only once it is empty, so its files must come before it in the list.
  ~ShellLinksTest() override {
    for (const std::u16string& path : fCreated) {
      ::DeleteFileW(WStr(path));
      ::RemoveDirectoryW(WStr(path));
    }
  }

  // A file that stands for an installed program, under the test's folder.
  std::u16string MakeTarget(const std::u16string& relativePath) {
    const std::u16string path = fTemp.path() + u"\\" + relativePath;
    // PathFolderPart ends with the separator, which is cut off before the folders are made.
    CreateFolders(PathFolderPart(path).substr(0, PathFolderPart(path).size() - 1));
    // Any content will do; the file only has to exist for the link to point at.
    test::WriteFileBytes(path, "MZ");
    return path;
  }
  // A path the test writes to outside its own folder, removed at the end.
  std::u16string Remember(const std::u16string& path) {
    fCreated.push_back(path);
    return path;
  }

  ComApartment fCom;
  test::TempFolder fTemp{u"links"};
  std::vector<std::u16string> fCreated;
  // Read once per test. The per-user desktop comes from HKEY_CURRENT_USER and the all-users
  // desktop from HKEY_LOCAL_MACHINE.
  const std::u16string fDesktop = ShellFolderValue(HKEY_CURRENT_USER, u"Desktop");
  const std::u16string fCommonDesktop = ShellFolderValue(HKEY_LOCAL_MACHINE, u"Common Desktop");
};

// Codes 0 to 6 are desktop, Quick Launch, SendTo, Start Menu, Startup, all-users Programs and the
// user's Programs; 7 and 255 give an empty path.
TEST_F(ShellLinksTest, ShellFolderOfEachLocationCode) {
  ASSERT_TRUE(fCom.ok());
  const std::u16string appData = ShellFolderValue(HKEY_CURRENT_USER, u"AppData");
  ASSERT_FALSE(appData.empty());
  const struct {
    uint8_t location;
    std::u16string expected;
  } cases[] = {
      {0, fDesktop},
      {1, appData + kQuickLaunchSuffix},
      {2, ShellFolderValue(HKEY_CURRENT_USER, u"SendTo")},
      {3, ShellFolderValue(HKEY_CURRENT_USER, u"Start Menu")},
      {4, ShellFolderValue(HKEY_CURRENT_USER, u"Startup")},
      {5, ProgramsFolder(CSIDL_COMMON_PROGRAMS)},
      {6, ProgramsFolder(CSIDL_PROGRAMS)},
      {7, u""},
      {255, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(GetShellFolderPath(c.location)), U8(c.expected)) << "location " << int(c.location);
    // A known code must not expect an empty path; otherwise a missing registry value would let
    // both sides match trivially.
    if (c.location <= 6) {
      EXPECT_FALSE(c.expected.empty()) << "location " << int(c.location);
    }
  }
}

TEST_F(ShellLinksTest, DesktopShortcutResolvesBackToItsTarget) {
  const std::u16string target = MakeTarget(u"Tool Dir\\Drawvane.exe");
  const std::u16string link = Remember(fDesktop + u"\\Corvenna Test Drawvane.lnk");

  // The link is saved as the name plus ".lnk". Its working directory becomes the target's folder
  // with a trailing separator, and its description stays empty.
  CreateShortcut(target, u"--fresh", u"Corvenna Test Drawvane", kDesktopFolder, u"");

  ASSERT_TRUE(FileExists(link));
  EXPECT_TRUE(SamePath(ResolveShortcut(link), target)) << U8(ResolveShortcut(link));
  const LinkInfo info = ReadLink(link);
  EXPECT_TRUE(SamePath(info.path, target)) << U8(info.path);
  EXPECT_EQ(U8(info.workingDirectory), U8(fTemp.path() + u"\\Tool Dir\\"));
  EXPECT_EQ(U8(info.arguments), "--fresh");
  EXPECT_EQ(U8(info.description), "");
  // The desktop look-up resolves the link by name and returns the target's folder, ending in a
  // separator.
  EXPECT_TRUE(SamePath(FindShortcutTargetDir(u"Corvenna Test Drawvane", u"Desktop"), fTemp.path() + u"\\Tool Dir\\"));
}

TEST_F(ShellLinksTest, NameWithADotLosesItsExtension) {
  const std::u16string target = MakeTarget(u"Tool2\\Tool.exe");
  // Both possible file names are remembered, so whichever one gets written is removed.
  Remember(fDesktop + u"\\Corvenna Tool 2.0.lnk");
  const std::u16string link = Remember(fDesktop + u"\\Corvenna Tool 2.lnk");

  // The text after the name's last dot is dropped as if it were an extension: "2.0" leaves "2",
  // and the link becomes "... 2.lnk".
  CreateShortcut(target, u"", u"Corvenna Tool 2.0", kDesktopFolder, u"");

  EXPECT_TRUE(FileExists(link));
  EXPECT_FALSE(FileExists(fDesktop + u"\\Corvenna Tool 2.0.lnk"));
  // The look-up appends ".lnk" to the name unchanged, so it misses that file.
  EXPECT_EQ(U8(FindShortcutTargetDir(u"Corvenna Tool 2.0", u"Desktop")), "");
  EXPECT_TRUE(SamePath(FindShortcutTargetDir(u"Corvenna Tool 2", u"Desktop"), fTemp.path() + u"\\Tool2\\"));
}

TEST_F(ShellLinksTest, ShortcutGoesIntoAnExistingSubfolderOnly) {
  const std::u16string target = MakeTarget(u"Sub\\Tool.exe");
  const std::u16string subfolder = Remember(fDesktop + u"\\Corvenna Test Group");
  ASSERT_TRUE(::CreateDirectoryW(WStr(subfolder), nullptr));
  const std::u16string link = subfolder + u"\\Corvenna Sub Tool.lnk";
  // Put at the front so the destructor deletes the link before it tries to remove the folder.
  fCreated.insert(fCreated.begin(), link);  // the file before its folder

  CreateShortcut(target, u"", u"Corvenna Sub Tool", kDesktopFolder, u"Corvenna Test Group");
  EXPECT_TRUE(FileExists(link));

  // A missing subfolder is not created, and the failed save is not reported.
  EXPECT_NO_THROW(CreateShortcut(target, u"", u"Corvenna Sub Tool", kDesktopFolder, u"Corvenna Missing Group"));
  EXPECT_FALSE(test::FolderExists(fDesktop + u"\\Corvenna Missing Group"));
}

// A company folder under all-users Programs is created when missing and reused when present. An
// empty company puts the link directly in Programs. The function returns the path it saved.
TEST_F(ShellLinksTest, StartMenuShortcutInTheCompanysFolderUnderAllUsersPrograms) {
  const std::u16string programs = ProgramsFolder(CSIDL_COMMON_PROGRAMS);
  ASSERT_FALSE(programs.empty());
  const std::u16string target = MakeTarget(u"Start Menu Tool\\Drawvane.exe");
  struct Case {
    const char* name;
    std::u16string company;
    bool companyFolderExists;  // another product of the company made it
  };
  const Case cases[] = {
      {"company folder made", u"Corvenna Test Soft", false},
      {"company folder shared", u"Corvenna Test Soft", true},
      {"no company folder: directly in Programs", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string folder = c.company.empty() ? programs : programs + u"\\" + c.company;
    const std::u16string expected = folder + u"\\Corvenna Test Drawvane.lnk";
    // The link is remembered before its folder so that cleanup still works if an assertion stops
    // the loop early.
    Remember(expected);
    if (!c.company.empty()) Remember(folder);
    if (c.companyFolderExists) ASSERT_TRUE(::CreateDirectoryW(WStr(folder), nullptr));

    const std::u16string link = CreateStartMenuShortcut(target, u"Corvenna Test Drawvane", c.company);

    EXPECT_EQ(U8(link), U8(expected));
    ASSERT_TRUE(FileExists(expected));
    EXPECT_TRUE(SamePath(ResolveShortcut(expected), target)) << U8(ResolveShortcut(expected));
    EXPECT_EQ(U8(ReadLink(expected).workingDirectory), U8(fTemp.path() + u"\\Start Menu Tool\\"));
    ::DeleteFileW(WStr(expected));
    if (!c.company.empty()) ::RemoveDirectoryW(WStr(folder));
  }
}

TEST_F(ShellLinksTest, UnknownLocationWritesNothing) {
  const std::u16string target = MakeTarget(u"Nowhere\\Tool.exe");
  const std::set<std::string> desktopBefore = FolderListing(fDesktop);
  const std::set<std::string> rootBefore = FolderListing(u"C:");
  // None of these codes may throw or write into the desktop, the root of C: or the target's
  // folder.
  for (uint8_t location : {6, 7, 255}) {
    EXPECT_NO_THROW(CreateShortcut(target, u"", u"Corvenna Nowhere", location, u"")) << int(location);
  }
  EXPECT_EQ(FolderListing(fDesktop), desktopBefore);
  EXPECT_EQ(FolderListing(u"C:"), rootBefore);
  // The target's folder still holds only the target itself and the "." and ".." entries.
  EXPECT_EQ(FolderListing(fTemp.path() + u"\\Nowhere"), (std::set<std::string>{".", "..", "Tool.exe"}));
}

TEST_F(ShellLinksTest, QuickLaunchShortcutIsFoundByTheExactKey) {
  const std::u16string quickLaunch = ShellFolderValue(HKEY_CURRENT_USER, u"AppData") + kQuickLaunchSuffix;
  const std::u16string target = MakeTarget(u"Quick\\Drawvane.exe");
  const std::u16string link = Remember(quickLaunch + u"\\Corvenna Quick.lnk");
  // CreateFolders returns the folders it had to make, and these are remembered so they get removed
  // as well.
  for (const std::u16string& folder : CreateFolders(quickLaunch)) Remember(folder);  // a new profile lacks it

  CreateShortcut(target, u"", u"Corvenna Quick", kQuickLaunchFolder, u"");
  ASSERT_TRUE(FileExists(link));

  EXPECT_TRUE(SamePath(FindShortcutTargetDir(u"Corvenna Quick", u"QuickLaunch"), fTemp.path() + u"\\Quick\\"));
  // In lower case it is an ordinary key: the values "quicklaunch" and
  // "Common quicklaunch", which do not exist.
  EXPECT_EQ(U8(FindShortcutTargetDir(u"Corvenna Quick", u"quicklaunch")), "");

  // With a "quicklaunch" value pointing at another folder, the lower-case key follows that value,
  // while the exact key still uses AppData's Quick Launch folder.
  test::ScopedRegistryValue lowerCase(HKEY_CURRENT_USER, kShellFolders, u"quicklaunch");
  const std::u16string otherFolder = fTemp.path() + u"\\Other";
  CreateFolders(otherFolder);
  WriteLink(otherFolder + u"\\Corvenna Quick.lnk", MakeTarget(u"Elsewhere\\Drawvane.exe"));
  lowerCase.SetText(otherFolder);
  EXPECT_TRUE(SamePath(FindShortcutTargetDir(u"Corvenna Quick", u"quicklaunch"), fTemp.path() + u"\\Elsewhere\\"));
  EXPECT_TRUE(SamePath(FindShortcutTargetDir(u"Corvenna Quick", u"QuickLaunch"), fTemp.path() + u"\\Quick\\"));
}

// What lies at "<folder>\<name>.lnk" in one of the two desktop folders.
enum class Placed { kNothing, kLinkToA, kLinkToB, kNotALink };

TEST_F(ShellLinksTest, PerUserDesktopFirstThenAllUsers) {
  ASSERT_FALSE(fCommonDesktop.empty());
  const std::u16string targetA = MakeTarget(u"A\\Drawvane.exe");
  const std::u16string targetB = MakeTarget(u"B\\Drawvane.exe");
  const std::u16string name = u"Corvenna Desk Test";
  const struct {
    Placed perUser;
    Placed allUsers;
    // Each entry describes the per-user and all-users desktop contents and which target's folder
    // the look-up must return.
    const char16_t* expectedFolder;  // under the test's folder; nullptr: empty result
  } cases[] = {
      {Placed::kLinkToA, Placed::kLinkToB, u"A"},
      {Placed::kNotALink, Placed::kLinkToB, u"B"},  // the per-user link cannot be resolved
      {Placed::kNothing, Placed::kLinkToB, u"B"},
      {Placed::kLinkToA, Placed::kNothing, u"A"},
      {Placed::kNotALink, Placed::kNotALink, nullptr},
      {Placed::kNothing, Placed::kNothing, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "per-user " << int(c.perUser) << ", all-users " << int(c.allUsers));
    for (const auto& [folder, placed] : {std::pair{fDesktop, c.perUser}, std::pair{fCommonDesktop, c.allUsers}}) {
      // Deleted before each case so that the file from the previous case cannot answer for this
      // one. The same paths are remembered again in every case.
      const std::u16string path = Remember(folder + u"\\" + name + u".lnk");
      ::DeleteFileW(WStr(path));
      switch (placed) {
        case Placed::kNothing: break;
        case Placed::kLinkToA: WriteLink(path, targetA); break;
        case Placed::kLinkToB: WriteLink(path, targetB); break;
        case Placed::kNotALink: test::WriteFileBytes(path, "not a shell link"); break;
      }
    }
    // The per-user link is tried first. One that cannot be resolved falls through to the all-users
    // link, and if neither resolves the result is empty.
    const std::u16string found = FindShortcutTargetDir(name, u"Desktop");
    if (c.expectedFolder) {
      EXPECT_TRUE(SamePath(found, fTemp.path() + u"\\" + c.expectedFolder + u"\\")) << U8(found);
    } else {
      EXPECT_EQ(U8(found), "");
    }
  }
}

// Without a registry value there is no folder: nothing is looked up or saved
// under the root of the current drive.
TEST_F(ShellLinksTest, MissingShellFolderValueIsSkipped) {
  const std::u16string target = MakeTarget(u"Root\\Drawvane.exe");
  const std::u16string name = u"Corvenna Root Test";
  WCHAR oldDirectory[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, oldDirectory);
  ASSERT_TRUE(::SetCurrentDirectoryW(L"C:\\"));
  WriteLink(Remember(u"C:\\" + name + u".lnk"), target);

  // No value of this name exists, so the look-up returns empty and the planted root link is never
  // used.
  EXPECT_EQ(U8(FindShortcutTargetDir(name, u"CorvennaNoSuchFolder")), "");

  // This is the Quick Launch path an empty AppData value would produce. A link is planted here
  // too, to show that the look-up does not use it.
  const std::u16string rootQuickLaunch = u"C:" + kQuickLaunchSuffix;
  const std::vector<std::u16string> madeFolders = CreateFolders(rootQuickLaunch);
  WriteLink(Remember(rootQuickLaunch + u"\\" + name + u".lnk"), target);
  const std::u16string unwanted = Remember(rootQuickLaunch + u"\\Corvenna Root Saved.lnk");
  for (const std::u16string& folder : madeFolders) Remember(folder);
  {
    test::ScopedRegistryValue appData(HKEY_CURRENT_USER, kShellFolders, u"AppData");
    // Without AppData, location 1 has no folder: the look-up finds nothing and the save writes
    // nothing.
    appData.Remove();
    EXPECT_EQ(U8(GetShellFolderPath(kQuickLaunchFolder)), "");
    EXPECT_EQ(U8(FindShortcutTargetDir(name, u"QuickLaunch")), "");
    CreateShortcut(target, u"", u"Corvenna Root Saved", kQuickLaunchFolder, u"");
    EXPECT_FALSE(FileExists(unwanted));
  }
  ::SetCurrentDirectoryW(oldDirectory);
}

TEST_F(ShellLinksTest, ShellFolderValueOfAnotherTypeRaises) {
  test::ScopedRegistryValue odd(HKEY_CURRENT_USER, kShellFolders, u"CorvennaDwordFolder");
  // A four-byte REG_DWORD stands where a text value is expected.
  test::WriteRawValue(HKEY_CURRENT_USER, kShellFolders, u"CorvennaDwordFolder", REG_DWORD, "\x01\0\0\0", 4);
  try {
    FindShortcutTargetDir(u"Corvenna", u"CorvennaDwordFolder");
    ADD_FAILURE() << "no error raised";
  } catch (const ERegistryError& e) {
    // The registry error names the value whose type was wrong.
    EXPECT_EQ(U8(e.Message()), "Invalid data type for 'CorvennaDwordFolder'");
  }
}

TEST_F(ShellLinksTest, WhatIsNoShortcutDoesNotResolve) {
  const std::u16string folder = fTemp.path();
  test::WriteFileBytes(folder + u"\\text.lnk", "just some text, no shell link header");
  test::WriteFileBytes(folder + u"\\empty.lnk", "");
  // A non-link text file, an empty file, a missing file and a folder all give this same text, and
  // no exception.
  for (const std::u16string& path : {folder + u"\\text.lnk", folder + u"\\empty.lnk", folder + u"\\missing.lnk",
                                     folder + u"\\"}) {
    EXPECT_EQ(U8(ResolveShortcut(path)), "unable to resolve link") << U8(path);
  }
}

// Start-up initialises COM on the user-interface thread; on a thread without
// it the shell link object cannot be created.
TEST(ShellLinksWithoutCom, CreationFailureRaises) {
  std::u16string createError, resolveError;
  // TestThread runs the lambda on a new thread that has no COM initialised; join waits for it to
  // finish.
  test::TestThread([&] {
    try {
      CreateShortcut(u"C:\\x.exe", u"", u"x", kDesktopFolder, u"");
    } catch (const EShellError& e) {
      createError = e.Message();
    }
    try {
      ResolveShortcut(u"C:\\x.lnk");
    } catch (const EShellError& e) {
      resolveError = e.Message();
    }
  }).join();
  const std::u16string classId = u", ClassID: {00021401-0000-0000-C000-000000000046}";
  // This guards the substr calls below against a message shorter than the suffix.
  ASSERT_GT(createError.size(), classId.size()) << U8(createError);
  EXPECT_EQ(U8(createError.substr(createError.size() - classId.size())), U8(classId));
  // Both calls report the same failure; only the creation error adds the class id.
  EXPECT_EQ(U8(resolveError), U8(createError.substr(0, createError.size() - classId.size())));
}

}  // namespace
}  // namespace vo
