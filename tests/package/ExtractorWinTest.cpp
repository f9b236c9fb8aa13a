// ExtractPackage on the real Win32 file API (run under Wine): a target held
// open by another handle without sharing, members for the real system
// folder, and the folders the file system pins below the install folder.

#ifdef _WIN32

#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "shell/UniqueHandle.h"

namespace vo::test {
namespace {

// Gives the system folder with exactly one trailing backslash, so member names can be appended to
// it; a failed GetSystemDirectoryW returns length 0 and yields an empty string, which the test
// below asserts against.
std::u16string RealSystemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
  std::u16string folder = U16(buffer, length);
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The third of four members is held open, so a.txt and b.txt are already written when the
// extraction stops, and d.txt is never reached.
TEST(ExtractorWin, TargetHeldWithoutSharingStopsTheExtraction) {
  Sandbox box;
  const std::u16string installDir = box.Folder("inst");
  const fs::path package = box.Path("Setup.stp");
  WriteBytes(package, WritePackage({{u"", u"a.txt", "alpha"}, {u"", u"b.txt", "bravo"}, {u"", u"held.exe", "new"},
                                    {u"", u"d.txt", "delta"}}));
  WriteBytes(box.Path("inst/held.exe"), "running copy");
  // Share mode 0 refuses every other open of held.exe while this handle lives, so the extractor
  // cannot create over it.
  UniqueFile held(::CreateFileW(WStr(installDir + u"held.exe"), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);

  try {
    ExtractPackage(Api(package), installDir, u"", nullptr);
    ADD_FAILURE() << "the extraction went through a file held without sharing";
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Kind(), PackageErrorKind::Create) << e.what();
    EXPECT_NE(std::string(e.what()).find("held.exe"), std::string::npos) << e.what();
  }

  EXPECT_EQ(ReadBytes(box.Path("inst/a.txt")), "alpha");
  EXPECT_EQ(ReadBytes(box.Path("inst/b.txt")), "bravo");
  EXPECT_EQ(ReadBytes(box.Path("inst/d.txt")), std::nullopt);
  // Deleting the package only succeeds if the extractor closed it on its error path as well.
  EXPECT_TRUE(::DeleteFileW(WStr(Api(package)))) << "the package file is still open";
  // The hold is released first, because reading held.exe through another handle would be refused
  // too.
  held.reset();
  EXPECT_EQ(ReadBytes(box.Path("inst/held.exe")), "running copy");
}

TEST(ExtractorWin, PackageIsOpenedWithoutSharing) {
  Sandbox box;
  const fs::path package = box.Path("Setup.stp");
  WriteBytes(package, WritePackage({{u"", u"a.txt", "alpha"}}));
  bool couldOpen = true;
  // Runs from the progress callback, while the extractor still holds the package, so a sharing
  // open made here must fail.
  auto probe = [&](int32_t) {
    UniqueFile other(::CreateFileW(WStr(Api(package)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    couldOpen = static_cast<bool>(other);
  };
  // If no progress is ever reported, couldOpen stays true and the expectation fails, so this test
  // also needs at least one callback.
  ExtractPackage(Api(package), box.Folder("inst"), u"", probe);
  EXPECT_FALSE(couldOpen);
}

// Member paths may spell one folder in several ways; it is pinned once, so
// removing it (as a rollback removes the folders it made) closes every handle
// to it. A second handle, opened without delete sharing, would leave it behind.
TEST(ExtractorWin, FolderSpelledSeveralWaysIsPinnedOnceAndRemoved) {
  Sandbox box;
  const std::u16string base = box.Folder("inst");
  std::unique_ptr<PackageFileSystem> files = CreatePlatformFileSystem();
  // Pinning is set up before any folder is made, so that every folder below base can be pinned as
  // it is created.
  files->PinFoldersBelow(base);
  const std::u16string names[] = {u"Lang\\a.txt", u"LANG\\b.txt", u"lang/Deep\\c.txt", u"LANG\\DEEP\\d.txt"};
  for (const std::u16string& name : names) {
    // Cuts at the last separator of either kind, so "lang/Deep\\c.txt" gives "lang/Deep".
    files->CreateFolders(base + name.substr(0, name.find_last_of(u"\\/")));
    files->CreateForWriting(base + name)->Write("x", 1);
  }
  for (const std::u16string& name : names) EXPECT_TRUE(files->RemoveFile(base + name)) << std::string(name.begin(), name.end());
  // Deep is removed before Lang, because a folder must be empty to be removed.
  EXPECT_TRUE(files->RemoveEmptyFolder(base + u"Lang\\Deep"));
  EXPECT_TRUE(files->RemoveEmptyFolder(base + u"Lang"));
  EXPECT_FALSE(fs::exists(box.Path("inst/Lang"))) << "a handle to the folder was left open";
}

// Writes into the real system folder, so the names are unusual and every file is deleted again at
// the end.
TEST(ExtractorWin, SystemMembersLandInTheSystemFolderAndKeepExistingFiles) {
  const std::u16string system = RealSystemFolder();
  ASSERT_FALSE(system.empty());
  const std::u16string kept = system + u"vo_package_test_kept.dll";
  const std::u16string added = system + u"vo_package_test_added.dll";
  const std::u16string third = system + u"vo_package_test_third.dll";
  // Added and third are deleted beforehand, so a file left over from an earlier run cannot look
  // like a kept one.
  WriteBytes(fs::path(kept), "old");
  ::DeleteFileW(WStr(added));
  ::DeleteFileW(WStr(third));
  Sandbox box;
  WriteBytes(box.Path("Setup.stp"), WritePackage({{u"$System$", u"vo_package_test_kept.dll", "new"},
                                                  {u"$System$", u"vo_package_test_added.dll", "added"},
                                                  {u"$Third$", u"vo_package_test_third.dll", "third"}}));

  ExtractPackage(Api(box.Path("Setup.stp")), box.Folder("inst"), u"", nullptr);

  EXPECT_EQ(ReadBytes(fs::path(kept)), "old");
  EXPECT_EQ(ReadBytes(fs::path(added)), "added");
  EXPECT_EQ(ReadBytes(fs::path(third)), "third");
  for (const std::u16string& path : {kept, added, third}) ::DeleteFileW(WStr(path));
}

}  // namespace
}  // namespace vo::test

#endif  // _WIN32
