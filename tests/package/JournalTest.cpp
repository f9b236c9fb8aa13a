#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "package/CopyingFileSystem.h"
#include "package/JournalingFileSystem.h"
#include "package/PackageFileSystemMemory.h"
#include "text/Unicode.h"

namespace vo::test {
namespace {

const std::u16string kDir = u"C:\\App\\";
const std::u16string kPackage = u"C:\\Setup.stp";

// The earlier version in C:\App, with a file of the user's.
void InstallEarlier(MemoryFileSystem& files) {
  files.PutFile(kDir + u"App.exe", "old exe");
  files.PutFile(kDir + u"Lang\\zh.ini", "old zh");
  files.PutFile(kDir + u"Lang\\zh.ini.1.stp-old", "a name already taken");
  files.PutFile(kDir + u"mine.txt", "the user's");
}

const std::vector<Member> kNewVersion = {
    {u"", u"App.exe", "new exe, longer than the old one"},
    {u"Docs\\Guide\\", u"guide.txt", "a folder the earlier version did not have"},
    {u"Lang\\", u"zh.ini", "new zh"},
    {u"Lang\\", u"en.ini", "new en"},
    {u"", u"Big.dat", std::string(4000, 'x')},
};

struct Case {
  const char* name;
  bool holdOpen;      // zh.ini is held open by another program
  int64_t freeSpace;  // -1: no limit
  const char* error;  // what the failure says, with the file system's reason
};

TEST(Journal, AFailedUpgradeLeavesTheFolderByteForByteAsBefore) {
  const Case cases[] = {
      {"file_held_open", true, -1,
       "cannot set aside \"C:\\App\\Lang\\zh.ini\" before replacing it: the file is in use"},
      {"disk_full_in_the_last_member", false, 200, "Big.dat"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    InstallEarlier(files);
    const std::map<std::u16string, std::string> before = files.Files();
    files.PutFile(kPackage, WritePackage(kNewVersion));
    const std::vector<std::u16string> foldersBefore = files.Folders();
    std::unique_ptr<PackageInputFile> held;
    if (c.holdOpen) held = files.OpenForReading(kDir + u"Lang\\zh.ini");
    if (c.freeSpace >= 0) files.SetFreeSpace(c.freeSpace);

    JournalingFileSystem journal(files);
    const Outcome outcome = Extract(journal, kPackage, kDir);
    ASSERT_TRUE(outcome.error.has_value()) << c.name;
    EXPECT_NE(outcome.message.find(c.error), std::string::npos) << c.name << ": " << outcome.message;
    const RollbackReport report = journal.Rollback();
    held.reset();
    files.RemoveFile(kPackage);
    EXPECT_EQ(files.Files(), before) << c.name;
    EXPECT_EQ(files.Folders(), foldersBefore) << c.name << ": the folders the run made are gone";
    EXPECT_EQ(report.foldersRemoved, (std::vector<std::u16string>{kDir + u"Docs\\Guide", kDir + u"Docs"})) << c.name;
    EXPECT_TRUE(report.notRestored.empty() && report.notRemoved.empty()) << c.name;
    EXPECT_FALSE(report.restored.empty()) << c.name;
  }
}

// An upgrade replaces only the files whose bytes change: an unchanged one is
// neither set aside nor written. Compared to the last byte, through the
// decoder's pieces, with either codec.
TEST(Journal, AnUpgradeLeavesUnchangedFilesAsTheyAre) {
  std::string big(300000, 'b');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 23);
  std::string bigChanged = big;
  bigChanged.back() = '!';
  const std::vector<Member> version = {
      {u"", u"App.exe", "the same program"},
      {u"Lang\\", u"zh.ini", "new zh"},  // the earlier one's size, other bytes
      {u"", u"Big.dat", big},
      {u"", u"Tail.dat", bigChanged},  // differs from the earlier copy in its last byte only
      {u"", u"Empty.txt", ""},
      {u"", u"Short.txt", "abc"},  // the earlier copy starts the same and goes on
  };
  for (PackageCodec codec : {PackageCodec::Zlib, PackageCodec::Zstd}) {
    if (codec == PackageCodec::Zstd && !CanWriteZstd()) continue;  // a build with the zstd decoder only
    MemoryFileSystem files;
    files.PutFile(kDir + u"App.exe", "the same program");
    files.PutFile(kDir + u"Lang\\zh.ini", "old zh");
    files.PutFile(kDir + u"Big.dat", big);
    files.PutFile(kDir + u"Tail.dat", big);
    files.PutFile(kDir + u"Empty.txt", "");
    files.PutFile(kDir + u"Short.txt", "abc and more");
    PackageWriterOptions options;
    options.codec = codec;
    files.PutFile(kPackage, WritePackage(version, options));
    JournalingFileSystem journal(files);
    const Outcome outcome = Extract(journal, kPackage, kDir);
    ASSERT_FALSE(outcome.error.has_value()) << outcome.message;
    for (const Member& m : version) {
      EXPECT_EQ(files.Files().at(kDir + m.folder + m.name), m.content) << Utf16ToUtf8(m.name);
    }
    // What the journal would restore is what it replaced.
    const RollbackReport report = journal.Rollback();
    EXPECT_EQ(report.restored, (std::vector<std::u16string>{kDir + u"Short.txt", kDir + u"Tail.dat", kDir + u"Lang\\zh.ini"}))
        << int(codec);
    EXPECT_EQ(files.Files().at(kDir + u"Tail.dat"), big);
  }
}

TEST(Journal, CommitKeepsTheNewFilesAndDropsTheCopies) {
  MemoryFileSystem files;
  InstallEarlier(files);
  files.PutFile(kPackage, WritePackage(kNewVersion));
  JournalingFileSystem journal(files);
  ASSERT_FALSE(Extract(journal, kPackage, kDir).error.has_value());
  EXPECT_TRUE(journal.Commit().empty());
  files.RemoveFile(kPackage);
  const std::map<std::u16string, std::string> expected = {
      {kDir + u"App.exe", "new exe, longer than the old one"},
      {kDir + u"Big.dat", std::string(4000, 'x')},
      {kDir + u"Docs\\Guide\\guide.txt", "a folder the earlier version did not have"},
      {kDir + u"Lang\\en.ini", "new en"},
      {kDir + u"Lang\\zh.ini", "new zh"},
      {kDir + u"Lang\\zh.ini.1.stp-old", "a name already taken"},  // not the journal's: it stays
      {kDir + u"mine.txt", "the user's"},
  };
  EXPECT_EQ(files.Files(), expected);
  // Nothing is left to undo after a commit.
  const RollbackReport report = journal.Rollback();
  EXPECT_TRUE(report.restored.empty() && report.removed.empty());
}

TEST(Journal, ATargetWrittenTwiceRestoresTheEarlierCopy) {
  MemoryFileSystem files;
  files.PutFile(kDir + u"App.exe", "old");
  JournalingFileSystem journal(files);
  journal.CreateForWriting(kDir + u"App.exe")->Write("first", 5);
  journal.CreateForWriting(kDir + u"App.exe")->Write("second", 6);
  const RollbackReport report = journal.Rollback();
  EXPECT_EQ(report.restored, std::vector<std::u16string>{kDir + u"App.exe"});
  EXPECT_EQ(files.Files(), (std::map<std::u16string, std::string>{{kDir + u"App.exe", "old"}}));
}

// A member named like a set-aside copy: undone last step first, the earlier
// App.exe comes back, not the member. A folder under a set-aside name is
// passed over, and stays.
TEST(Journal, SetAsideNamesThatAreTakenAreUndoneInReverse) {
  MemoryFileSystem files;
  files.PutFile(kDir + u"App.exe", "old exe");
  files.PutFile(kDir + u"Data.bin", "old data");
  files.CreateFolders(kDir + u"Data.bin.1.stp-old\\");
  files.PutFile(kDir + u"Data.bin.1.stp-old\\inside.txt", "a folder of that name");
  const std::map<std::u16string, std::string> before = files.Files();
  const std::vector<Member> members = {
      {u"", u"App.exe", "new exe"},
      {u"", u"App.exe.1.stp-old", "a member named like the copy"},
      {u"", u"Data.bin", "new data"},
      {u"", u"Big.dat", std::string(4000, 'x')},  // does not fit: the run fails here
  };
  files.PutFile(kPackage, WritePackage(members));
  files.SetFreeSpace(200);
  JournalingFileSystem journal(files);
  ASSERT_TRUE(Extract(journal, kPackage, kDir).error.has_value());
  EXPECT_TRUE(files.FileExists(kDir + u"Data.bin.2.stp-old")) << "the folder's name was taken for the copy";
  const RollbackReport report = journal.Rollback();
  files.RemoveFile(kPackage);
  EXPECT_EQ(files.Files(), before);
  EXPECT_TRUE(report.notRestored.empty() && report.notRemoved.empty());
}

// The extractor examines each name just before it creates it, and a name
// found missing is not looked at again: whatever turned up there meanwhile
// is replaced, and rollback leaves the name empty. A create of another name
// in between forgets what was found.
TEST(Journal, ANameFoundMissingIsRecordedAsNew) {
  MemoryFileSystem files;
  JournalingFileSystem journal(files);
  ASSERT_EQ(journal.ExamineForReading(kDir + u"a.txt").kind, PathKind::Missing);
  files.PutFile(kDir + u"a.txt", "turned up meanwhile");
  journal.CreateForWriting(kDir + u"a.txt")->Write("ours", 4);
  ASSERT_EQ(journal.ExamineForReading(kDir + u"b.txt").kind, PathKind::Missing);
  files.PutFile(kDir + u"b.txt", "earlier");
  journal.CreateForWriting(kDir + u"c.txt")->Write("c", 1);
  journal.CreateForWriting(kDir + u"b.txt")->Write("new b", 5);
  const RollbackReport report = journal.Rollback();
  EXPECT_EQ(report.restored, std::vector<std::u16string>{kDir + u"b.txt"});
  EXPECT_EQ(report.removed, (std::vector<std::u16string>{kDir + u"c.txt", kDir + u"a.txt"}));
  EXPECT_EQ(files.Files(), (std::map<std::u16string, std::string>{{kDir + u"b.txt", "earlier"}}));
}

TEST(Journal, RenameNeverReplaces) {
  MemoryFileSystem files;
  files.PutFile(u"C:\\a", "a");
  files.PutFile(u"C:\\b", "b");
  files.CreateFolders(u"C:\\d");
  EXPECT_FALSE(files.RenameNoReplace(u"C:\\a", u"C:\\b", nullptr));
  EXPECT_FALSE(files.RenameNoReplace(u"C:\\a", u"C:\\d", nullptr));
  EXPECT_FALSE(files.RenameNoReplace(u"C:\\missing", u"C:\\c", nullptr));
  EXPECT_TRUE(files.RenameNoReplace(u"C:\\a", u"C:\\c", nullptr));
  EXPECT_EQ(files.Files(), (std::map<std::u16string, std::string>{{u"C:\\b", "b"}, {u"C:\\c", "a"}}));
}

// The copy is what the extraction wrote, whatever happens to the file after:
// another program may replace the file in the folder at once.
TEST(CopyingFileSystem, KeepsWhatWasWrittenNotWhatTheFolderHoldsLater) {
  MemoryFileSystem files;
  const std::u16string list = kDir + u"Uninst.lst";
  CopyingFileSystem copying(files, list);
  EXPECT_FALSE(copying.Copy().has_value());
  files.PutFile(kPackage, WritePackage({{u"", u"App.exe", "exe"}, {u"", u"Uninst.lst", "the list as packed"}}));
  ASSERT_FALSE(Extract(copying, kPackage, kDir).error.has_value());
  files.PutFile(list, "a list someone put there afterwards");
  EXPECT_EQ(copying.Copy(), std::optional<std::string>("the list as packed"));

  // Overwrites in place and emptying follow the file.
  CopyingFileSystem again(files, list);
  std::unique_ptr<PackageOutputFile> file = again.CreateForWriting(list);
  file->Write("abcdef", 6);
  file->WriteAt(2, "XY", 2);
  EXPECT_EQ(again.Copy(), std::optional<std::string>("abXYef"));
  ASSERT_TRUE(file->TruncateToEmpty());
  EXPECT_EQ(again.Copy(), std::optional<std::string>(""));
}

}  // namespace
}  // namespace vo::test
