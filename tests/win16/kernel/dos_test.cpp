/*
 * Exercises the DOS calls for finding files, drives, directories and deletion against folders of
 * the host that stand in for DOS drives. Each test opens a TestMachine, whose settings map drive
 * letters to folders, then makes calls with DOS paths and compares results, host files and
 * transcript lines. Current drive and directory persist between calls, so the order of steps
 * inside a test matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_machine.h"
#include "win16/dos.h"
#include "win16/kernel.h"

namespace {
// Names (and "/" after directories) found for a pattern and attributes.
std::string Find(const char* pattern, uint16_t attrib) {
  // Joins the results of one search into a string. Any code other than 0 ends the loop, so a
  // missing directory and a pattern without matches both give an empty string; the codes
  // themselves are checked separately.
  find_t f;
  std::string out;
  for (uint16_t rc = _dos_findfirst(pattern, attrib, &f); rc == 0; rc = _dos_findnext(&f))
    out += std::string(f.name) + ((f.attrib & _A_SUBDIR) ? "/" : "") + " ";
  return out;
}
}  // namespace

TEST(Dos, FindFirstAndNext) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  m.Write("c/DIR/B.TXT", "bb");
  m.Write("c/DIR/a.txt", "a");
  m.Write("c/DIR/README", "r");
  m.Write("c/DIR/LONG.TEXT", "not a DOS name");
  m.Write("c/DIR/RO.BMP", "ro");
  // Taking away write permission on the host is what makes the file read-only to DOS.
  std::filesystem::permissions(m.Host("c/DIR/RO.BMP"), std::filesystem::perms::owner_read);
  std::filesystem::create_directory(m.Host("c/DIR/SUB"));
  // The attribute adds directories to the ordinary files and does not filter by itself, so
  // read-only files appear even with 0; a volume label search is the exception and finds no files.
  // LONG.TEXT is missing from all results because its extension has four letters. Names come back
  // in upper case.
  struct Case {
    const char* pattern;
    uint16_t attrib;
    const char* found;
  } cases[] = {
      {"C:\\DIR\\*.*", 0, "A.TXT B.TXT README RO.BMP "},
      {"C:\\DIR\\*.*", _A_SUBDIR, "./ ../ A.TXT B.TXT README RO.BMP SUB/ "},
      {"C:\\DIR\\*.TXT", 0, "A.TXT B.TXT "},
      {"C:\\DIR\\*", _A_SUBDIR, "./ ../ README SUB/ "},  // "*" has no extension
      {"C:\\DIR\\?.TXT", 0, "A.TXT B.TXT "},
      {"C:\\DIR\\R*.*", _A_RDONLY, "README RO.BMP "},
      {"c:\\dir\\b.txt", 0, "B.TXT "},
      {"C:\\DIR\\SUB", 0, ""},
      {"C:\\DIR\\SUB", _A_SUBDIR, "SUB/ "},
      {"C:\\*.*", _A_SUBDIR, "DIR/ "},  // no dot entries in a root
      {"C:\\DIR\\*.*", _A_VOLID, ""},
      {"C:\\NODIR\\*.*", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern, c.attrib), c.found) << c.pattern << " " << c.attrib;

  find_t f;
  ASSERT_EQ(_dos_findfirst("C:\\DIR\\RO.BMP", 0, &f), 0);
  EXPECT_EQ(f.attrib, _A_RDONLY | _A_ARCH);
  EXPECT_EQ(f.size, 2u);
  // The DOS error codes are 18 for no more files, 3 for path not found and 15 for an invalid
  // drive.
  EXPECT_EQ(_dos_findnext(&f), 18);
  EXPECT_EQ(_dos_findfirst("C:\\DIR\\NONE.*", 0, &f), 18);
  EXPECT_EQ(_dos_findfirst("C:\\NODIR\\*.*", 0, &f), 3);
  EXPECT_EQ(_dos_findfirst("Q:\\*.*", 0, &f), 15);
}

TEST(Dos, FilesCarryTheMachineClockInDosWords) {
  TestMachine m("[Drives]\nC = c\n[Machine]\nClock = 1995-01-05 10:30:17\nClockStep = 0\n");
  ASSERT_TRUE(m.opened());
  win16::SetClockStep(1);  // stop the clock near the start
  HFILE h = _lcreat("C:\\STAMP.TXT", 0);
  _lwrite(h, "x", 1);
  _lclose(h);
  find_t f;
  ASSERT_EQ(_dos_findfirst("C:\\STAMP.TXT", 0, &f), 0);
  // The date word holds years since 1980, month and day: 15 << 9 | 1 << 5 | 5 = 7717.
  EXPECT_EQ(f.wr_date, (1995 - 1980) << 9 | 1 << 5 | 5);
  // Seconds are kept in units of two, so 17 is stored as 8 and the word is 21448.
  EXPECT_EQ(f.wr_time, 10 << 11 | 30 << 5 | 17 / 2);
}

TEST(Dos, CurrentDriveAndDirectory) {
  TestMachine m("[Drives]\nC = c\nD = d\n", {"c/WORK", "d/DATA"});
  ASSERT_TRUE(m.opened());
  char buf[80];
  EXPECT_EQ(_chdir("WORK"), 0);
  EXPECT_STREQ(_getcwd(buf, sizeof buf), "C:\\WORK");
  EXPECT_EQ(_chdir("D:\\DATA"), 0);  // sets D:'s directory, not the current drive
  // Drives count from 1 for A:, so C: is 3 and D: is 4.
  EXPECT_EQ(_getdrive(), 3);
  EXPECT_STREQ(_getdcwd(4, buf, sizeof buf), "D:\\DATA");
  EXPECT_EQ(_chdrive(4), 0);
  EXPECT_STREQ(_getcwd(buf, sizeof buf), "D:\\DATA");
  // No E: is mapped, and 0 is not a drive number here; both fail and leave D: current.
  EXPECT_EQ(_chdrive(5), -1);
  EXPECT_EQ(_chdrive(0), -1);
  EXPECT_EQ(_getdrive(), 4);
  EXPECT_EQ(_chdir("C:\\NONE"), -1);
  // Going up from the root stays at the root. This changes C:'s directory while D: remains the
  // current drive.
  EXPECT_EQ(_chdir("C:\\WORK\\..\\..\\"), 0);
  EXPECT_STREQ(_getdcwd(3, buf, sizeof buf), "C:\\");
  EXPECT_EQ(_getcwd(buf, 7), nullptr);  // "D:\DATA" needs 8 bytes
  // With a null buffer the call allocates one, which the caller must free.
  char* owned = _getcwd(nullptr, 0);
  ASSERT_NE(owned, nullptr);
  EXPECT_STREQ(owned, "D:\\DATA");
  std::free(owned);
  // Relative names follow the current directory.
  HFILE h = _lcreat("REL.TXT", 0);
  _lclose(h);
  EXPECT_TRUE(m.Exists("d/DATA/REL.TXT"));
}

TEST(Dos, DirectoriesAndDeletion) {
  TestMachine m("[Drives]\nC = c\nA = a, readonly\n", {"c", "a"});
  ASSERT_TRUE(m.opened());
  // Has critical errors, such as writing to the read-only A:, returned to the caller instead of
  // being shown in a system box.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  // Remembers the transcript's length, so that TranscriptSince compares only lines added from here
  // on.
  size_t mark = win16::TranscriptLines().size();
  EXPECT_EQ(_mkdir("C:\\dazaruzi"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(m.Host("c/DAZARUZI")));
  EXPECT_EQ(_mkdir("C:\\DAZARUZI"), -1);
  EXPECT_EQ(_mkdir("C:\\NO\\SUCH"), -1);
  EXPECT_EQ(_mkdir("A:\\NEW"), -1);
  EXPECT_EQ(_mkdir("C:\\"), -1);
  // Every attempt leaves one line, failed ones too. The path is kept as the caller wrote it, while
  // the resolved one is in upper case.
  EXPECT_EQ(TranscriptSince(mark),
            "{\"event\":\"DirCreate\",\"path\":\"C:\\\\dazaruzi\",\"resolved\":\"C:\\\\DAZARUZI\",\"ok\":true}\n"
            "{\"event\":\"DirCreate\",\"path\":\"C:\\\\DAZARUZI\",\"resolved\":\"C:\\\\DAZARUZI\",\"ok\":false}\n"
            "{\"event\":\"DirCreate\",\"path\":\"C:\\\\NO\\\\SUCH\",\"resolved\":\"C:\\\\NO\\\\SUCH\",\"ok\":false}\n"
            "{\"event\":\"DirCreate\",\"path\":\"A:\\\\NEW\",\"resolved\":\"A:\\\\NEW\",\"ok\":false}\n"
            "{\"event\":\"DirCreate\",\"path\":\"C:\\\\\",\"resolved\":\"C:\\\\\",\"ok\":false}\n");
  m.Write("c/DAZARUZI/OLD.EXE", "old");
  // Taken again so the directory lines above are not compared twice.
  mark = win16::TranscriptLines().size();
  EXPECT_EQ(_unlink("C:\\DAZARUZI\\OLD.EXE"), 0);
  EXPECT_EQ(_unlink("C:\\DAZARUZI\\OLD.EXE"), -1);
  EXPECT_EQ(_unlink("C:\\DAZARUZI"), -1);  // a directory
  EXPECT_EQ(TranscriptSince(mark),
            "{\"event\":\"FileDelete\",\"path\":\"C:\\\\DAZARUZI\\\\OLD.EXE\",\"resolved\":"
            "\"C:\\\\DAZARUZI\\\\OLD.EXE\",\"ok\":true}\n"
            "{\"event\":\"FileDelete\",\"path\":\"C:\\\\DAZARUZI\\\\OLD.EXE\",\"resolved\":"
            "\"C:\\\\DAZARUZI\\\\OLD.EXE\",\"ok\":false}\n"
            "{\"event\":\"FileDelete\",\"path\":\"C:\\\\DAZARUZI\",\"resolved\":\"C:\\\\DAZARUZI\",\"ok\":false}\n");
  m.Write("c/DAZARUZI/F.TXT", "f");
  EXPECT_EQ(_rmdir("C:\\DAZARUZI"), -1);  // not empty
  EXPECT_EQ(_unlink("C:\\DAZARUZI\\F.TXT"), 0);
  ASSERT_EQ(_chdir("C:\\DAZARUZI"), 0);
  EXPECT_EQ(_rmdir("C:\\DAZARUZI"), -1);  // the current directory
  // The directory can only be removed once it is empty and no longer current; the two failures
  // above cover one condition each.
  ASSERT_EQ(_chdir("\\"), 0);
  EXPECT_EQ(_rmdir("C:\\DAZARUZI"), 0);
  EXPECT_FALSE(m.Exists("c/DAZARUZI"));
}
