// The resource calls and the message strings on a simulated machine whose
// program is the built installer image (or a damaged copy of it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "resfiles/resfiles.h"
#include "win16host/machine.h"
#include "win16host/ne.h"
#include "win16host/nebuild.h"

namespace fs = std::filesystem;
using win16::ne::ResId;

namespace {

// A file that cannot be opened yields an empty vector and no error, so callers have to check the
// size.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads a little-endian word: bytes 09 80 give 0x8009. There is no bounds check, so both at and at
// + 1 must lie inside b.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// The counterpart of Get16, low byte first. It overwrites two bytes in place, so the image keeps
// its size.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }

const HINSTANCE kInst = 0x0100;

// Gives a test a host folder acting as drive C, with the built installer as the machine's program,
// and opens the machine on it. The untouched bytes stay in image, so a test can damage a copy and
// put it in place with Install.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders.
    dir = fs::path(::testing::TempDir()) / ("resources_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "c" / "DOWNLOAD");
    std::ofstream(dir / "machine.ini") << "[Drives]\r\nC=c\r\n[Machine]\r\nProgram=C:\\DOWNLOAD\\INSTALL.EXE\r\n";
    image = ReadAll(HC_BINARY_DIR "/res/INSTALL.EXE");
    // The cut lengths used further down, such as 3500, 20000, 30000 and 90000, are chosen for this
    // exact image, so a build of another size stops here.
    ASSERT_EQ(image.size(), 99840u);
    Install(image);
    std::string error;
    ASSERT_TRUE(win16::OpenMachine(dir, &error)) << error;
  }
  void TearDown() override {
    // Done in the teardown so that an allocation failure requested by one test does not carry over
    // to the next.
    win16::FailAllocationAfter(0);
    win16::CloseMachine();
    fs::remove_all(dir);
  }
  // Overwrites the program file while the machine stays open, which lets a test change the file
  // between two resource calls.
  void Install(const std::vector<uint8_t>& bytes) { WriteAll(dir / "c" / "DOWNLOAD" / "INSTALL.EXE", bytes); }

  fs::path dir;
  std::vector<uint8_t> image;
};

}  // namespace

TEST_F(Resources, MessageTableLoadsAndGivesEachEntry) {
  // FreeMessageTable takes no arguments and works on these two globals, so the test has to load
  // into them and not into locals.
  hMessageTable = 0;
  lpMessageTable = LoadMessageTable(kInst, MAKEINTRESOURCE(1), &hMessageTable);
  ASSERT_NE(lpMessageTable, nullptr);
  ASSERT_NE(hMessageTable, 0);
  for (int16_t k = 1; k <= 5; k++) EXPECT_STREQ(GetMessageText(lpMessageTable, k), "") << k;
  EXPECT_STREQ(GetMessageText(lpMessageTable, 7), "Out of Disk Space");
  const std::string m11 = GetMessageText(lpMessageTable, 11);
  // The last 11 characters are compared because C:\DAZARUZI is 11 characters long.
  EXPECT_EQ(m11.substr(m11.size() - 11), "C:\\DAZARUZI");
  // Message 6 has no placeholder: formatting it with a path leaves it as stored.
  char buf[250];
  std::snprintf(buf, sizeof buf, GetMessageText(lpMessageTable, 6), "C:\\DAZARUZI\\DAZARUZI.EXE");
  EXPECT_STREQ(buf, GetMessageText(lpMessageTable, 6));
  // The texts start right after the header: a 2-byte count and one 2-byte offset per message. With
  // 11 messages that is 2 + 11 * 2 = 24.
  EXPECT_EQ(GetMessageText(lpMessageTable, 1) - lpMessageTable, 24);

  FreeMessageTable();
  EXPECT_EQ(hMessageTable, 0);
  EXPECT_EQ(lpMessageTable, nullptr);
}

// Only the offsets locate a text: gaps between texts are never read.
TEST_F(Resources, MessageTextsNeedNotBeContiguous) {
  win16::ne::ImageLayout layout;
  layout.moduleName = "INSTALL";
  win16::ne::Resource r;
  r.type = ResId::Int(300);
  r.name = ResId::Int(1);
  // The header says 3 messages at offsets 20, 8 and 40. It takes 2 + 3 * 2 = 8 bytes, so message 2
  // comes first in memory, at 8. JUNK fills part of the gap before message 1 at 20, and code that
  // walked from one text to the next would return it.
  r.data = {3, 0, 20, 0, 8, 0, 40, 0, 'x', 'y', 0, 0, 'J', 'U', 'N', 'K', 0, 0, 0, 0, 'f', 'i', 'r', 's', 't', 0};
  // Pads the 26 bytes so far up to 40, where the third offset points, with filler that is not
  // zero.
  r.data.resize(40, 0xEE);
  r.data.insert(r.data.end(), {'t', 'h', 'i', 'r', 'd', 0});
  layout.resources.push_back(r);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(win16::ne::WriteImage(layout, &bytes, &error)) << error;
  Install(bytes);
  HGLOBAL h = 0;
  LPSTR table = LoadMessageTable(kInst, MAKEINTRESOURCE(1), &h);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(GetMessageText(table, 1), "first");
  EXPECT_STREQ(GetMessageText(table, 2), "xy");
  EXPECT_STREQ(GetMessageText(table, 3), "third");
  ReleaseLockedResource(h);
}

// Names match without regard to case, so NameBox finds the stored NAMEBOX, and a string such as
// "#5" stands for the integer id 5, for types as well as names.
TEST_F(Resources, FindLoadLockAndSizeByIdAndByName) {
  struct Case {
    LPCSTR name;
    LPCSTR type;
    ResId wantType, wantName;
  } cases[] = {
      {MAKEINTRESOURCE(1), RT_INSTALLER, ResId::Int(300), ResId::Int(1)},
      {"#5", RT_INSTALLER, ResId::Int(300), ResId::Int(5)},
      {"NameBox", RT_DIALOG, ResId::Int(5), ResId::Name("NAMEBOX")},
      {"install_ico", RT_GROUP_ICON, ResId::Int(14), ResId::Name("INSTALL_ICO")},
      {MAKEINTRESOURCE(1), "#3", ResId::Int(3), ResId::Int(1)},
  };
  // The expected offset and length come from parsing the image directly, independently of the
  // calls under test.
  win16::ne::ImageInfo info;
  std::string error;
  ASSERT_TRUE(win16::ne::ReadImage(image, &info, &error)) << error;
  for (const auto& c : cases) {
    const auto* e = win16::ne::FindEntry(info, c.wantType, c.wantName);
    ASSERT_NE(e, nullptr);
    HRSRC hr = FindResource(kInst, c.name, c.type);
    ASSERT_NE(hr, 0) << c.wantName.ToString();
    EXPECT_EQ(FindResource(kInst, c.name, c.type), hr);  // the same entry, the same handle
    EXPECT_EQ(SizeofResource(kInst, hr), e->length);
    HGLOBAL h = LoadResource(kInst, hr);
    ASSERT_NE(h, 0);
    const BYTE* p = static_cast<const BYTE*>(LockResource(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, image.data() + e->offset, e->length), 0);
    ReleaseLockedResource(h);
  }
  EXPECT_EQ(FindResource(kInst, "NoSuchBox", RT_DIALOG), 0);
  EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(2), RT_INSTALLER), 0);
  // The name exists, but as a dialog: type and name have to match together.
  EXPECT_EQ(FindResource(kInst, "NameBox", RT_INSTALLER), 0);
  EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(0), RT_INSTALLER), 0);
  EXPECT_EQ(FindResource(kInst, "#x", RT_INSTALLER), 0);
  EXPECT_EQ(SizeofResource(kInst, 0), 0u);
  // An invalid handle gives 0, as handle 0 does.
  EXPECT_EQ(SizeofResource(kInst, 0x7777), 0u);
  EXPECT_EQ(LoadResource(kInst, 0), 0);
  EXPECT_EQ(LoadResource(kInst, 0x7777), 0);
  EXPECT_EQ(LockResource(0), nullptr);
}

TEST_F(Resources, FreeResourceFreesOnlyLoadedResources) {
  HRSRC hr = FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER);
  HGLOBAL h = LoadResource(kInst, hr);
  ASSERT_NE(h, 0);
  // Zero means success here; a nonzero result says that nothing was freed.
  EXPECT_EQ(FreeResource(h), 0);
  EXPECT_NE(FreeResource(h), 0);  // already freed
  EXPECT_NE(FreeResource(0), 0);
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(other, 0);
  EXPECT_NE(FreeResource(other), 0);  // not a resource: left alone
  // A successful lock proves that the refused FreeResource left the block allocated.
  EXPECT_NE(GlobalLock(other), nullptr);
  GlobalUnlock(other);
  GlobalFree(other);
}

// A machine opened again starts with no resources loaded: a block that a new
// allocation gets is not taken for a resource of the machine before.
TEST_F(Resources, ResourcesBelongToOneMachine) {
  HGLOBAL h = LoadResource(kInst, FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER));
  ASSERT_NE(h, 0);
  std::string error;
  // Opens a second machine without closing the first, so the load record of the old one must be
  // dropped by the opening itself.
  ASSERT_TRUE(win16::OpenMachine(dir, &error)) << error;
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 16);
  // The test has force just when the handles coincide: a stale record for h would make
  // FreeResource accept this ordinary block.
  ASSERT_EQ(other, h) << "the new machine's first block has the same handle";
  EXPECT_NE(FreeResource(other), 0);
  EXPECT_NE(GlobalLock(other), nullptr) << "the block is still there";
  GlobalUnlock(other);
  EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER), 1) << "handles count from 1 again";
}

TEST_F(Resources, FailedAllocationFailsTheLoadAndTheMessageTable) {
  HRSRC hr = FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER);
  ASSERT_NE(hr, 0);
  // A count of 1 makes the very next allocation fail. It is spent by that failure, so it is set
  // again before the second call.
  win16::FailAllocationAfter(1);
  EXPECT_EQ(LoadResource(kInst, hr), 0);
  win16::FailAllocationAfter(1);
  // Starts out nonzero so that the check shows the failing call stored 0 in it.
  HGLOBAL slot = 0x1234;
  EXPECT_EQ(LoadMessageTable(kInst, MAKEINTRESOURCE(1), &slot), nullptr);
  EXPECT_EQ(slot, 0);
}

// A damaged or missing program file: the calls fail and nothing is read past the file.
TEST_F(Resources, DamagedImagesFailCleanly) {
  // In a DOS executable the word at 0x3C locates the NE header, and the NE word at 0x24 gives the
  // resource table's offset relative to that header.
  const uint32_t ne = image[0x3C] | image[0x3D] << 8;
  const size_t rsrc = ne + Get16(image, ne + 0x24);
  struct Case {
    const char* what;
    // Offsets into the table follow the NE layout: 2 bytes of alignment shift, an 8-byte type
    // record, then the first entry, whose file offset is at +0 and whose id is at +6. The high bit
    // 0x8000 marks an integer id, so 0x8000 | 9 is id 9.
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"cut in the headers", [&](auto& b) { b.resize(ne + 30); }},
      {"cut in the message table", [&](auto& b) { b.resize(3500); }},
      {"table pointing outside the file", [&](auto& b) { Put16(b, rsrc + 2 + 8, 0xFFF0); }},
      {"resource table past the end", [&](auto& b) { Put16(b, ne + 0x24, 0xFFF0); }},
      {"NE header outside the file", [](auto& b) { Put16(b, 0x3C, 0xF000); }},
      {"not an executable", [](auto& b) { b.assign(99840, 'x'); }},
      {"no message table", [&](auto& b) { Put16(b, rsrc + 2 + 8 + 6, 0x8000 | 9); }},  // renumbered 300/1 -> 300/9
  };
  for (const auto& c : cases) {
    // The damage goes to a fresh copy, so the cases do not add up, while the machine stays open
    // and has to notice each new file.
    std::vector<uint8_t> bad = image;
    c.damage(bad);
    Install(bad);
    HGLOBAL slot = 0x1234;
    EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER), 0) << c.what;
    EXPECT_EQ(LoadMessageTable(kInst, MAKEINTRESOURCE(1), &slot), nullptr) << c.what;
    EXPECT_EQ(slot, 0) << c.what;
  }
  fs::remove(dir / "c" / "DOWNLOAD" / "INSTALL.EXE");
  EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER), 0) << "missing file";
}

// A truncated file: what still lies inside it is served, the rest is not found.
TEST_F(Resources, TruncatedFileServesTheResourcesBeforeTheCut) {
  struct Case {
    size_t length;
    // Whether resource 300/5 is expected to be found. It is present with 90000 bytes left but not
    // with 30000, while the message table and the NameBox dialog are found at both lengths.
    bool viewer;
  } cases[] = {{90000, true}, {30000, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> cut = image;
    cut.resize(c.length);
    Install(cut);
    HGLOBAL h = 0;
    EXPECT_NE(LoadMessageTable(kInst, MAKEINTRESOURCE(1), &h), nullptr) << c.length;
    ReleaseLockedResource(h);
    EXPECT_NE(FindResource(kInst, "NameBox", RT_DIALOG), 0) << c.length;
    EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(5), RT_INSTALLER) != 0, c.viewer) << c.length;
  }
}

TEST_F(Resources, FileShrunkAfterFindResourceFailsTheLoad) {
  HRSRC hr = FindResource(kInst, MAKEINTRESOURCE(5), RT_INSTALLER);
  ASSERT_NE(hr, 0);
  std::vector<uint8_t> cut = image;
  // The handle was obtained from the whole file, so the load must check the resource against the
  // file's present length and not rely on the earlier lookup.
  cut.resize(20000);
  Install(cut);
  EXPECT_EQ(LoadResource(kInst, hr), 0);
}

// The path has 23 characters, so 24 bytes hold it with its NUL, and 23 bytes lose the final E. The
// returned count leaves out the NUL.
TEST_F(Resources, ModuleFileNameIsTheCanonicalDosPath) {
  struct Case {
    int16_t cb;
    const char* want;
  } cases[] = {
      {150, "C:\\DOWNLOAD\\INSTALL.EXE"},
      {24, "C:\\DOWNLOAD\\INSTALL.EXE"},  // exactly the path and its NUL
      {23, "C:\\DOWNLOAD\\INSTALL.EX"},
      {4, "C:\\"},
      {1, ""},
  };
  // Given in lower case with a "." component, so the expected results also show upper-casing and
  // removal of that component.
  win16::SetProgramPath("c:\\download\\.\\install.exe");
  for (const auto& c : cases) {
    char buf[200];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetModuleFileName(kInst, buf, c.cb), int16_t(std::strlen(c.want))) << c.cb;
    EXPECT_STREQ(buf, c.want) << c.cb;
    // The first byte beyond the permitted size must still be '#'. This needs buf to be longer than
    // the largest cb, 200 against 150.
    EXPECT_EQ(buf[c.cb], '#') << "wrote past the buffer, cb " << c.cb;
  }
  char buf[4] = "abc";
  EXPECT_EQ(GetModuleFileName(kInst, buf, 0), 0);
  EXPECT_STREQ(buf, "abc");
}

// The program's DOS path names no readable file.
TEST_F(Resources, ProgramThatIsNoFileFindsNothing) {
  // The file must go first, because a folder of the same name takes its place on the next line.
  fs::remove(dir / "c" / "DOWNLOAD" / "INSTALL.EXE");
  fs::create_directories(dir / "c" / "DOWNLOAD" / "INSTALL.EXE");
  // A reader that opened this pipe like a plain file would wait for a writer, and the test would
  // hang.
  ASSERT_EQ(mkfifo((dir / "c" / "DOWNLOAD" / "PIPE.EXE").c_str(), 0644), 0);
  const char* programs[] = {"C:\\DOWNLOAD\\INSTALL.EXE", "C:\\DOWNLOAD\\PIPE.EXE", "Q:\\INSTALL.EXE",
                            "C:\\BAD|NAME.EXE", ""};
  for (const char* p : programs) {
    win16::SetProgramPath(p);
    HGLOBAL slot = 0x1234;
    EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER), 0) << p;
    EXPECT_EQ(LoadMessageTable(kInst, MAKEINTRESOURCE(1), &slot), nullptr) << p;
    char name[150];
    // The name and its NUL must fit in 150 bytes, so even for an unusable path the count stays
    // below 150.
    EXPECT_LT(GetModuleFileName(kInst, name, sizeof name), 150) << p;
  }
}

// The table read from the program file is kept only while the file stays the
// same: a change made long after the last lookup is seen by the next one.
TEST_F(Resources, ChangedProgramFileIsReadAgain) {
  const uint32_t ne = image[0x3C] | image[0x3D] << 8;
  const size_t rsrc = ne + Get16(image, ne + 0x24);
  const fs::path file = dir / "c" / "DOWNLOAD" / "INSTALL.EXE";
  std::vector<uint8_t> renumbered = image;
  // Two bytes change and the size stays the same, so the size gives no hint of the new contents.
  Put16(renumbered, rsrc + 2 + 8 + 6, 0x8000 | 9);  // 300/1 -> 300/9, same size
  struct Case {
    const char* what;
    std::function<void()> change;
    bool first, ninth;  // 300/1 and 300/9 found afterwards
  } cases[] = {
      {"rewritten in place, file time put back",
       [&] {
         struct stat st;
         ASSERT_EQ(::stat(file.c_str(), &st), 0);
         Install(renumbered);
         // With size and modification time as before, a check of those two alone would go on
         // serving the old table.
         timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       false, true},
      {"replaced by another file",
       [&] {
         WriteAll(dir / "c" / "DOWNLOAD" / "NEW.TMP", renumbered);
         fs::rename(dir / "c" / "DOWNLOAD" / "NEW.TMP", file);
       },
       false, true},
      {"cut in the headers", [&] { Install(std::vector<uint8_t>(image.begin(), image.begin() + ne + 30)); }, false,
       false},
      {"removed", [&] { fs::remove(file); }, false, false},
  };
  for (const auto& c : cases) {
    // Restores the intact image, since the case before may have renumbered, cut or removed the
    // file.
    Install(image);
    // Lets the file's time fall into the past before the first lookup, so that the table read
    // there can be kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_NE(FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER), 0) << c.what;
    // Id 9 must be absent at first; otherwise finding it after the change would prove nothing.
    EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(9), RT_INSTALLER), 0) << c.what;
    c.change();
    EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(1), RT_INSTALLER) != 0, c.first) << c.what;
    EXPECT_EQ(FindResource(kInst, MAKEINTRESOURCE(9), RT_INSTALLER) != 0, c.ninth) << c.what;
  }
}
