// ExtractPackage on the platform's file system: where members land, which
// existing files are kept, what a bad row or a damaged member leaves behind,
// and the progress it reports.

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

#include "PackageTestSupport.h"
#include "package/PackageFileSystemNative.h"

namespace vo::test {
namespace {

class ExtractorTest : public ::testing::Test {
 protected:
  Outcome Run(const std::string& packageBytes, const ExtractProgressCallback& progress = {}) {
    WriteBytes(packagePath, packageBytes);
    Outcome outcome = Extract(files, Api(packagePath), installDir, progress);
    EXPECT_EQ(files.openFiles, 0) << "the extractor left a file open";
    return outcome;
  }
  std::optional<std::string> File(const std::string& relative) const { return ReadBytes(box.Path(relative)); }

  Sandbox box;
  std::u16string installDir = box.Folder("inst");
  std::u16string systemDir = box.Folder("sys");
  WatchingFileSystem files{systemDir};
  fs::path packagePath = box.Path("Setup.stp");
};

// Offsets where each member starts, and where the last one ends.
std::vector<int64_t> MemberOffsets(const PackageParts& parts) {
  std::vector<int64_t> offsets{0};
  for (const std::string& s : parts.streams) offsets.push_back(offsets.back() + int64_t(s.size()));
  return offsets;
}

TEST_F(ExtractorTest, PlacesEveryMemberInItsTargetFolder) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    bool useInstallDir;
    const char* expectedPath;  // below the scratch folder
  };
  const Case cases[] = {
      {u"", u"Corvenna.exe", false, "inst/Corvenna.exe"},
      {u"Lang\\", u"zh.ini", false, "inst/Lang/zh.ini"},
      {u"Lang\\en\\", u"en.ini", false, "inst/Lang/en/en.ini"},
      {u"$System$", u"vocore.dll", false, "sys/vocore.dll"},
      {u"$Third$", u"third.dll", false, "sys/third.dll"},
      {u"$third$", u"lower.dll", false, "sys/lower.dll"},
      {u"$System$drivers\\", u"vo.sys", false, "sys/drivers/vo.sys"},
      {u"$System$", u"local.dll", true, "inst/local.dll"},
      {u"Lang\\", u"helper.dll", true, "inst/helper.dll"},
      {u"", u"sub\\flat.dll", false, "inst/flat.dll"},
      {u"", u"notes,old.txt", false, "inst/notes,old.txt"},
      {u"", u"\u8BF4\u660E.txt", false, "inst/\xE8\xAF\xB4\xE6\x98\x8E.txt"},
      {u"", u"empty.dat", false, "inst/empty.dat"},
  };
  std::vector<Member> members;
  for (const Case& c : cases) {
    std::string content = std::string(c.expectedPath) == "inst/empty.dat" ? "" : "content of " + std::string(c.expectedPath);
    members.push_back({c.folder, c.name, content, c.useInstallDir});
  }

  Outcome outcome = Run(MakeParts(members).Assemble());

  ASSERT_FALSE(outcome.error) << outcome.message;
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(File(cases[i].expectedPath), members[i].content) << cases[i].expectedPath;
  }
}

TEST_F(ExtractorTest, SystemTokenInCapitalsStandsForTheSystemFolderToo) {
  // The token is compared ignoring letter case, so "$SYSTEM$" is the system
  // folder and never a path relative to the current folder.
  const fs::path previous = fs::current_path();
  fs::current_path(box.Root());
  Outcome outcome = Run(MakeParts({{u"$SYSTEM$", u"caps.dll", "caps"}, {u"$THIRD$sub\\", u"t.dll", "t"}}).Assemble());
  fs::current_path(previous);

  ASSERT_FALSE(outcome.error) << outcome.message;
  EXPECT_EQ(File("sys/caps.dll"), "caps");
  EXPECT_EQ(File("sys/sub/t.dll"), "t");
  EXPECT_EQ(File("$SYSTEM$caps.dll"), std::nullopt);
}

TEST_F(ExtractorTest, KeepsExistingSystemFilesAndOverwritesAllOthers) {
  struct Case {
    Member member;
    const char* existing;  // a file present before the extraction, or null
    bool kept;             // the existing file survives unchanged
  };
  const Case cases[] = {
      {{u"$System$", u"keep.dll", "new keep"}, "sys/keep.dll", true},
      {{u"", u"a.txt", "new a"}, "inst/a.txt", false},
      {{u"$System$", u"forced.dll", "new forced", true}, "inst/forced.dll", false},
      {{u"$Third$", u"third.dll", "new third"}, "sys/third.dll", true},
      // The existence test uses the name with its folder part, the write only
      // its last part, so this one is not found and is overwritten.
      {{u"$System$", u"sub\\plain.dll", "new plain"}, "sys/plain.dll", false},
      {{u"$System$", u"fresh.dll", "new fresh"}, nullptr, false},
  };
  std::vector<Member> members;
  for (const Case& c : cases) {
    members.push_back(c.member);
    if (c.existing) WriteBytes(box.Path(c.existing), "old");
  }
  PackageParts parts = MakeParts(members);
  std::vector<int32_t> reported;

  Outcome outcome = Run(parts.Assemble(), [&](int32_t percent) { reported.push_back(percent); });

  ASSERT_FALSE(outcome.error) << outcome.message;
  for (const Case& c : cases) {
    std::string path = c.existing ? c.existing : "sys/fresh.dll";
    EXPECT_EQ(File(path), c.kept ? "old" : c.member.content) << path;
  }
  EXPECT_EQ(reported.size(), 4u) << "skipped members report no progress";
  // After the table the package is sought back to 0, then once per skipped
  // member (to the start of the member after it) and never for a written one.
  const std::vector<int64_t> offsets = MemberOffsets(parts);
  const std::vector<int64_t> expectedTail{0, offsets[1], offsets[4]};
  ASSERT_GE(files.seeks.size(), expectedTail.size());
  EXPECT_EQ(std::vector<int64_t>(files.seeks.end() - 3, files.seeks.end()), expectedTail);
}

TEST_F(ExtractorTest, ReportsRoundedShareOfUnpackedBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, bool>> members;  // unpacked size, skipped as an existing system file
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"halves round to even", {{1, false}, {2, false}, {5, false}}, {12, 38, 100}},
      {"a skipped member counts when the next one reports", {{4, true}, {2, false}, {2, false}}, {75, 100}},
      {"trailing skipped members leave it below 100", {{2, false}, {1, false}, {1, true}}, {50, 75}},
      {"all sizes zero: share of rows", {{0, false}, {0, false}, {0, false}, {0, false}}, {25, 50, 75, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox scratch;
    WatchingFileSystem fileSystem(scratch.Folder("sys"));
    std::vector<Member> members;
    for (size_t i = 0; i < c.members.size(); ++i) {
      std::string name = "m" + std::to_string(i) + ".bin";
      members.push_back({c.members[i].second ? u"$System$" : u"", std::u16string(name.begin(), name.end()),
                         std::string(c.members[i].first, 'x')});
      if (c.members[i].second) WriteBytes(scratch.Path("sys/" + name), "old");
    }
    WriteBytes(scratch.Path("p.stp"), MakeParts(members).Assemble());
    std::vector<int32_t> reported;

    Outcome outcome = Extract(fileSystem, Api(scratch.Path("p.stp")), scratch.Folder("inst"),
                              [&](int32_t percent) { reported.push_back(percent); });

    ASSERT_FALSE(outcome.error) << outcome.message;
    EXPECT_EQ(reported, c.expected);
  }
}

TEST_F(ExtractorTest, RunsTheSameWithoutProgressCallback) {
  Outcome outcome = Run(WritePackage({{u"", u"a.txt", "alpha"}, {u"Lang\\", u"b.txt", "bravo"}}), nullptr);
  ASSERT_FALSE(outcome.error) << outcome.message;
  EXPECT_EQ(File("inst/a.txt"), "alpha");
  EXPECT_EQ(File("inst/Lang/b.txt"), "bravo");
}

TEST_F(ExtractorTest, BadRowsStopTheExtractionWhereTheyAreRead) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::vector<std::u16string>>&)> edit;
    std::vector<std::optional<std::string>> expected;  // a.txt, b.txt, c.txt afterwards
  };
  const std::optional<std::string> absent;
  const std::string empty;
  // Unpacked sizes are all read before anything is written; the other cells
  // when their member is reached, packed sizes after the target file exists.
  const Case cases[] = {
      {"first row has three cells", [](auto& rows) { rows[0].pop_back(); }, {absent, absent, absent}},
      {"middle row has three cells", [](auto& rows) { rows[1].pop_back(); }, {absent, absent, absent}},
      {"unpacked size is not an integer", [](auto& rows) { rows[2][3] = u"7x"; }, {absent, absent, absent}},
      {"unpacked size is negative", [](auto& rows) { rows[1][3] = u"-5"; }, {absent, absent, absent}},
      {"unpacked sizes pass 2^31 - 1",
       [](auto& rows) {
         rows[0][3] = u"2147483000";
         rows[2][3] = u"1000";
       },
       {absent, absent, absent}},
      {"trailing empty row", [](auto& rows) { rows.push_back({u""}); }, {absent, absent, absent}},
      {"packed size is not an integer", [](auto& rows) { rows[1][2] = u"zz"; }, {"alpha", empty, absent}},
      {"packed size is negative", [](auto& rows) { rows[1][2] = u"-1"; }, {"alpha", empty, absent}},
      {"UseInstallDir is not a boolean", [](auto& rows) { rows[1].push_back(u"maybe"); }, {"alpha", absent, absent}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox scratch;
    WatchingFileSystem fileSystem(scratch.Folder("sys"));
    PackageParts parts = MakeParts({{u"", u"a.txt", "alpha"}, {u"", u"b.txt", "bravo"}, {u"", u"c.txt", "charlie"}});
    c.edit(parts.rows);
    WriteBytes(scratch.Path("p.stp"), parts.Assemble());

    Outcome outcome = Extract(fileSystem, Api(scratch.Path("p.stp")), scratch.Folder("inst"));

    EXPECT_EQ(KindName(outcome.error), "table") << outcome.message;
    EXPECT_EQ(fileSystem.openFiles, 0);
    const char* names[] = {"inst/a.txt", "inst/b.txt", "inst/c.txt"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadBytes(scratch.Path(names[i])), c.expected[i]) << names[i];
  }
}

std::string ZlibStream(const std::string& data, int windowBits, const std::string& dictionary = {}) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (!dictionary.empty()) {
    deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()), uInt(dictionary.size()));
  }
  std::string out(deflateBound(&s, uLong(data.size())) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = uInt(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TEST_F(ExtractorTest, DamagedFifthMemberLeavesFourCompleteFilesAndAnEmptyOne) {
  const std::string fifth = "The fifth member, long enough to have a few bytes of deflate data.";
  struct Case {
    const char* name;
    std::function<void(std::string& stream)> damage;
    std::function<void(std::vector<std::u16string>& row)> editRow;  // after the packed size is updated
    const char* expectedKind;
    const char* messagePart = "";
  };
  auto setCell = [](int column, int32_t delta) {
    return [column, delta](std::vector<std::u16string>& row) {
      std::string value = std::to_string(std::stol(std::string(row[column].begin(), row[column].end())) + delta);
      row[column] = std::u16string(value.begin(), value.end());
    };
  };
  const Case cases[] = {
      {"wrong Adler-32", [](std::string& s) { s.back() ^= 0x01; }, nullptr, "decompress"},
      {"bad zlib header", [](std::string& s) { s[1] ^= 0x01; }, nullptr, "decompress"},
      {"reserved block type", [](std::string& s) { s[2] |= 0x06; }, nullptr, "decompress"},
      {"raw deflate without zlib wrapper", [&](std::string& s) { s = ZlibStream(fifth, -15); }, nullptr, "decompress"},
      {"gzip stream", [&](std::string& s) { s = ZlibStream(fifth, 31); }, nullptr, "decompress"},
      {"asks for a preset dictionary", [&](std::string& s) { s = ZlibStream(fifth, 15, "The fifth member"); }, nullptr,
       "decompress"},
      {"packed bytes end before the stream", [](std::string& s) { s.resize(s.size() - 4); }, nullptr, "read"},
      {"stream ends before its unpacked size", nullptr, setCell(3, 10), "read"},
      {"stream holds more than its unpacked size", nullptr, setCell(3, -1), "decompress"},
      {"packed size runs past the package", nullptr, setCell(2, 100000), "read", "run past the end of the package"},
      {"unpacked size beyond what deflate can give", nullptr,
       [](std::vector<std::u16string>& row) { row[3] = u"2000000000"; }, "decompress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox scratch;
    WatchingFileSystem fileSystem(scratch.Folder("sys"));
    std::vector<Member> members;
    for (int i = 1; i <= 4; ++i) members.push_back({u"", u"m" + std::u16string(1, char16_t(u'0' + i)), "member " + std::to_string(i)});
    members.push_back({u"", u"m5", fifth});
    PackageParts parts = MakeParts(members);
    if (c.damage) c.damage(parts.streams[4]);
    std::string packed = std::to_string(parts.streams[4].size());
    parts.rows[4][2] = std::u16string(packed.begin(), packed.end());
    if (c.editRow) c.editRow(parts.rows[4]);
    WriteBytes(scratch.Path("p.stp"), parts.Assemble());

    Outcome outcome = Extract(fileSystem, Api(scratch.Path("p.stp")), scratch.Folder("inst"));

    EXPECT_EQ(KindName(outcome.error), c.expectedKind) << outcome.message;
    EXPECT_NE(outcome.message.find("member 5"), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find(c.messagePart), std::string::npos) << outcome.message;
    EXPECT_EQ(fileSystem.openFiles, 0);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(ReadBytes(scratch.Path("inst/m" + std::to_string(i))), "member " + std::to_string(i));
    }
    EXPECT_EQ(ReadBytes(scratch.Path("inst/m5")), "");
    // openFiles above shows every file the extractor opened, the package
    // included, was closed again. On Windows the real file shows it too: the
    // package is opened without sharing, so it cannot be replaced while open.
    // Elsewhere an open file can always be replaced and this proves nothing.
#ifdef _WIN32
    EXPECT_NO_THROW(WriteBytes(scratch.Path("p.stp"), "replaced"));
#endif
  }
}

TEST_F(ExtractorTest, TargetThatCannotBeCreatedFailsWithCreateError) {
  // A folder in the way of the second file.
  fs::create_directories(box.Path("inst/b.txt"));
  Outcome outcome = Run(WritePackage({{u"", u"a.txt", "alpha"}, {u"", u"b.txt", "bravo"}, {u"", u"c.txt", "charlie"}}));

  EXPECT_EQ(KindName(outcome.error), "create") << outcome.message;
  EXPECT_NE(outcome.message.find("b.txt"), std::string::npos) << outcome.message;
  EXPECT_EQ(File("inst/a.txt"), "alpha");
  EXPECT_EQ(File("inst/c.txt"), std::nullopt);
}

// Whoever can write the install folder may leave links in it. A hard link
// under a member's name is replaced, and the file it shares keeps its bytes;
// a symbolic link under a member's name, or a member folder that is a link,
// stops the extraction before anything is written through it.
TEST_F(ExtractorTest, LinksInTheFolderAreReplacedOrRefusedNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "made with Unix links here; the Windows side runs in the end-to-end race test";
#else
  fs::create_directories(box.Path("outside/Lang"));
  WriteBytes(box.Path("outside/victim.txt"), "victim");
  WriteBytes(box.Path("outside/hard.txt"), "hard");
  fs::create_directories(box.Path("inst"));
  fs::create_symlink(box.Path("outside/victim.txt"), box.Path("inst/a.txt"));
  fs::create_hard_link(box.Path("outside/hard.txt"), box.Path("inst/b.txt"));

  Outcome hardOutcome = Run(WritePackage({{u"", u"b.txt", "bravo"}}));
  EXPECT_FALSE(hardOutcome.error.has_value()) << hardOutcome.message;
  EXPECT_EQ(ReadBytes(box.Path("outside/hard.txt")), "hard");
  EXPECT_EQ(File("inst/b.txt"), "bravo");

  Outcome symlinkOutcome = Run(WritePackage({{u"", u"a.txt", "alpha"}}));
  EXPECT_EQ(KindName(symlinkOutcome.error), "create") << symlinkOutcome.message;
  EXPECT_NE(symlinkOutcome.message.find("the name is a link"), std::string::npos) << symlinkOutcome.message;
  EXPECT_EQ(ReadBytes(box.Path("outside/victim.txt")), "victim");
  EXPECT_TRUE(fs::is_symlink(box.Path("inst/a.txt")));

  fs::create_directory_symlink(box.Path("outside/Lang"), box.Path("inst/Lang"));
  Outcome folderOutcome = Run(WritePackage({{u"Lang\\Deep\\", u"en.ini", "en"}}));
  EXPECT_EQ(KindName(folderOutcome.error), "create") << folderOutcome.message;
  EXPECT_NE(folderOutcome.message.find("is a link to another place"), std::string::npos) << folderOutcome.message;
  EXPECT_FALSE(fs::exists(box.Path("outside/Lang/Deep"))) << "a folder was made through the link";

  // Every part of a member's folder is looked at, and a folder is looked at
  // again for a row after one of another folder.
  fs::remove(box.Path("inst/Lang"));
  fs::create_directories(box.Path("inst/Lang"));
  fs::create_directory_symlink(box.Path("outside/Lang"), box.Path("inst/Lang/Deep"));
  Outcome deepOutcome = Run(WritePackage({{u"Lang\\Deep\\", u"en.ini", "en"}}));
  EXPECT_NE(deepOutcome.message.find("is a link to another place"), std::string::npos) << deepOutcome.message;
  fs::remove(box.Path("inst/Lang/Deep"));
  fs::remove(box.Path("inst/Lang"));
  fs::create_directory_symlink(box.Path("outside/Lang"), box.Path("inst/Lang"));
  Outcome laterOutcome = Run(WritePackage({{u"", u"b.txt", "b"}, {u"Lang\\Deep\\", u"en.ini", "en"}}));
  EXPECT_NE(laterOutcome.message.find("is a link to another place"), std::string::npos) << laterOutcome.message;
  EXPECT_FALSE(fs::exists(box.Path("outside/Lang/Deep"))) << "a folder was made through the link";
#endif
}

// Another process may plant a link under a member's name after the earlier
// file is removed and before the new one is made: the open fails rather than
// write through it, for a link to a file and a hard link to one alike.
TEST_F(ExtractorTest, ANameTakenBetweenRemovalAndCreationIsNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "the POSIX file system's window";
#else
  fs::create_directories(box.Path("outside"));
  fs::create_directories(box.Path("inst"));
  struct Case {
    const char* name;
    std::function<void(const std::string& nativePath)> plant;
  };
  const Case cases[] = {
      {"a symbolic link", [&](const std::string& at) { fs::create_symlink(box.Path("outside/victim.txt"), at); }},
      {"a hard link", [&](const std::string& at) { fs::create_hard_link(box.Path("outside/victim.txt"), at); }},
  };
  for (const Case& c : cases) {
    WriteBytes(box.Path("outside/victim.txt"), "victim");
    WriteBytes(box.Path("inst/a.txt"), "earlier");
    std::unique_ptr<PackageFileSystem> files = CreateNativeFileSystemWithCreateHook(c.plant);
    try {
      files->CreateForWriting(installDir + u"a.txt")->Write("alpha", 5);
      ADD_FAILURE() << c.name << ": created through it";
    } catch (const EPackageError& e) {
      EXPECT_EQ(e.Kind(), PackageErrorKind::Create) << c.name;
    }
    EXPECT_EQ(ReadBytes(box.Path("outside/victim.txt")), "victim") << c.name;
    fs::remove(box.Path("inst/a.txt"));
  }
#endif
}

// The package tool extracts "$System$" members into FOLDER/System: a folder
// the tool's user chose only as FOLDER, so a link there is refused like any
// link below it.
TEST_F(ExtractorTest, ASystemFolderInsideTheInstallFolderKeepsItsLinkRule) {
#ifdef _WIN32
  GTEST_SKIP() << "made with Unix links here";
#else
  fs::create_directories(box.Path("outside"));
  fs::create_directories(box.Path("inst"));
  fs::create_directory_symlink(box.Path("outside"), box.Path("inst/System"));
  WatchingFileSystem inside{installDir + u"System\\"};
  WriteBytes(packagePath, WritePackage({{u"", u"a.txt", "alpha"}, {u"$System$", u"vo.dll", "dll"}}));
  Outcome outcome = Extract(inside, Api(packagePath), installDir);
  EXPECT_EQ(KindName(outcome.error), "create") << outcome.message;
  EXPECT_NE(outcome.message.find("is a link to another place"), std::string::npos) << outcome.message;
  EXPECT_FALSE(fs::exists(box.Path("outside/vo.dll")));
#endif
}

}  // namespace
}  // namespace vo::test
