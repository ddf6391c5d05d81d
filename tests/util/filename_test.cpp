// File names and directories, on the simulated machine where DOS is involved.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine_fixture.h"
#include "util/util.h"

namespace {

// Checks how paths are joined, how names get their folders and extensions, and how base names are
// validated or extracted, then runs the directory and disk-space operations on a simulated drive.
// The string tests call the functions directly with local buffers. The DOS tests first open a
// machine, prepare files through host paths, act through DOS paths and then look at the host files
// again. The free-space test reopens the machine for each geometry, since the drive's figures come
// from its ini file.
TEST(JoinPath, AddsOneBackslashWhereNeeded) {
  // A null or empty directory leaves the name alone, with no separator. A bare C: does get a
  // backslash, so the result starts at the root and not in the drive's current directory. An empty
  // name still leaves the separator after DIR.
  struct Case {
    const char* dir;
    const char* name;
    const char* out;
  } cases[] = {
      {"C:\\DIR", "A.TXT", "C:\\DIR\\A.TXT"},
      {"C:\\", "A.TXT", "C:\\A.TXT"},
      {"C:", "A.TXT", "C:\\A.TXT"},
      {nullptr, "A.TXT", "A.TXT"},
      {"", "A.TXT", "A.TXT"},
      {"DIR", "", "DIR\\"},
      {"C:\\DIR\\", "SUB\\B", "C:\\DIR\\SUB\\B"},
  };
  for (const Case& c : cases) {
    char out[64];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(JoinPath(out, c.dir, c.name), out);
    EXPECT_STREQ(out, c.out) << (c.dir ? c.dir : "(null)");
  }
}

TEST(NameOperations, PrefixesAndExtensions) {
  char out[64];
  MakeLayoutName(out, "INTRO");
  EXPECT_STREQ(out, "..\\_LAYOUTS\\INTRO.MS");
  MakeMsName(out, "PAGE1");
  EXPECT_STREQ(out, "PAGE1.MS");
  MakeBmpName(out, "LOGO");
  EXPECT_STREQ(out, "LOGO.BMP");
  MakeBmcName(out, "LOGO");
  EXPECT_STREQ(out, "LOGO.BMC");
  MakeWavName(out, "CHIME.X");  // an existing extension is not looked for
  EXPECT_STREQ(out, "CHIME.X.WAV");
  // The name is rewritten in place, so its array needs room for the 11 characters of the prefix as
  // well.
  char name[32] = "LOGO.BMP";
  MakeCommonName(name);
  EXPECT_STREQ(name, "..\\_COMMON\\LOGO.BMP");
}

TEST(NameOperations, CommonNameTooLongForThePathBufferIsLeftAlone) {
  // The prefix takes 11 characters. 138 + 11 and the NUL make 150 bytes, which is accepted; 140 +
  // 11 and the NUL make 152, and the name stays as it was. The array of 200 has room for either
  // result.
  std::string longName(140, 'N');
  char name[200];
  strcpy(name, longName.c_str());
  MakeCommonName(name);
  EXPECT_EQ(std::string(name), longName);
  std::string fits(138, 'N');
  strcpy(name, fits.c_str());
  MakeCommonName(name);
  EXPECT_EQ(std::string(name), "..\\_COMMON\\" + fits);
}

TEST(IsValidBaseName, LettersDigitsThenUnderscoreOrHyphen) {
  // Zero means valid. A name has one to eight characters and starts with a letter or digit; bytes
  // from 0x80 up are refused. The literal is split after \xC4 because B and C would otherwise be
  // read as more hex digits.
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"README", 0},
      {"A-B_C", 0},
      {"12345678", 0},
      {"a", 0},
      {"_ABC", 1},
      {"-X", 1},
      {"", 1},
      {"ABCDEFGHI", 1},
      {"ABC.TXT", 1},
      {"AB CD", 1},
      {"\xC4"
       "BC",
       1},
      {"AB\xE9", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidBaseName(c.name), c.result) << '"' << c.name << '"';
}

TEST(ExtractBaseName, SkipsLeadingBlanksAndStopsAtTheFirstOtherCharacter) {
  // This is looser than IsValidBaseName: an underscore or hyphen may come first, and a long word
  // is cut to eight characters, not refused.
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"  readme.txt", "readme"},
      {"_tmp", "_tmp"},
      {"abcdefghij", "abcdefgh"},
      {".txt", ""},
      {"\t\r\n-x y", "-x"},
      {"ab\xE9"
       "cd",
       "ab"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[9];
    memset(out, 'x', sizeof out);
    ExtractBaseName(out, c.text);
    EXPECT_STREQ(out, c.out) << '"' << c.text << '"';
    // The whole nine-byte field has to be zero after the name, not just terminated, so no old
    // bytes remain in it.
    for (size_t i = strlen(out); i < sizeof out; i++) EXPECT_EQ(out[i], 0) << "byte " << i << " not cleared";
  }
  char out[9];
  memset(out, 'x', sizeof out);
  ExtractBaseName(out, nullptr);
  EXPECT_EQ(std::string(out, 9), std::string(9, '\0'));
}

TEST(ExtractBaseName, OrDefault) {
  char out[9];
  // The default goes through the same extraction as the text, so it too loses leading blanks and
  // anything from the dot on.
  ExtractBaseNameOrDefault("   ", "DEFAULT", out);
  EXPECT_STREQ(out, "DEFAULT");
  ExtractBaseNameOrDefault(nullptr, " fallback.x", out);
  EXPECT_STREQ(out, "fallback");
  ExtractBaseNameOrDefault("mine", "DEFAULT", out);
  EXPECT_STREQ(out, "mine");
}

class DosFilesTest : public hctest::MachineTest {};

TEST_F(DosFilesTest, MakeInsertsDirNeedsTheInsertsDirectory) {
  Open("1995-01-05 10:30:00");
  EXPECT_EQ(MakeInsertsDir("FIRST"), -1);
  EXPECT_FALSE(std::filesystem::exists(HostC("INSERTS")));
  // Only the last level is created by the call, so the parent has to be made here before the same
  // name can succeed.
  std::filesystem::create_directories(HostC("INSERTS"));
  EXPECT_EQ(MakeInsertsDir("FIRST"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(HostC("INSERTS\\FIRST")));
  EXPECT_EQ(MakeInsertsDir("FIRST"), -1);  // exists already
  EXPECT_EQ(MakeInsertsDir(std::string(150, 'L').c_str()), -1);
}

TEST_F(DosFilesTest, DeleteDirFilesRemovesOrdinaryFilesOnly) {
  // The [Locked] entry makes deleting HELD.EXE fail, which must neither remove it nor stop the
  // other files from going.
  Open("1995-01-05 10:30:00", "[Locked]\nC:\\WORK\\HELD.EXE = 1\n");
  std::filesystem::create_directories(HostC("WORK\\SUB"));
  for (const char* f : {"WORK\\A.TXT", "WORK\\B", "WORK\\HELD.EXE", "WORK\\SUB\\KEEP.TXT"})
    std::ofstream(HostC(f)) << "x";
  DeleteDirFiles("C:\\WORK");
  EXPECT_FALSE(std::filesystem::exists(HostC("WORK\\A.TXT")));
  EXPECT_FALSE(std::filesystem::exists(HostC("WORK\\B")));
  EXPECT_TRUE(std::filesystem::exists(HostC("WORK\\HELD.EXE")));  // cannot be deleted: skipped
  EXPECT_TRUE(std::filesystem::exists(HostC("WORK\\SUB\\KEEP.TXT")));
  // Nothing is asserted for these two: a missing directory and an empty name only have to return
  // normally.
  DeleteDirFiles("C:\\MISSING");
  DeleteDirFiles("");
}

TEST_F(DosFilesTest, DeleteDirFilesOfARelativeDirectory) {
  Open("1995-01-05 10:30:00");
  std::filesystem::create_directories(HostC("WORK\\SUB"));
  std::ofstream(HostC("WORK\\SUB\\A.TXT")) << "x";
  // The relative name is resolved against DOS's current directory, so this has to succeed before
  // SUB means C:\WORK\SUB.
  ASSERT_EQ(_chdir("C:\\WORK"), 0);
  DeleteDirFiles("SUB");
  EXPECT_FALSE(std::filesystem::exists(HostC("WORK\\SUB\\A.TXT")));
}

// Free clusters, sectors per cluster and bytes per sector come from the drive's
// [DiskFree] geometry; the result is capped near 100,000,000 bytes.
TEST_F(DosFilesTest, GetCappedFreeSpace) {
  // The results equal clusters times bytes per sector, times as many sectors per cluster as fit
  // under the cap. For 65535 clusters of 512-byte sectors one step is 33553920, so two of the
  // eight sectors count and the result is 67107840. With 2048-byte sectors a single step is
  // already too large, which gives 0.
  struct Case {
    uint32_t clusters, sectors, bytes;
    DWORD result;
  } cases[] = {
      {1000, 64, 512, 32768000},                   // exact
      {65535, 8, 512, 67107840},                   // P = 33553920, Q = 2: the cap is not reached exactly
      {10, 8, 512, 40960},        {0, 8, 512, 0},  // no free cluster: no division by zero
      {65535, 1, 2048, 0},                         // P alone is over the cap
      {48828, 2, 1024, 99999744},                  // just under the cap
  };
  for (const Case& c : cases) {
    uint64_t free = uint64_t(c.clusters) * c.sectors * c.bytes;
    Open("1995-01-05 10:30:00", "[DiskFree]\nC = " + std::to_string(free) + ", " + std::to_string(c.sectors) + ", " +
                                    std::to_string(c.bytes) + "\n");
    struct diskfree_t df;
    // Drive 0 is the current drive. Checking the cluster count first shows that the ini line
    // produced the intended geometry before the result is judged.
    ASSERT_EQ(_dos_getdiskfree(0, &df), 0);
    ASSERT_EQ(df.avail_clusters, c.clusters);
    EXPECT_EQ(GetCappedFreeSpace(), c.result) << c.clusters << " x " << c.sectors << " x " << c.bytes;
  }
  Open("1995-01-05 10:30:00");  // an unlimited drive: 65535 clusters of 64 x 512 bytes
  EXPECT_EQ(GetCappedFreeSpace(), 67107840u);
}

}  // namespace
