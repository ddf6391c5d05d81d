// The NE writer and reader: round trips over integer and named resources and
// alignments, and the reader's refusal of damaged images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "win16host/dlgtemplate.h"
#include "win16host/ne.h"
#include "win16host/nebuild.h"

using namespace win16::ne;

namespace {

// Builds small NE images in memory, reads them back and compares the bytes, so writer and reader
// check each other while fixed header offsets check both against the format. SmallLayout supplies
// the valid layout, Write turns it into a file image, and the image tests then inspect that image
// or spoil a copy of it. The script tests start one step earlier: they put a script in a temporary
// directory, compile it and look at the image or the error. The byte helpers work low byte first
// and check no bounds, so a caller must know that its offset lies inside the buffer.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | (uint32_t(Get16(b, at + 2)) << 16); }

// Arguments come by value and are moved on, so the callers can pass temporaries without a second
// copy of the data.
Resource Res(ResId type, ResId name, std::vector<uint8_t> data) {
  Resource r;
  r.type = std::move(type);
  r.name = std::move(name);
  r.data = std::move(data);
  return r;
}

// Four resources under three types. The two of type 300 are not neighbours here, but the resource
// table groups them under one type entry, and the offsets in the damage tests count on exactly
// that grouping. Adding or removing a resource here means working those offsets out again.
ImageLayout SmallLayout(uint16_t shift = 4) {
  ImageLayout s;
  s.moduleName = "Sample";
  s.description = "a small image";
  s.alignShift = shift;
  s.imports = {"KERNEL", "USER"};
  Segment code;
  code.data = {0x9A, 0xFF, 0xFF, 0x00, 0x00, 0xCB};  // call far to an import; retf
  // Offset 1, module 2, ordinal 5: the four bytes after the 0x9A opcode are to become a far
  // pointer to ordinal 5 of USER. Module numbers count from 1 in the order of imports.
  code.relocations.push_back({1, 2, 5});
  s.segments.push_back(code);
  // Segment numbers count from 1 too, here and in the export below.
  s.entrySegment = 1;
  s.exports.push_back({"WndProc", 1, 0});
  // The sizes 3, 40, 100 and 17 are no multiples of 16, so at the default shift each of the four
  // resources needs padding.
  s.resources.push_back(Res(ResId::Int(300), ResId::Int(1), {1, 2, 3}));
  s.resources.push_back(Res(ResId::Int(kRtDialog), ResId::Name("AskBox"), std::vector<uint8_t>(40, 7)));
  s.resources.push_back(Res(ResId::Name("Custom"), ResId::Name("Blob"), std::vector<uint8_t>(100, 9)));
  s.resources.push_back(Res(ResId::Int(300), ResId::Int(5), std::vector<uint8_t>(17, 5)));
  return s;
}

// Uses EXPECT because googletest's fatal ASSERT cannot stand in a function that returns a value.
// After a failed write the caller goes on with whatever is in out.
std::vector<uint8_t> Write(const ImageLayout& s) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(WriteImage(s, &out, &error)) << error;
  return out;
}

}  // namespace

TEST(NeImage, RoundTripsResourcesAtEveryAlignment) {
  // The shift is a power of two: 1 aligns to 2 bytes, 9 to 512. The same layout must survive both
  // ends of that range.
  for (uint16_t shift : {1, 3, 4, 9}) {
    SCOPED_TRACE(shift);
    const ImageLayout layout = SmallLayout(shift);
    const std::vector<uint8_t> file = Write(layout);
    ImageInfo info;
    std::string error;
    ASSERT_TRUE(ReadImage(file, &info, &error)) << error;
    // The layout says "Sample"; the module name comes back in upper case, while the description
    // keeps its case.
    EXPECT_EQ(info.moduleName, "SAMPLE");
    EXPECT_EQ(info.description, "a small image");
    EXPECT_EQ(info.resourceShift, shift);
    ASSERT_EQ(info.resources.size(), layout.resources.size());
    // Must be fatal, since the next line takes a reference to the first element.
    ASSERT_EQ(info.segments.size(), 1u);
    const SegmentEntry& seg = info.segments[0];
    // The segment's offset is already in bytes, so it indexes the file directly and must land on
    // the call opcode.
    EXPECT_EQ(file[seg.offset], 0x9A);
    EXPECT_TRUE(seg.flags & kSegRelocInfo);
    EXPECT_EQ(seg.relocations, 1);
    // The fixup record follows the data: count, far pointer, imported ordinal, offset, module, ordinal.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + seg.offset + seg.length, file.begin() + seg.offset + seg.length + 10),
              (std::vector<uint8_t>{1, 0, 3, 1, 1, 0, 2, 0, 5, 0}));
    // Looked up by type and name and not by index, because the table's grouping by type need not
    // keep the layout's order.
    for (const Resource& r : layout.resources) {
      const ResourceEntry* e = FindEntry(info, r.type, r.name);
      ASSERT_NE(e, nullptr) << r.type.ToString(true) << " " << r.name.ToString();
      EXPECT_EQ(e->offset % (1u << shift), 0u);
      // At shift 4 the 3-byte resource gives (3 + 15) >> 4 << 4 = 16 and the 17-byte one 32. The
      // table counts in units, so the exact size is not kept and a reader sees the padded length.
      EXPECT_EQ(e->length, (r.data.size() + (1u << shift) - 1) >> shift << shift);  // whole units
      EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), file.begin() + e->offset));
      // The padding counts as part of the resource's length, so whoever reads the resource gets
      // these bytes too; they have to be zero.
      EXPECT_TRUE(std::all_of(file.begin() + e->offset + r.data.size(), file.begin() + e->offset + e->length,
                              [](uint8_t b) { return b == 0; }));
    }
  }
}

TEST(NeImage, NamesMatchWithoutRegardToCaseAndIdsAreNotNames) {
  const std::vector<uint8_t> file = Write(SmallLayout());
  ImageInfo info;
  std::string error;
  ASSERT_TRUE(ReadImage(file, &info, &error)) << error;
  // The layout spells these names "AskBox", "Custom" and "Blob"; the lookup folds case for types
  // as well as for names.
  EXPECT_NE(FindEntry(info, ResId::Int(kRtDialog), ResId::Name("askbox")), nullptr);
  EXPECT_NE(FindEntry(info, ResId::Name("CUSTOM"), ResId::Name("blob")), nullptr);
  // A resource with the integer name 1 does exist, but under type 300: type and name must match as
  // a pair.
  EXPECT_EQ(FindEntry(info, ResId::Int(kRtDialog), ResId::Int(1)), nullptr);
  EXPECT_EQ(FindEntry(info, ResId::Int(301), ResId::Int(1)), nullptr);
  EXPECT_EQ(FindEntry(info, ResId::Name("300"), ResId::Int(1)), nullptr);  // a name "300" is not type 300
}

TEST(NeImage, HeaderFieldsAreThoseOfAWindowsProgram) {
  const std::vector<uint8_t> file = Write(SmallLayout());
  ASSERT_EQ(file[0], 'M');
  ASSERT_EQ(file[1], 'Z');
  EXPECT_EQ(Get16(file, 0x18), 0x40);  // relocation table offset marks a new-format executable
  // The dword at 0x3C is the file offset of the NE header, and the header fields below are counted
  // from there.
  const uint32_t ne = Get32(file, 0x3C);
  ASSERT_EQ(file[ne], 'N');
  ASSERT_EQ(file[ne + 1], 'E');
  EXPECT_EQ(file[ne + 0x36], 2);  // Windows
  // The high byte is the major version and the low byte the minor one: 3 and 0x0A, for Windows
  // 3.10.
  EXPECT_EQ(Get16(file, ne + 0x3E), 0x030A);
  EXPECT_EQ(Get16(file, ne + 0x1E), 2);  // module references
  EXPECT_EQ(Get16(file, ne + 0x34), 4);  // resources
  // The stub prints its message through DOS.
  const std::string image(file.begin(), file.end());
  EXPECT_NE(image.find("This program needs Windows"), std::string::npos);
}

TEST(NeImage, PaddingAndTheFixedLength) {
  ImageLayout layout = SmallLayout();
  // The image itself is shorter than this, so the writer has to fill it up to exactly the length
  // asked for.
  layout.fileLength = 4096;
  EXPECT_EQ(Write(layout).size(), 4096u);

  // Too short for the same layout: a fixed length is never met by cutting the image, the write
  // fails instead.
  layout.fileLength = 300;
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(WriteImage(layout, &out, &error));
  EXPECT_NE(error.find("more than its fixed length of 300"), std::string::npos) << error;

  // Padding goes no further than 16-bit sector numbers reach, so a script
  // cannot make the writer hold gigabytes of zeros.
  layout.alignShift = 3;
  // 65536 sectors of 8 bytes are 524288 bytes. The limit is inclusive, so this length still passes
  // and one byte more does not.
  layout.fileLength = 0x10000 << 3;
  EXPECT_EQ(Write(layout).size(), size_t(0x10000 << 3));
  layout.fileLength++;
  EXPECT_FALSE(WriteImage(layout, &out, &error));
  EXPECT_NE(error.find("more than the 524288 an image aligned to 8 bytes can address"), std::string::npos) << error;
}

TEST(NeImage, WriterRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    // Each change breaks one rule of an otherwise valid layout, so the reason in the error can be
    // tied to that rule.
    std::function<void(ImageLayout&)> change;
    const char* reason;
  } cases[] = {
      {"duplicate", [](ImageLayout& s) { s.resources.push_back(s.resources[0]); }, "defined twice"},
      {"no module name", [](ImageLayout& s) { s.moduleName.clear(); }, "module name"},
      {"resource too large for the shift",
       [](ImageLayout& s) {
         s.alignShift = 1;
         // 0x20000 bytes in units of 2 are 0x10000 units, one more than the 16-bit length field
         // can hold.
         s.resources[0].data.resize(0x20000);
       },
       "too large"},
      {"export in a missing segment",
       [](ImageLayout& s) {
         // The layout has a single segment, so number 3 names none. In the relocation cases below,
         // offset 3 plus a 4-byte pointer ends at 7 in a 6-byte segment, and module 3 is beyond
         // the two imports.
         s.exports.push_back({"X", 3, 0});
       },
       "segment"},
      {"relocation past its segment", [](ImageLayout& s) { s.segments[0].relocations[0].offset = 3; }, "relocation"},
      {"relocation to no module", [](ImageLayout& s) { s.segments[0].relocations[0].module = 3; }, "relocation"},
  };
  for (const auto& c : cases) {
    // A fresh layout each time, so that one case's change cannot cause the next one's failure.
    ImageLayout layout = SmallLayout();
    c.change(layout);
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(WriteImage(layout, &out, &error)) << c.what;
    // Checking the text as well as the result shows that the write failed for the intended reason
    // and not for some other one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// Damaged images: each case spoils a valid image; the reader must refuse it
// with a reason, without reading outside the buffer (the sanitizers watch).
TEST(NeImage, DamagedImagesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = Write(SmallLayout());
  const uint32_t ne = Get32(good, 0x3C);
  // The word at 0x24 of the NE header is the resource table's offset, counted from the NE header
  // and not from the start of the file.
  const uint16_t rsrc = uint16_t(ne + Get16(good, ne + 0x24));
  // Skips the table's alignment shift (2 bytes) and the first type entry (8 bytes). A NAMEINFO is
  // 12 bytes: offset at +0, length at +2, id at +6. The first type has two of them, so the next
  // type's first name starts at firstName + 24 + 8.
  const size_t firstName = rsrc + 2 + 8;  // the first NAMEINFO
  struct Case {
    const char* what;
    // The damage works on raw bytes at the offsets above, in units of 16 bytes where a field
    // counts sectors. A resource offset of 1, for example, means byte 16, which lies in the MZ
    // header, and a length of 0x4000 means 262144 bytes, far more than the file has.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  } cases[] = {
      {"empty file", [](auto& b) { b.clear(); }, "too short"},
      {"cut in the MZ header", [](auto& b) { b.resize(0x30); }, "too short"},
      {"cut in the NE header", [&](auto& b) { b.resize(ne + 20); }, "NE header lies outside"},
      {"cut in the resource table", [&](auto& b) { b.resize(rsrc + 6); }, "outside the file"},
      {"cut in the resource data", [](auto& b) { b.resize(b.size() - 8); }, "lies outside the file"},
      {"no MZ", [](auto& b) { b[0] = 'X'; }, "no MZ"},
      {"relocations past the end",
       [&](auto& b) {
         // Follows the segment table (0x22) to the first segment's sector number and shifts it by
         // the file alignment (0x32) to get the byte offset of its data.
         const size_t seg = size_t(Get16(b, ne + Get16(b, ne + 0x22))) << Get16(b, ne + 0x32);
         // The relocation count follows the six code bytes. 0x4000 records of 8 bytes each would
         // take 131072 bytes.
         Put16(b, seg + 6, 0x4000);
       },
       "relocations of segment 1 lie outside"},
      {"NE pointer past the end", [](auto& b) { Put16(b, 0x3C, 0xFFF0); }, "NE header lies outside"},
      {"no NE signature", [&](auto& b) { b[ne + 1] = 'X'; }, "no NE signature"},
      {"resource table after the resident names",
       [&](auto& b) { Put16(b, ne + 0x24, uint16_t(Get16(b, ne + 0x26) + 2)); }, "inconsistent"},
      {"resource offset outside the file", [&](auto& b) { Put16(b, firstName, 0xFFFF); }, "outside the file"},
      {"resource length outside the file", [&](auto& b) { Put16(b, firstName + 2, 0x4000); }, "outside the file"},
      {"resource over the headers", [&](auto& b) { Put16(b, firstName, 1); }, "overlaps the headers"},
      {"count past the table", [&](auto& b) { Put16(b, rsrc + 4, 0x7FFF); }, "run past the resource table"},
      {"name offset outside the table", [&](auto& b) { Put16(b, firstName + 24 + 8 + 6, 0x7000); },
       "name lies outside"},
      {"integer id 0", [&](auto& b) { Put16(b, firstName + 6, 0x8000); }, "integer id 0"},
      {"alignment shift 40", [&](auto& b) { Put16(b, rsrc, 40); }, "alignment shift"},
      {"table without its terminator",
       // The resident names now begin where the types' terminating zero was.
       [&](auto& b) { Put16(b, ne + 0x26, uint16_t(rsrc - ne + 2 + 8 + 24 + 8 + 12 + 8 + 12)); }, "resource table"},
  };
  for (const auto& c : cases) {
    // Spoils a copy, so that every case starts from the valid image.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    ImageInfo info;
    std::string error;
    EXPECT_FALSE(ReadImage(bad, &info, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// Every cut of a valid image: refused, or (when cut resources may be skipped)
// read with only resources that lie inside what is left.
TEST(NeImage, EveryTruncationIsRefusedOrStillConsistent) {
  const std::vector<uint8_t> good = Write(SmallLayout());
  // Counts the reads that succeeded with at least one resource left out; the check after the loops
  // uses it to show that this path was taken at all.
  size_t servedWithCut = 0;
  for (bool skipCut : {false, true})
    for (size_t n = 0; n < good.size(); n++) {
      // Holds exactly n bytes in a buffer of its own, so a read past the cut is a read past the
      // allocation, which a sanitizer can see.
      std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
      ImageInfo info;
      std::string error;
      if (ReadImage(cut, &info, &error, skipCut)) {
        // The sum is formed in 64 bits, so a large offset and length cannot wrap round to a small
        // number and pass.
        for (const auto& e : info.resources) EXPECT_LE(uint64_t(e.offset) + e.length, n);
        // Resources that were cut off must be counted and not just dropped: those listed and those
        // cut add up to the four of the layout.
        EXPECT_EQ(info.resources.size() + info.cutResources, 4u);
        // Without skipCut a successful read may not have left anything out.
        EXPECT_TRUE(skipCut || info.cutResources == 0);
        servedWithCut += info.cutResources > 0;
      } else {
        EXPECT_FALSE(error.empty());
      }
    }
  EXPECT_GT(servedWithCut, 0u);
}

TEST(NeImage, ResIdParsing) {
  struct Case {
    const char* text;
    // The same text can mean two things: "dialog" as a type is the predefined id 5, but as a name
    // it is the string "DIALOG".
    bool isType;
    bool ok;
    // An id has either a number or a name: the number is 0 for a named id, and the name is empty
    // for a numbered one. In the table, bit 0x8000 marks an integer id, which leaves no room for
    // 32768, and 0 is refused as well.
    uint16_t id;
    const char* name;
  } cases[] = {
      // clang-format off
      {"300", true, true, 300, ""},   {"#5", false, true, 5, ""},       {"dialog", true, true, 5, ""},
      {"dialog", false, true, 0, "DIALOG"}, {"NameBox", false, true, 0, "NAMEBOX"}, {"0", false, false, 0, ""},
      {"32768", false, false, 0, ""}, {"99999999999", false, false, 0, ""}, {"", false, false, 0, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    ResId id;
    std::string error;
    EXPECT_EQ(ResId::Parse(c.text, c.isType, &id, &error), c.ok) << c.text;
    // A refused text promises nothing about id, so the fields are compared only after success.
    if (c.ok) {
      EXPECT_EQ(id.id, c.id) << c.text;
      EXPECT_EQ(id.name, c.name) << c.text;
    }
  }
}

// A script's dialog block: predefined classes in any case become the class
// byte, other names stay strings, "#n" names an ordinal menu.
TEST(NeScript, DialogIsLaidOutByteForByte) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("ne_dialog_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before it is compiled. The style contains 0x40, DS_SETFONT, which is why the block has a
  // font line.
  std::ofstream(dir / "d.hcr") << "image A\n"
                                  "dialog X\n"
                                  " style 0x00C000C0\n position 10 10\n size 240 97\n"
                                  " caption \"Cap\"\n menu #7\n font 8 \"F\"\n"
                                  " control Static 0xFFFF 0x50020000 1 2 3 4 \"Hi\"\n"
                                  " control MyClass 9 0x50000000 5 6 7 8 \"\"\n"
                                  "end\n";
  // An encoder that copies its input, so no compression can change the bytes under test.
  Encoder copy = [](std::span<const uint8_t> in, std::vector<uint8_t>* o, std::string*) {
    o->assign(in.begin(), in.end());
    return true;
  };
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(CompileScript((dir / "d.hcr").string(), copy, &image, &error)) << error;
  // The image is in memory by now, and nothing below needs the files.
  std::filesystem::remove_all(dir);
  ImageInfo info;
  ASSERT_TRUE(ReadImage(image, &info, &error)) << error;
  const ResourceEntry* e = FindEntry(info, ResId::Int(kRtDialog), ResId::Name("X"));
  ASSERT_NE(e, nullptr);
  // clang-format off
  const std::vector<uint8_t> expect = {
      0xC0, 0x00, 0xC0, 0x00, 2,    10, 0, 10, 0, 240, 0, 97, 0,  // style, count, box
      0xFF, 7,    0,    0,    'C',  'a', 'p', 0,                   // menu #7, default class, caption
      8,    0,    'F',  0,                                         // font
      1,    0,    2,    0,    3,    0,  4, 0,  0xFF, 0xFF, 0x00, 0x00, 0x02, 0x50, 0x82, 'H', 'i', 0, 0,
      5,    0,    6,    0,    7,    0,  8, 0,  9,    0,    0x00, 0x00, 0x00, 0x50, 'M', 'y', 'C', 'l', 'a', 's', 's', 0, 0, 0,
  };
  // clang-format on
  ASSERT_GE(e->length, expect.size());
  // The entry's length is rounded up to whole alignment units, so the template is cut to its
  // expected size before the exact comparison.
  const std::vector<uint8_t> b(image.begin() + e->offset, image.begin() + e->offset + expect.size());
  EXPECT_EQ(b, expect);
  win16::DialogTemplate back;
  ASSERT_TRUE(win16::ParseDialogTemplate(b, &back, &error)) << error;
  ASSERT_EQ(back.items.size(), 2u);
  // The class byte 0x82 is turned back into its name, in upper case; a class stored as a string
  // keeps the script's spelling.
  EXPECT_EQ(back.items[0].className, "STATIC");
  EXPECT_EQ(back.items[1].className, "MyClass");
  EXPECT_EQ(back.items[0].id, 0xFFFF);
  EXPECT_TRUE(back.menu.isOrdinal);
  EXPECT_EQ(back.menu.ordinal, 7);
  // Every proper prefix must be refused, down to the empty one, so each field's read has to check
  // what is left.
  for (size_t n = 0; n < b.size(); n++)
    EXPECT_FALSE(win16::ParseDialogTemplate(std::span(b.data(), n), &back, &error)) << n;
}

TEST(NeFormats, IconArtIsChecked) {
  std::vector<std::string> art(32, std::string(32, '.'));
  std::vector<uint8_t> image, group;
  std::string error;
  // A dot is a transparent pixel and a hex digit a colour. Opposite corners are drawn, so a
  // swapped row or pixel order would show.
  art[0][0] = 'F';
  art[31][31] = '9';
  ASSERT_TRUE(BuildIcon(art, 7, &image, &group, &error)) << error;
  // A 40-byte header, 16 palette entries of 4 bytes, 32 rows of 16 bytes at two pixels a byte, and
  // 32 mask rows of 4 bytes. The pixels therefore start at 40 + 64 = 104 and the mask 512 bytes
  // later.
  ASSERT_EQ(image.size(), 40u + 64 + 512 + 128);
  // Rows are stored bottom-up: the top-left pixel is in the last colour row.
  EXPECT_EQ(image[104 + 31 * 16], 0xF0);
  // The bottom row is stored first. Its last pixel is the low half of byte 15, as the left pixel
  // of a pair takes the high half.
  EXPECT_EQ(image[104 + 15], 0x09);
  // The mask: 1 = transparent; the two drawn pixels are clear.
  EXPECT_EQ(image[104 + 512 + 31 * 4], 0x7F);
  EXPECT_EQ(image[104 + 512 + 3], 0xFE);
  // The group is a 6-byte header and a 14-byte entry. In the entry the image size is at 8 and the
  // icon's id at 12, which gives 14 and 18 here.
  EXPECT_EQ(Get16(group, 18), 7);
  EXPECT_EQ(Get32(group, 14), image.size());

  art[3][4] = 'x';
  EXPECT_FALSE(BuildIcon(art, 1, &image, &group, &error));
  // The art is indexed from 0, but the message counts rows from 1: art[3] is row 4.
  EXPECT_NE(error.find("row 4"), std::string::npos) << error;
  art.pop_back();
  EXPECT_FALSE(BuildIcon(art, 1, &image, &group, &error));
}

TEST(NeFormats, MessageTableFollowsItsEntries) {
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(BuildMessageTable({"", "ab", "c"}, 16, &b, &error)) << error;
  // A count of 3, then three offsets from the start of the block, then the texts with their NULs.
  // The texts start at 2 + 3 * 2 = 8, so they lie at 8, 9 and 12 and end at 14; two zeros fill up
  // the 16 bytes asked for.
  EXPECT_EQ(b, (std::vector<uint8_t>{3, 0, 8, 0, 9, 0, 12, 0, 0, 'a', 'b', 0, 'c', 0, 0, 0}));
  // One byte short of the 14 needed: the texts are not cut to fit.
  EXPECT_FALSE(BuildMessageTable({"", "ab", "c"}, 13, &b, &error));
  EXPECT_NE(error.find("need 14 bytes"), std::string::npos) << error;
}

// The script compiler reports the file and line of what it cannot compile.
TEST(NeScript, ErrorsNameTheLine) {
  const auto dir = std::filesystem::temp_directory_path() / ("ne_script_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // 31 line ends make 31 empty rows, one fewer than an icon needs.
  std::ofstream(dir / "art.txt") << std::string(31, '\n');
  struct Case {
    const char* script;
    // Part of the expected message. Its line number is that of the faulty statement, or of the
    // block's "end" when the fault shows only once the whole block is known, as with a missing
    // font.
    const char* reason;
  } cases[] = {
      {"image A\nbogus 1\n", ":2: unknown statement 'bogus'"},
      {"length 5\n", ":1: the script must start with 'image MODULE'"},
      {"image A\nmessages 300 1 length 4\n 1 \"abc\"\nend\n", ":4: the message texts need"},
      {"image A\nmessages 300 1\n 2 \"abc\"\nend\n", ":3: message 1 expected"},
      {"image A\ndialog X\n style 1\n", "ends inside a block"},
      {"image A\ndialog X\n style 0x40\nend\n", ":4: a dialog with DS_SETFONT needs a font"},
      {"image A\ndialog X\n control \"\" 1 0 0 0 0 0 \"\"\nend\n", ":3: bad control class"},
      {"image A\ndialog X\n control \"\xC0x\" 1 0 0 0 0 0 \"\"\nend\n", ":3: bad control class"},
      {"image A\nicon I 1 art.txt\n", "art.txt: icon art needs 32 rows"},
      {"image A\nicon I 1 none.txt\n", "cannot open"},
      {"image A\ndescription \"x\n", ":2: unterminated string"},
      {"image A\nsegment code\n code 10 seed 1\n code 70000 seed 2\nend\n", ":4: value out of range"},
      {"image A\nlength 100\nraw 300 1 file art.txt\n", "more than its fixed length"},
      // Strings a dialog template cannot hold as they are.
      {"image A\ndialog X\n caption \"a\\x00b\"\nend\n", ":4: a NUL inside the dialog's caption"},
      {"image A\ndialog X\n control button 1 0 0 0 9 9 \"\\xFF\\x01\"\nend\n", "control text starts with 0xFF"},
      {"image A\ndialog X\n menu \xFF\nend\n", "menu starts with 0xFF"},
  };
  Encoder copy = [](std::span<const uint8_t> in, std::vector<uint8_t>* o, std::string*) {
    o->assign(in.begin(), in.end());
    return true;
  };
  auto compile = [&](const char* script, std::string* error) {
    // Every call overwrites the same case.hcr, and the scripts that refer to it by name below rely
    // on that.
    std::ofstream(dir / "case.hcr") << script;
    std::vector<uint8_t> out;
    return CompileScript((dir / "case.hcr").string(), copy, &out, error);
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(compile(c.script, &error)) << c.script;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.script << " -> " << error;
  }
  std::string error;
  // A script that names itself, or one it is named by, is refused at once:
  // each such line would otherwise multiply the work at every level.
  EXPECT_FALSE(compile("image A\ncompressed 300 1 image case.hcr\n", &error));
  EXPECT_NE(error.find("case.hcr: the script names itself as an image"), std::string::npos) << error;
  // A cycle of two: outer.hcr names case.hcr, which the next compile writes so that it names
  // outer.hcr.
  std::ofstream(dir / "outer.hcr") << "image O\nraw 300 1 image case.hcr\n";
  EXPECT_FALSE(compile("image A\nraw 300 1 image outer.hcr\n", &error));
  EXPECT_NE(error.find("names itself"), std::string::npos) << error;
  // Distinct scripts nest four deep at most.
  for (int i = 1; i <= 5; i++)
    std::ofstream(dir / ("n" + std::to_string(i) + ".hcr")) << "image N\nraw 300 1 image n" << i + 1 << ".hcr\n";
  // The chain ends in a script that names no other, so there is no cycle in it and only its depth
  // can be the reason for the refusal.
  std::ofstream(dir / "n6.hcr") << "image N\n";
  EXPECT_FALSE(compile("image A\nraw 300 1 image n1.hcr\n", &error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}
