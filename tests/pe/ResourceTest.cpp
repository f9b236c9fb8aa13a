// The resource reader (every resource of a tree, lookup by name in any letter
// case, malformed trees), and the builders of string tables, icons and
// version resources.

#include <gtest/gtest.h>

#include "PeTestSupport.h"
#include "crypt/KnownAnswer.h"
#include "pe/ResourceBuilders.h"

namespace vo::pe::test {
namespace {

using vo::test::Hex;
using vo::test::SameBytes;
using vo::test::ToHex;

// Parses the bytes as an image and reads its resource tree from the same source. A malformed tree
// surfaces as a failure whose message ErrorOf returns, as the malformed-tree test relies on.
std::vector<ResourceEntry> ResourcesOf(const std::string& bytes) {
  MemorySource source(bytes);
  return ReadResources(PeImage::Parse(source), source);
}

// Hex yields a byte vector; a string lets expected blocks be joined with the zero padding built as
// strings.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ResourceReader, ReadsEveryResourceWithItsPlace) {
  // In this stub shape the resources lie in section 5, which the file-offset check below depends
  // on.
  const TestImage stub = MakeStub(StubShape::ResourcesThenRelocs);
  const std::string bytes = stub.Build();

  const std::vector<ResourceEntry> entries = ResourcesOf(bytes);

  const std::vector<TestResource>& expected = StubResources();
  ASSERT_EQ(entries.size(), expected.size());
  // Entries are compared by index, so the reader must return them in the same order StubResources
  // lists them.
  for (size_t i = 0; i < expected.size(); ++i) {
    const ResourceEntry& e = entries[i];
    SCOPED_TRACE(e.type.Label() + " " + e.name.Label());
    EXPECT_EQ(e.type.isString, !expected[i].type.text.empty());
    EXPECT_EQ(e.type.id, expected[i].type.id);
    EXPECT_EQ(e.name.text, expected[i].name.text);
    EXPECT_EQ(e.name.id, expected[i].name.id);
    EXPECT_EQ(e.language, expected[i].language);
    EXPECT_EQ(e.size, expected[i].data.size());
    // The file offset is section 5's raw offset plus the data's distance from section 5's RVA. For
    // example, raw offset 0x400, section RVA 0x5000 and dataRva 0x5040 give 0x440.
    EXPECT_EQ(e.fileOffset, stub.RawOffset(5) + (e.dataRva - stub.SectionRva(5)));
    EXPECT_EQ(bytes.substr(size_t(e.fileOffset), e.size), expected[i].data);
  }
  // An image with no resource directory gives an empty list, not an error.
  EXPECT_TRUE(ResourcesOf(MakeStub(StubShape::Relocations).Build()).empty());
}

TEST(ResourceLookup, MatchesNamesInAnyLetterCase) {
  const std::vector<ResourceEntry> entries = ResourcesOf(MakeStub(StubShape::ResourcesLast).Build());
  struct Case {
    ResourceName type;
    ResourceName name;
    std::optional<uint16_t> language;
    const char* expected;  // "type name language", or nullptr for none
  };
  // Names match in any letter case but must match in full, so one letter short or one letter over
  // finds nothing. A string type "10" is not the numeric type 10. Without a language, string block
  // 63 answers 2052 although a 1033 copy exists, and with 1033 it answers that copy. Labels print
  // ids as #n and strings in quotes.
  const Case cases[] = {
      {kTypeRcData, u"StubData", std::nullopt, "#10 \"StubData\" 2052"},
      {kTypeRcData, u"STUBDATA", std::nullopt, "#10 \"StubData\" 2052"},
      {kTypeRcData, u"stubdata", 2052, "#10 \"StubData\" 2052"},
      {kTypeRcData, u"stubdata", 1033, nullptr},
      {kTypeRcData, u"StubDat", std::nullopt, nullptr},
      {kTypeRcData, u"StubDataX", std::nullopt, nullptr},
      {u"10", u"StubData", std::nullopt, nullptr},  // a string type is not the id
      {kTypeString, 63, std::nullopt, "#6 #63 2052"},
      {kTypeString, 63, 1033, "#6 #63 1033"},
      {kTypeString, 64, std::nullopt, nullptr},
      {kTypeManifest, 1, std::nullopt, "#24 #1 1033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.Label() + " " + c.name.Label());
    const ResourceEntry* found = FindResourceEntry(entries, c.type, c.name, c.language);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->type.Label() + " " + found->name.Label() + " " + std::to_string(found->language), c.expected);
    }
  }
  // Folding covers letters beyond ASCII: é and É differ by 0x20 like ASCII letters.
  EXPECT_TRUE(SameResourceName(u"caf\u00e9", u"CAF\u00c9"));
  // 0xF7 - 0x20 is 0xD7, so a plain 0x20 offset would wrongly pair these two signs.
  EXPECT_FALSE(SameResourceName(u"\u00f7", u"\u00d7")) << "division and multiplication signs are no letters";
}

// A one-resource tree (type 10, name 1, language 0) in a .rsrc of its own:
//   0x00 root table, entry at 0x10 -> 0x18
//   0x18 name table, entry at 0x28 -> 0x30
//   0x30 language table, entry at 0x40 -> data entry 0x48
//   0x48 data entry (RVA at 0x48, size at 0x4c)
//   0x58 data "data\0\0", then 0x5c holds two zero bytes (an empty string)
TestImage OneResourceImage() {
  TestImage image;
  image.sections.push_back({".text", std::string(0x20, '\xC3'), 0, kCode});
  image.sections.push_back({".rsrc", "", 0, kReadOnly});
  // The tree is given the section's RVA so that the data entry's RVA points into this section. The
  // trailing two zero bytes become the empty string at 0x5C that one case points at.
  image.sections[1].data = EncodeResourceTree({{10, 1, 0, std::string("data\0\0", 6)}}, image.SectionRva(1));
  // Directory 2 is the resource directory; its size is exactly the encoded tree, 0x60 bytes.
  image.directories[2] = {1, 0, uint32_t(image.sections[1].data.size())};
  return image;
}

TEST(ResourceReader, RefusesMalformedTrees) {
  const TestImage good = OneResourceImage();
  // Every offset in the layout comment and the "(0x60 bytes)" in the messages depend on this size.
  ASSERT_EQ(good.sections[1].data.size(), 0x60u);
  // File offset of the tree, so the edit offsets below are relative to the tree's start.
  const uint32_t tree = good.RawOffset(1);
  // Each call builds a fresh image and overwrites 32-bit little-endian fields, so the cases do not
  // affect one another.
  auto at = [&](std::vector<std::pair<uint32_t, uint32_t>> edits) {
    std::string bytes = good.Build();
    for (const auto& [offset, value] : edits) Put32(bytes, tree + offset, value);
    return bytes;
  };
  // Overwrites a 16-bit entry count. In a table header the named count is at +0x0C and the id
  // count at +0x0E.
  auto withCount = [&](uint32_t offset, uint32_t value) {
    std::string bytes = good.Build();
    Put16(bytes, tree + offset, value);
    return bytes;
  };
  // Encodes a tree with two types and overwrites one 32-bit field of it. This lets one type's
  // entry point at a table the other type already reaches, so the two share a subtree.
  auto twoTypes = [&](uint32_t edit, uint32_t value) {
    TestImage image = good;
    image.sections[1].data = EncodeResourceTree({{10, 1, 0, "a"}, {3, 1, 0, "b"}}, image.SectionRva(1));
    image.directories[2].size = uint32_t(image.sections[1].data.size());
    std::string bytes = image.Build();
    Put32(bytes, image.RawOffset(1) + edit, value);
    return bytes;
  };
  // Each data directory is 8 bytes, RVA then size, so +4 reaches directory 2's size.
  auto directory = [&](uint32_t size) {
    std::string bytes = good.Build();
    Put32(bytes, kDirectoriesOffset + 8 * 2 + 4, size);
    return bytes;
  };
  // A set high bit in an entry's offset field marks a subtable rather than a data entry; the low
  // bits give the offset within the directory.
  const uint32_t kTable = 0x80000000u;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Edited fields: 0x10 is the root entry's id or name, 0x14 its offset, 0x2C the name entry's
  // offset, 0x44 the language entry's offset, 0x48 the data RVA and 0x4C the data size. Sizes in
  // the messages are the header plus 8 bytes per entry. For example, 0xFFFF ids give 16 + 0xFFFF·8
  // = 0x80008, and 10 names plus one id give 16 + 11·8 = 0x68. Overlap messages show that every
  // visited structure's range is remembered, which is how loops are caught.
  const Case cases[] = {
      {"name table points back to the root", at({{0x2C, kTable | 0}}),
       "resource directory: the table of type #10 name #1 at 0x0 overlaps the structure at 0x0; the tree has a loop or a "
       "shared subtree"},
      {"name table points to itself", at({{0x2C, kTable | 0x18}}),
       "resource directory: the table of type #10 name #1 at 0x18 overlaps the structure at 0x18; the tree has a loop or "
       "a shared subtree"},
      {"two types share one name table", twoTypes(0x1C, kTable | 0x20),
       "resource directory: the table of type #3 at 0x20 overlaps the structure at 0x20; the tree has a loop or a shared "
       "subtree"},
      {"table inside another table", at({{0x14, kTable | 0x10}}),
       "resource directory: the table of type #10 at 0x10 overlaps the structure at 0x0; the tree has a loop or a shared "
       "subtree"},
      {"table past the end", at({{0x14, kTable | 0x7FFFFFF0}}),
       "resource directory: the table of type #10 at 0x7ffffff0 (0x10 bytes) runs past the directory's end (0x60 bytes)"},
      {"id count beyond the directory", withCount(0x0E, 0xFFFF),
       "resource directory: the table of the root at 0x0 (0x80008 bytes) runs past the directory's end (0x60 bytes)"},
      {"name count beyond the directory", withCount(0x18 + 0x0C, 10),
       "resource directory: the table of type #10 at 0x18 (0x68 bytes) runs past the directory's end (0x60 bytes)"},
      {"data entry past the end", at({{0x44, 0x58}}),
       "resource directory: the data entry of type #10 name #1 language #0 at 0x58 (0x10 bytes) runs past the "
       "directory's end (0x60 bytes)"},
      {"data entry on top of a table", at({{0x44, 0x30}}),
       "resource directory: the data entry of type #10 name #1 language #0 at 0x30 overlaps the structure at 0x30; the "
       "tree has a loop or a shared subtree"},
      {"data outside every section", at({{0x48, 0x10}}),
       "resource directory: type #10 name #1 language #0: data 0x10+0x6 does not lie inside one section's raw data"},
      {"data larger than its section", at({{0x4C, 0x100000}}),
       "resource directory: type #10 name #1 language #0: data 0x2058+0x100000 does not lie inside one section's raw "
       "data"},
      {"name string past the end", at({{0x10, kTable | 0x200}}),
       "resource directory: the table of the root at 0x0, entry 1: name at 0x200 (0x2 bytes) runs past the directory's "
       "end (0x60 bytes)"},
      {"id wider than 16 bits", at({{0x10, 0x12345}}),
       "resource directory: the table of the root at 0x0, entry 1: id 0x12345 does not fit 16 bits"},
      {"data where the names should be", at({{0x14, 0x48}}),
       "resource directory: type #10 points to data, not to a table of names"},
      {"data where the languages should be", at({{0x2C, 0x48}}),
       "resource directory: type #10 name #1 points to data, not to a table of languages"},
      {"a fourth level", at({{0x44, kTable | 0x48}}),
       "resource directory: type #10 name #1 language #0 points to a table; the tree is deeper than three levels"},
      {"a language with a name", at({{0x40, kTable | 0x5C}}),
       "resource directory: type #10 name #1 language \"\": a language is an id, not a string"},
      {"directory too small for the root", directory(8),
       "data directory 2 (resources): size 0x8 is too small for the root table"},
      {"directory beyond the section's data", directory(0x1000),
       "data directory 2 (resources): 0x2000+0x1000 does not lie inside one section's raw data"},
  };
  // The unedited image yields its one resource, so each failure below is caused by its edit alone.
  EXPECT_EQ(ResourcesOf(good.Build()).size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ErrorOf([&] { ResourcesOf(c.bytes); });
    EXPECT_EQ(message, c.message);
  }
}

// Ids go 16 to a block: the block is id/16 + 1 and the slot is id%16. For example, 1001 is block
// 63, slot 9; 1017 is block 64, slot 9; 65535 is block 4096, slot 15. Each slot is a 16-bit length
// followed by UTF-16LE units, and an absent string is one zero word.
TEST(StringTable, SixteenStringsABlock) {
  const std::vector<NewResource> blocks =
      MakeStringTableResources({{1001, u"Ab"}, {1003, u"\u4e2d\u6587"}, {1017, u"z"}, {0, u"first"}, {65535, u"last"}},
                               2052);

  ASSERT_EQ(blocks.size(), 4u);
  auto emptyEntries = [](int count) { return std::string(size_t(2 * count), '\0'); };
  struct Expected {
    uint16_t block;
    std::string bytes;
  };
  // Blocks come out in ascending block id. Block 63 holds 9 empty slots, "Ab" (1001), an empty
  // slot for 1002, 中文 (1003), then 4 empty slots: 16 in all.
  const Expected expected[] = {
      {1, Bytes(Hex("0500 6600 6900 7200 7300 7400")) + emptyEntries(15)},
      {63, emptyEntries(9) + Bytes(Hex("0200 4100 6200")) + emptyEntries(1) + Bytes(Hex("0200 2d4e 8765")) + emptyEntries(4)},
      {64, emptyEntries(9) + Bytes(Hex("0100 7a00")) + emptyEntries(6)},
      {4096, emptyEntries(15) + Bytes(Hex("0400 6c00 6100 7300 7400"))},
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(expected[i].block));
    EXPECT_EQ(blocks[i].type.id, kTypeString);
    EXPECT_FALSE(blocks[i].name.isString);
    EXPECT_EQ(blocks[i].name.id, expected[i].block);
    EXPECT_EQ(blocks[i].language, 2052);
    EXPECT_EQ(ToHex(blocks[i].bytes.data(), blocks[i].bytes.size()),
              ToHex(expected[i].bytes.data(), expected[i].bytes.size()));
  }
  // The length word is 16 bits, so 70000 units cannot be counted.
  EXPECT_EQ(ErrorOf([] { MakeStringTableResources({{7, std::u16string(70000, u'x')}}, 2052); }),
            "string 7: 70000 characters, more than the 65535 a string table holds");
}

// Read as LoadStringW reads them: the block id / 16 + 1, the counted string
// id % 16 in it. A length past the block's end reads nothing.
TEST(StringTable, ReadsOneStringOfABlock) {
  auto emptyEntries = [](int count) { return std::string(size_t(2 * count), '\0'); };
  const std::string block63 =
      emptyEntries(9) + Bytes(Hex("0200 4100 6200")) + emptyEntries(1) + Bytes(Hex("0200 2d4e 8765")) + emptyEntries(4);
  // The length word says 5 units, but only 2 follow before the data ends.
  const std::string cut = Bytes(Hex("0500 6600 6900"));  // block 1, its first string cut short
  MemorySource file(block63 + cut);
  ResourceEntry entry63;
  entry63.type = kTypeString;
  entry63.name = uint16_t(63);
  entry63.language = 2052;
  entry63.size = uint32_t(block63.size());
  ResourceEntry entry1 = entry63;
  entry1.name = uint16_t(1);
  entry1.fileOffset = block63.size();
  entry1.size = uint32_t(cut.size());
  const std::vector<ResourceEntry> entries = {entry63, entry1};

  EXPECT_EQ(ReadStringResource(entries, file, 1001, 2052), std::optional<std::u16string>(u"Ab"));
  EXPECT_EQ(ReadStringResource(entries, file, 1003, 2052), std::optional<std::u16string>(u"\u4e2d\u6587"));
  // Id 1002's slot exists but is empty, so the answer is an empty string, not nullopt.
  EXPECT_EQ(ReadStringResource(entries, file, 1002, 2052), std::optional<std::u16string>(u""));
  EXPECT_EQ(ReadStringResource(entries, file, 1001, 1033), std::nullopt);  // another language
  EXPECT_EQ(ReadStringResource(entries, file, 1017, 2052), std::nullopt);  // no such block
  // Id 0 is block 1, slot 0, whose length of 5 runs past the 6-byte block.
  EXPECT_EQ(ReadStringResource(entries, file, 0, 2052), std::nullopt);     // runs past its block
}

TEST(IconFile, BecomesNumberedIconsAndAGroup) {
  const std::string ico = TwoImageIcon();

  // Icons are numbered from firstId upward, here 5 and 6, and the group takes the given name.
  const std::vector<NewResource> resources = MakeIconResources(ico, u"APPICON", 2052, 5);

  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0].type.id, kTypeIcon);
  EXPECT_EQ(resources[0].name.id, 5);
  // The file has a 6-byte header and 16-byte entries per image, so image data starts at 6 + 32 =
  // 0x26. The first image takes 0x38 bytes and the second the rest.
  EXPECT_EQ(resources[0].bytes, ico.substr(6 + 32, 56));
  EXPECT_EQ(resources[1].type.id, kTypeIcon);
  EXPECT_EQ(resources[1].name.id, 6);
  EXPECT_EQ(resources[1].bytes, ico.substr(6 + 32 + 56));
  EXPECT_EQ(resources[2].type.id, kTypeGroupIcon);
  EXPECT_EQ(resources[2].name.text, u"APPICON");
  for (const NewResource& r : resources) EXPECT_EQ(r.language, 2052);
  // Header; then per image width, height, colours, reserved, planes, bits,
  // size, id. The bitmap's planes and bits come from its own header.
  EXPECT_TRUE(SameBytes(Hex("0000 0100 0200"
                            "02 02 00 00 0100 2000 38000000 0500"
                            "00 00 00 00 0100 2000 10000000 0600"),
                        resources[2].bytes.data(), resources[2].bytes.size()));
}

TEST(IconFile, RefusesMalformedFiles) {
  const std::string good = TwoImageIcon();
  // Writes a 16-bit value when word is set and a 32-bit value otherwise, both at byte offset at.
  auto edited = [&](size_t at, uint32_t value, bool word = false) {
    std::string bytes = good;
    if (word) {
      Put16(bytes, at, value);
    } else {
      Put32(bytes, at, value);
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t firstId;
    const char* message;
  };
  // Offset 2 is the type (2 means cursor) and offset 4 the image count. "BM" read as a word is
  // 19778. Nine images need 6 + 9·16 = 0x96 bytes against 0x6e. Image 2's entry starts at 22, with
  // its size at +8 and its offset at +12. 0xFFFFFFF0 + 0x10 wraps in 32 bits, yet it is still
  // refused. Writing 12 over the first image's start leaves neither a PNG signature nor a
  // BITMAPINFOHEADER. Two images from id 65535 would need 65536.
  const Case cases[] = {
      {"too short", good.substr(0, 4), 1, "icon file: 4 bytes are too few for the 6-byte icon header"},
      {"a cursor", edited(2, 2, true), 1, "icon file: this is a cursor, not an icon"},
      {"a bitmap file", "BM" + good.substr(2), 1,
       "icon file: the header (reserved 19778, type 1) is not that of an icon file"},
      {"no images", edited(4, 0, true), 1, "icon file: the file holds no images"},
      {"more images than the directory holds", edited(4, 9, true), 1,
       "icon file: the directory of 9 images (0x96 bytes) runs past the end of the file (0x6e bytes)"},
      {"image past the end", edited(22 + 8, 0x100), 1,
       "icon file: image 2 of 2: data 0x5e+0x100 lies outside the file's images (0x26 to 0x6e)"},
      {"image offset overflowing", edited(22 + 12, 0xFFFFFFF0), 1,
       "icon file: image 2 of 2: data 0xfffffff0+0x10 lies outside the file's images (0x26 to 0x6e)"},
      {"image on top of the directory", edited(6 + 12, 6), 1,
       "icon file: image 1 of 2: data 0x6+0x38 lies outside the file's images (0x26 to 0x6e)"},
      {"empty image", edited(6 + 8, 0), 1, "icon file: image 1 of 2 is empty"},
      {"neither PNG nor bitmap", edited(6 + 32, 12), 1,
       "icon file: image 1 of 2 is neither a PNG nor a bitmap (no PNG signature or BITMAPINFOHEADER)"},
      {"ids beyond 65535", good, 65535, "icon ids 65535 to 65536 are not all within 1 to 65535"},
      {"id 0", good, 0, "icon ids 0 to 1 are not all within 1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { MakeIconResources(c.bytes, u"APPICON", 2052, c.firstId); }), c.message);
  }
}

// From the cases: at most four parts are kept. A part that is not a number, is empty, or exceeds
// 65535 counts as 0. Text after a number in a part is ignored.
TEST(VersionNumbers, UpToFourDottedNumbers) {
  const struct {
    const char16_t* text;
    VersionNumbers numbers;
  } cases[] = {
      {u"2.0", {2, 0, 0, 0}},
      {u"1.2.3.4", {1, 2, 3, 4}},
      {u"1.2.3.4.5", {1, 2, 3, 4}},
      {u"3.1 beta", {3, 1, 0, 0}},
      {u"beta.7", {0, 7, 0, 0}},
      {u"65535.65536", {65535, 0, 0, 0}},
      {u"99999999999.1", {0, 1, 0, 0}},
      {u"", {0, 0, 0, 0}},
      {u"..5", {0, 0, 5, 0}},
  };
  for (const auto& c : cases) {
    // Narrowing each unit to char only labels failures; every case here is ASCII.
    EXPECT_EQ(ParseVersionNumbers(c.text), c.numbers) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

// A reader of the VS_VERSIONINFO layout written apart from the builder:
// every node's wLength must be its extent, every key and value and child
// must sit where the 4-byte alignment puts it, relative to the resource.
struct VersionNode {
  // wValueLength: UTF-16 units for text nodes (type 1), bytes otherwise.
  uint16_t valueLength = 0;
  uint16_t type = 0;
  std::u16string key;
  // Raw value bytes, terminator included for text.
  std::string value;
  std::vector<VersionNode> children;
};

// Little-endian reads through at(), so an offset past the data throws instead of reading beyond
// it.
uint16_t At16(const std::string& b, size_t at) { return uint16_t(uint8_t(b.at(at)) | uint8_t(b.at(at + 1)) << 8); }
uint32_t At32(const std::string& b, size_t at) { return At16(b, at) | uint32_t(At16(b, at + 2)) << 16; }
// Rounds up to a multiple of 4, e.g. 0x1E becomes 0x20.
size_t Up4(size_t at) { return (at + 3) & ~size_t(3); }

// Node layout: wLength, wValueLength, wType, a zero-terminated UTF-16 key, padding to 4, the
// value, then padded children until wLength. limit is the parent's end.
VersionNode ReadNode(const std::string& b, size_t at, size_t limit) {
  EXPECT_EQ(at % 4, 0u) << "a node starts on a 4-byte boundary";
  VersionNode node;
  const size_t length = At16(b, at);
  EXPECT_LE(at + length, limit) << "a node lies inside its parent";
  node.valueLength = At16(b, at + 2);
  node.type = At16(b, at + 4);
  size_t p = at + 6;
  for (char16_t c; (c = At16(b, p)) != 0; p += 2) node.key += c;
  p = Up4(p + 2);
  // "Acme Ltd" has valueLength 9, which reads 18 bytes: 8 units plus the terminator.
  const size_t valueBytes = node.type == 1 ? 2u * node.valueLength : node.valueLength;
  node.value = b.substr(p, valueBytes);
  p += valueBytes;
  // A child is read only if its padded start is still inside this node. Each child's own wLength
  // then moves p past it.
  while (Up4(p) < at + length) {
    p = Up4(p);
    node.children.push_back(ReadNode(b, p, at + length));
    p += At16(b, p);
  }
  // With p left at the end of the last child or value, wLength must not count padding after that.
  EXPECT_EQ(p, at + length) << "wLength of the node ends at its last byte";
  return node;
}

std::u16string Utf16z(const std::string& value) {
  std::u16string text;
  // Stops before the final unit, the terminator, which is checked separately below.
  for (size_t i = 0; i + 3 < value.size(); i += 2) text += char16_t(At16(value, i));
  EXPECT_EQ(At16(value, value.size() - 2), 0) << "a string value ends with its terminator";
  return text;
}

TEST(VersionResource, WritesTheDocumentedTree) {
  VersionInfo info;
  info.fileVersion = {1, 2, 3, 4};
  info.productVersion = {5, 6, 7, 8};
  info.strings = {{u"CompanyName", u"Acme Ltd"}, {u"ProductName", u"\u793a\u4f8b"}, {u"Empty", u""}};
  const NewResource r = MakeVersionResource(info, 1033);
  EXPECT_EQ(r.type.id, kTypeVersion);
  EXPECT_EQ(r.name.id, 1);
  EXPECT_EQ(r.language, 1033);

  const std::string& b = r.bytes;
  // The root's length matches the whole resource, so nothing trails the tree.
  ASSERT_EQ(At16(b, 0), b.size()) << "the root's wLength is the resource's size";
  const VersionNode root = ReadNode(b, 0, b.size());
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  EXPECT_EQ(root.type, 0);
  // 52 bytes is the fixed file info: thirteen 32-bit fields.
  ASSERT_EQ(root.valueLength, 52);
  const std::string& fixed = root.value;
  EXPECT_EQ(At32(fixed, 0), 0xFEEF04BDu);
  EXPECT_EQ(At32(fixed, 4), 0x00010000u);
  // Versions are stored as a high word then a low word, so 1.2 becomes 0x00010002.
  EXPECT_EQ(At32(fixed, 8), 0x00010002u);   // file version 1.2
  EXPECT_EQ(At32(fixed, 12), 0x00030004u);  // .3.4
  EXPECT_EQ(At32(fixed, 16), 0x00050006u);
  EXPECT_EQ(At32(fixed, 20), 0x00070008u);
  // Offsets 24 and 28 are the flag mask and flags; 32 is the OS and 36 the file type.
  EXPECT_EQ(At32(fixed, 32), 0x00040004u) << "VOS_NT_WINDOWS32";
  EXPECT_EQ(At32(fixed, 36), 1u) << "VFT_APP";

  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& stringFileInfo = root.children[0];
  EXPECT_EQ(stringFileInfo.key, u"StringFileInfo");
  ASSERT_EQ(stringFileInfo.children.size(), 1u);
  const VersionNode& table = stringFileInfo.children[0];
  // The key is the language 0x0409 (1033) and the code page 0x04b0 (1200), in hex.
  EXPECT_EQ(table.key, u"040904b0");
  ASSERT_EQ(table.children.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const VersionNode& s = table.children[i];
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.key, info.strings[i].first);
    // The "Empty" string still has valueLength 1, for its terminator.
    EXPECT_EQ(s.valueLength, info.strings[i].second.size() + 1) << "counted in UTF-16 units with the terminator";
    EXPECT_EQ(Utf16z(s.value), info.strings[i].second);
  }
  const VersionNode& varFileInfo = root.children[1];
  EXPECT_EQ(varFileInfo.key, u"VarFileInfo");
  ASSERT_EQ(varFileInfo.children.size(), 1u);
  const VersionNode& translation = varFileInfo.children[0];
  EXPECT_EQ(translation.key, u"Translation");
  EXPECT_EQ(translation.type, 0);
  ASSERT_EQ(translation.valueLength, 4);
  EXPECT_EQ(At16(translation.value, 0), 0x0409);
  // Translation repeats the table's language and code page as two words.
  EXPECT_EQ(At16(translation.value, 2), 1200);

  // 40000 units take more than 80000 bytes, beyond any 16-bit length. The check looks only for the
  // phrase in the message.
  info.strings = {{u"Comments", std::u16string(40000, u'x')}};
  EXPECT_NE(ErrorOf([&] { MakeVersionResource(info, 1033); }).find("more than the 65535"), std::string::npos);
}

}  // namespace
}  // namespace vo::pe::test
