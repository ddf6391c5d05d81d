/*
 * Exercises the Win16 and C runtime file calls on drives that are host folders. The tests act as
 * the program would, through handles, and then compare two sides: the return values and
 * OFSTRUCT.nErrCode the program sees, and the bytes, permissions and names left on the host. Many
 * also take the transcript length as a mark beforehand and compare the lines added since. A
 * handle's writes are summed into one FileWrite line, so the tests close the handle, or the
 * machine, before they look for it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "test_machine.h"
#include "win16/dos.h"
#include "win16/kernel.h"

namespace {
// _lread and _lwrite return UINT, while HFILE_ERROR is a negative int; the cast lets the two be
// compared with equal signedness.
UINT U(int v) { return static_cast<UINT>(v); }
}  // namespace

TEST(Files, CreateWriteSeekRead) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  size_t mark = win16::TranscriptLines().size();
  OFSTRUCT ofs;
  HFILE h = OpenFile("c:\\doc.hcv", &ofs, OF_CREATE | OF_WRITE);
  ASSERT_NE(h, HFILE_ERROR);
  // DOS gives handles 0 to 4 to the standard devices, so a program's own files start at 5.
  EXPECT_GE(h, 5);
  EXPECT_STREQ(ofs.szPathName, "C:\\DOC.HCV");
  EXPECT_EQ(ofs.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(ofs.nErrCode, 0);
  EXPECT_EQ(_lwrite(h, "hello world", 11), 11);
  EXPECT_EQ(_llseek(h, 6, 0), 6);
  EXPECT_EQ(_lwrite(h, "WORLD", 5), 5);
  // Origin 2 counts from the end, so the result is the file's length: still 11, because WORLD
  // replaced bytes 6 to 10.
  EXPECT_EQ(_llseek(h, 0, 2), 11);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(_lclose(h), HFILE_ERROR);
  EXPECT_EQ(m.Read("c/DOC.HCV"), "hello WORLD");
  // The 16 bytes are the sum of both writes, 11 + 5, and not the file length. The path field keeps
  // the caller's spelling, while resolved holds the canonical one.
  EXPECT_EQ(TranscriptSince(mark),
            "{\"event\":\"FileCreate\",\"path\":\"c:\\\\doc.hcv\",\"resolved\":\"C:\\\\DOC.HCV\",\"ok\":true}\n"
            "{\"event\":\"FileWrite\",\"path\":\"c:\\\\doc.hcv\",\"resolved\":\"C:\\\\DOC.HCV\",\"bytes\":16,"
            "\"short\":false}\n");

  h = OpenFile("C:\\DOC.HCV", &ofs, OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(h, HFILE_ERROR);
  char buf[32] = {};
  EXPECT_EQ(_lread(h, buf, 5), 5);
  // Asking for more than is left gives the rest, 11 - 5 = 6 bytes. The buffer was zeroed, so the
  // text ends properly for the string comparison.
  EXPECT_EQ(_lread(h, buf + 5, 100), 6);
  EXPECT_STREQ(buf, "hello WORLD");
  // At the end of the file a read gives 0, which a program can tell from the error value of a bad
  // handle.
  EXPECT_EQ(_lread(h, buf, 100), 0);
  EXPECT_EQ(_lwrite(h, "x", 1), U(HFILE_ERROR));  // opened for reading
  EXPECT_EQ(_llseek(h, -1, 0), HFILE_ERROR);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(_lread(h, buf, 1), U(HFILE_ERROR));

  // OF_CREATE cuts an existing file to nothing.
  h = OpenFile("C:\\DOC.HCV", &ofs, OF_CREATE | OF_WRITE);
  ASSERT_NE(h, HFILE_ERROR);
  _lclose(h);
  EXPECT_EQ(m.Read("c/DOC.HCV"), "");
}

TEST(Files, OpenFileModes) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  m.Write("c/HERE.TXT", "abc");
  OFSTRUCT ofs;
  // OF_PARSE fills in the structure and opens nothing, hence 0 instead of a handle.
  EXPECT_EQ(OpenFile("here.txt", &ofs, OF_PARSE), 0);
  EXPECT_STREQ(ofs.szPathName, "C:\\HERE.TXT");
  // The value returned here is not closed: OF_EXIST leaves no file open. If it did, the OF_DELETE
  // further down would be refused, as open files cannot be deleted.
  EXPECT_GT(OpenFile("C:\\HERE.TXT", &ofs, OF_EXIST), 0);
  EXPECT_EQ(OpenFile("C:\\GONE.TXT", &ofs, OF_EXIST), HFILE_ERROR);
  // Error 2 means that the folder exists but the file does not; error 3, below, means that the
  // folder part of the path is at fault.
  EXPECT_EQ(ofs.nErrCode, 2);
  EXPECT_EQ(OpenFile("C:\\NODIR\\GONE.TXT", &ofs, OF_READ), HFILE_ERROR);
  EXPECT_EQ(ofs.nErrCode, 3);
  EXPECT_EQ(OpenFile("C:\\NODIR\\NEW.TXT", &ofs, OF_CREATE | OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(ofs.nErrCode, 3);
  EXPECT_EQ(OpenFile("C:\\HERE.TXT\\NEW.TXT", &ofs, OF_CREATE | OF_WRITE), HFILE_ERROR);  // a file is no directory
  EXPECT_EQ(ofs.nErrCode, 3);
  EXPECT_EQ(OpenFile("Q:\\X", &ofs, OF_READ), HFILE_ERROR);
  // Error 15 is DOS's invalid drive: Q: is not mapped.
  EXPECT_EQ(ofs.nErrCode, 15);
  EXPECT_EQ(OpenFile("C:\\", &ofs, OF_READ), HFILE_ERROR);
  // A folder exists but cannot be opened as a file, so the answer is access denied, 5, and not
  // "not found".
  EXPECT_EQ(ofs.nErrCode, 5);
  // OF_REOPEN takes the name from the structure.
  EXPECT_EQ(OpenFile("here.txt", &ofs, OF_PARSE), 0);
  // The OF_PARSE just before puts C:\HERE.TXT back into ofs after the failed opens, so the null
  // name is enough here.
  HFILE h = OpenFile(nullptr, &ofs, OF_REOPEN | OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  _lclose(h);
  EXPECT_EQ(OpenFile("C:\\HERE.TXT", &ofs, OF_DELETE), 1);
  EXPECT_FALSE(m.Exists("c/HERE.TXT"));
  EXPECT_EQ(OpenFile("C:\\HERE.TXT", &ofs, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(ofs.nErrCode, 2);
}

TEST(Files, WriteZeroBytesSetsLength) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  HFILE h = _lcreat("C:\\T.BIN", 0);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "0123456789", 10), 10);
  EXPECT_EQ(_llseek(h, 4, 0), 4);
  // In DOS a write of no bytes sets the length to the current position: ten bytes cut at position
  // 4 leave "0123".
  EXPECT_EQ(_lwrite(h, "", 0), 0);
  EXPECT_EQ(_llseek(h, 0, 2), 4);
  _lclose(h);
  EXPECT_EQ(m.Read("c/T.BIN"), "0123");
}

TEST(Files, SharingBetweenOpenFiles) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  m.Write("c/S.DAT", "data");
  OFSTRUCT ofs;
  HFILE a = OpenFile("C:\\S.DAT", &ofs, OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(a, HFILE_ERROR);
  // The second open denies nothing itself; it fails because the first handle denies writers. Error
  // 32 is the sharing violation.
  EXPECT_EQ(OpenFile("C:\\S.DAT", &ofs, OF_WRITE | OF_SHARE_DENY_NONE), HFILE_ERROR);
  EXPECT_EQ(ofs.nErrCode, 32);
  // Both opens must agree: the first denies writing and this one just reads, while this one denies
  // nothing to the first.
  HFILE b = OpenFile("C:\\S.DAT", &ofs, OF_READ | OF_SHARE_DENY_NONE);
  EXPECT_NE(b, HFILE_ERROR);
  EXPECT_EQ(OpenFile("C:\\S.DAT", &ofs, OF_DELETE), HFILE_ERROR);  // open files stay
  _lclose(a);
  _lclose(b);
  HFILE x = OpenFile("C:\\S.DAT", &ofs, OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(x, HFILE_ERROR);
  // An exclusive handle shuts out even a reader that denies nothing.
  EXPECT_EQ(OpenFile("C:\\S.DAT", &ofs, OF_READ | OF_SHARE_DENY_NONE), HFILE_ERROR);
  _lclose(x);
  EXPECT_NE(OpenFile("C:\\S.DAT", &ofs, OF_DELETE), HFILE_ERROR);
}

TEST(Files, ReadOnlyDriveAndLockedFiles) {
  // A value of 1 under [Locked] locks the file and 0 leaves it free. A: is read-only and also
  // holds the running program.
  TestMachine m(
      "[Drives]\nC = c\nA = floppy, readonly\n[Locked]\nC:\\DAZARUZI\\DAZARUZI.EXE = 1\nC:\\FREE.EXE = 0\n"
      "[Machine]\nProgram = A:\\INSTALL.EXE\n",
      {"c/DAZARUZI", "floppy"});
  ASSERT_TRUE(m.opened()) << m.error();
  m.Write("floppy/INSTALL.EXE", "MZ image");
  m.Write("floppy/README.TXT", "text");
  m.Write("c/DAZARUZI/DAZARUZI.EXE", "old viewer");
  m.Write("c/FREE.EXE", "x");
  OFSTRUCT ofs;
  // A locked file behaves as if another program had it open for reading and denied writing:
  // readers get in, even when they deny writing, but an exclusive open, a write, a create or a
  // delete does not. Case makes no difference, as the lower-case row shows.
  struct Case {
    const char* path;
    UINT mode;
    bool opens;
  } cases[] = {
      {"A:\\README.TXT", OF_READ, true},
      {"A:\\README.TXT", OF_WRITE, false},
      {"A:\\NEW.TXT", OF_CREATE | OF_WRITE, false},
      {"A:\\README.TXT", OF_DELETE, false},
      {"A:\\INSTALL.EXE", OF_READ | OF_SHARE_DENY_NONE, true},  // the running program reads itself
      {"C:\\DAZARUZI\\DAZARUZI.EXE", OF_READ | OF_SHARE_DENY_NONE, true},
      {"C:\\DAZARUZI\\DAZARUZI.EXE", OF_READ | OF_SHARE_DENY_WRITE, true},
      {"C:\\DAZARUZI\\DAZARUZI.EXE", OF_READ | OF_SHARE_EXCLUSIVE, false},
      {"C:\\DAZARUZI\\DAZARUZI.EXE", OF_WRITE, false},
      {"C:\\dazaruzi\\dazaruzi.exe", OF_CREATE | OF_WRITE, false},
      {"C:\\DAZARUZI\\DAZARUZI.EXE", OF_DELETE, false},
      {"C:\\FREE.EXE", OF_WRITE, true},
  };
  for (const Case& c : cases) {
    HFILE h = OpenFile(c.path, &ofs, c.mode);
    EXPECT_EQ(h != HFILE_ERROR, c.opens) << c.path << " mode " << c.mode;
    // A successful OF_DELETE returns no handle, so there is nothing to close.
    if (h != HFILE_ERROR && !(c.mode & OF_DELETE)) _lclose(h);
  }
  EXPECT_EQ(m.Read("c/DAZARUZI/DAZARUZI.EXE"), "old viewer");
  EXPECT_TRUE(m.Exists("floppy/README.TXT"));
  // Without SEM_FAILCRITICALERRORS the platform would have asked the user first.
  size_t mark = win16::TranscriptLines().size();
  EXPECT_EQ(OpenFile("A:\\NEW.TXT", &ofs, OF_CREATE | OF_WRITE), HFILE_ERROR);
  // The mode changes between two equal attempts. Both log a failed FileCreate, but the
  // CriticalError line comes from the first alone.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(OpenFile("A:\\NEW.TXT", &ofs, OF_CREATE | OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(TranscriptSince(mark),
            "{\"event\":\"CriticalError\",\"drive\":\"A:\",\"error\":\"write-protect\"}\n"
            "{\"event\":\"FileCreate\",\"path\":\"A:\\\\NEW.TXT\",\"resolved\":\"A:\\\\NEW.TXT\",\"ok\":false}\n"
            "{\"event\":\"FileCreate\",\"path\":\"A:\\\\NEW.TXT\",\"resolved\":\"A:\\\\NEW.TXT\",\"ok\":false}\n");
  EXPECT_FALSE(m.Exists("floppy/NEW.TXT"));
}

TEST(Files, DiskFillsPartWay) {
  TestMachine m("[Drives]\nC = c\n[DiskFree]\nC = 10000\n");
  ASSERT_TRUE(m.opened()) << m.error();
  m.Write("c/OLD.DAT", std::string(3000, 'o'));  // written on the host: not counted
  size_t mark = win16::TranscriptLines().size();
  OFSTRUCT ofs;
  HFILE h = OpenFile("C:\\DOC.HCV", &ofs, OF_CREATE | OF_WRITE);
  ASSERT_NE(h, HFILE_ERROR);
  std::vector<char> chunk(4048, 'd');
  EXPECT_EQ(_lwrite(h, chunk.data(), 4048), 4048);
  EXPECT_EQ(_lwrite(h, chunk.data(), 4048), 4048);
  // Two full writes used 8096 of the 10000 bytes, so the third is cut to the remaining 1904 and
  // returns that count.
  EXPECT_EQ(_lwrite(h, chunk.data(), 4048), 10000 - 2 * 4048);
  // A full disk gives 0 bytes written and not HFILE_ERROR; a program notices by comparing the
  // count with what it asked for.
  EXPECT_EQ(_lwrite(h, chunk.data(), 4048), 0);
  EXPECT_EQ(win16::DriveFreeBytes('C'), 0u);
  // Overwriting inside the file needs no new space.
  EXPECT_EQ(_llseek(h, 0, 0), 0);
  EXPECT_EQ(_lwrite(h, chunk.data(), 4048), 4048);
  _lclose(h);
  EXPECT_EQ(std::filesystem::file_size(m.Host("c/DOC.HCV")), 10000u);
  // Counts the bytes accepted, overwriting included: 4048 + 4048 + 1904 + 0 + 4048 = 14048. The
  // short flag stays set although the last write was complete.
  EXPECT_NE(TranscriptSince(mark).find("\"bytes\":14048,\"short\":true"), std::string::npos) << TranscriptSince(mark);
  // Deleting files gives their space back.
  EXPECT_EQ(OpenFile("C:\\OLD.DAT", &ofs, OF_DELETE), 1);
  // OLD.DAT was never charged against the limit, yet its 3000 bytes are credited. Free space can
  // therefore exceed the configured 10000: with DOC.HCV gone too it is 13000.
  EXPECT_EQ(win16::DriveFreeBytes('C'), 3000u);
  EXPECT_EQ(OpenFile("C:\\DOC.HCV", &ofs, OF_DELETE), 1);
  EXPECT_EQ(win16::DriveFreeBytes('C'), 13000u);
}

TEST(Files, ReadOnlyAttribute) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  m.Write("c/RO.TXT", "keep");
  // Taking the host's write permission away is what the program sees as the read-only attribute,
  // which blocks deletion as well as writing.
  std::filesystem::permissions(m.Host("c/RO.TXT"), std::filesystem::perms::owner_read);
  OFSTRUCT ofs;
  EXPECT_EQ(OpenFile("C:\\RO.TXT", &ofs, OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(ofs.nErrCode, 5);
  EXPECT_EQ(OpenFile("C:\\RO.TXT", &ofs, OF_DELETE), HFILE_ERROR);
  HFILE h = OpenFile("C:\\RO.TXT", &ofs, OF_READ);
  EXPECT_NE(h, HFILE_ERROR);
  _lclose(h);
  EXPECT_EQ(m.Read("c/RO.TXT"), "keep");
  // Created read-only: the creating handle writes, later opens for writing fail.
  h = _lcreat("C:\\MADE.RO", 1);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "abc", 3), 3);
  _lclose(h);
  EXPECT_EQ(OpenFile("C:\\MADE.RO", &ofs, OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(m.Read("c/MADE.RO"), "abc");
}

TEST(Files, HandlesCloseWithTheMachine) {
  size_t lines;
  {
    TestMachine m;
    ASSERT_TRUE(m.opened());
    HFILE h = _lcreat("C:\\LEFT.TXT", 0);
    ASSERT_NE(h, HFILE_ERROR);
    _lwrite(h, "abc", 3);
    // Closes the machine while the handle is still open. The pending FileWrite line must be logged
    // now, or the transcript would lose those writes.
    win16::CloseMachine();
    lines = win16::TranscriptLines().size();
    // Found at index 1 because the opening brace of the JSON line stands at index 0.
    EXPECT_EQ(win16::TranscriptLines().back().find("\"event\":\"FileWrite\""), 1u);
    EXPECT_EQ(_lwrite(h, "x", 1), U(HFILE_ERROR));
    EXPECT_EQ(m.Read("c/LEFT.TXT"), "abc");
  }
  EXPECT_GT(lines, 0u);
}

// Host entries that are not plain files are refused as folders are: a host
// pipe would block the open for ever.
TEST(Files, HostPipesAndFoldersAreNotFiles) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  ASSERT_EQ(mkfifo(m.Host("c/PIPE.TXT").c_str(), 0644), 0);
  // The folder has a name like a file's, so its kind on the host, and not its spelling, must cause
  // the refusal.
  std::filesystem::create_directories(m.Host("c/DIR.TXT"));
  for (const char* path : {"C:\\PIPE.TXT", "C:\\DIR.TXT"}) {
    OFSTRUCT ofs;
    EXPECT_EQ(OpenFile(path, &ofs, OF_READ), HFILE_ERROR) << path;
    EXPECT_EQ(OpenFile(path, &ofs, OF_CREATE | OF_WRITE), HFILE_ERROR) << path;
    EXPECT_EQ(_fsopen(path, "rb", _SH_DENYNO), nullptr) << path;
    EXPECT_EQ(_fsopen(path, "wb", _SH_DENYNO), nullptr) << path;
  }
}

// A DOS file whose host file is hard-linked to one outside the machine: every
// way of opening it for writing gives the DOS name a file of its own, so the
// outside file keeps its bytes, while the program sees exactly what it would
// see with an unlinked file (the bytes, the transcript, the free space, the
// permissions; the time too when nothing is written).
TEST(Files, WritesNeverReachAHardLinkedHostFile) {
  const std::string before = "outside bytes";
  // The lambdas capture nothing, so they convert to plain function pointers. An ASSERT that fails
  // inside one leaves just that lambda; the checks in the loop still run afterwards.
  struct Case {
    const char* how;
    void (*write)();  // on C:\DOC.HCV
    std::string after;
  } cases[] = {
      {"OF_CREATE",
       [] {
         OFSTRUCT ofs;
         HFILE h = OpenFile("C:\\DOC.HCV", &ofs, OF_CREATE | OF_WRITE);
         ASSERT_NE(h, HFILE_ERROR);
         EXPECT_EQ(_lwrite(h, "new", 3), 3);
         _lclose(h);
       },
       "new"},
      {"OF_CREATE, nothing written",
       [] {
         OFSTRUCT ofs;
         HFILE h = OpenFile("C:\\DOC.HCV", &ofs, OF_CREATE | OF_READWRITE);
         ASSERT_NE(h, HFILE_ERROR);
         _lclose(h);
       },
       ""},
      {"_lcreat",
       [] {
         HFILE h = _lcreat("C:\\DOC.HCV", 0);
         ASSERT_NE(h, HFILE_ERROR);
         EXPECT_EQ(_lwrite(h, "made", 4), 4);
         _lclose(h);
       },
       "made"},
      {"OF_WRITE at the start",
       [] {
         OFSTRUCT ofs;
         HFILE h = OpenFile("C:\\DOC.HCV", &ofs, OF_WRITE | OF_SHARE_EXCLUSIVE);
         ASSERT_NE(h, HFILE_ERROR);
         EXPECT_EQ(_lwrite(h, "OUTSIDE", 7), 7);
         _lclose(h);
       },
       "OUTSIDE bytes"},
      {"OF_READWRITE at an offset past the end",
       [] {
         OFSTRUCT ofs;
         HFILE h = OpenFile("C:\\DOC.HCV", &ofs, OF_READWRITE);
         ASSERT_NE(h, HFILE_ERROR);
         char buf[8] = {};
         EXPECT_EQ(_lread(h, buf, 7), 7);
         EXPECT_STREQ(buf, "outside");
         // The file has 13 bytes, so writing at 14 leaves a zero byte at offset 13. The expected
         // string is built with an explicit length of 15 because a plain literal would end at that
         // zero.
         EXPECT_EQ(_llseek(h, 14, 0), 14);
         EXPECT_EQ(_lwrite(h, "!", 1), 1);
         _lclose(h);
       },
       std::string("outside bytes\0!", 15)},
      {"OF_READWRITE, nothing written",
       [] {
         OFSTRUCT ofs;
         HFILE h = OpenFile("C:\\DOC.HCV", &ofs, OF_READWRITE);
         ASSERT_NE(h, HFILE_ERROR);
         _lclose(h);
       },
       "outside bytes"},
      {"OF_WRITE, cut by a write of no bytes",
       [] {
         OFSTRUCT ofs;
         HFILE h = OpenFile("C:\\DOC.HCV", &ofs, OF_WRITE);
         ASSERT_NE(h, HFILE_ERROR);
         // Position 7 is just behind "outside"; the empty write cuts the blank and the second word
         // away.
         EXPECT_EQ(_llseek(h, 7, 0), 7);
         EXPECT_EQ(_lwrite(h, "", 0), 0);
         _lclose(h);
       },
       "outside"},
      {"_lopen OF_WRITE",
       [] {
         HFILE h = _lopen("C:\\DOC.HCV", OF_WRITE);
         ASSERT_NE(h, HFILE_ERROR);
         EXPECT_EQ(_llseek(h, 8, 0), 8);
         EXPECT_EQ(_lwrite(h, "BYTES", 5), 5);
         _lclose(h);
       },
       "outside BYTES"},
      {"_fsopen wb",
       [] {
         FILE* f = _fsopen("C:\\DOC.HCV", "wb", _SH_DENYWR);
         ASSERT_NE(f, nullptr);
         std::fputs("stream", f);
         EXPECT_EQ(std::fclose(f), 0);
       },
       "stream"},
      {"_fsopen a (text)",
       [] {
         FILE* f = _fsopen("C:\\DOC.HCV", "a", _SH_DENYNO);
         ASSERT_NE(f, nullptr);
         // The stream is in text mode, so the newline reaches the file as CR LF.
         std::fputs("\n+", f);
         EXPECT_EQ(std::fclose(f), 0);
       },
       "outside bytes\r\n+"},
      {"_fsopen r+b",
       [] {
         FILE* f = _fsopen("C:\\DOC.HCV", "r+b", _SH_DENYNO);
         ASSERT_NE(f, nullptr);
         EXPECT_EQ(std::fgetc(f), 'o');
         // C requires a positioning call between reading and writing on an update stream. This one
         // does not move, so UT goes to offsets 1 and 2.
         EXPECT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
         std::fputs("UT", f);
         EXPECT_EQ(std::fclose(f), 0);
       },
       "oUTside bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The same program run twice: on a plain host file, then on a linked one.
    std::string transcript[2];
    uint64_t free[2];
    for (int linked = 0; linked < 2; linked++) {
      TestMachine m("[Drives]\nC = c\n[DiskFree]\nC = 100000\n[Machine]\nClock = 1995-01-05 10:30:00\n");
      ASSERT_TRUE(m.opened()) << m.error();
      if (linked) {
        m.Write("outside.dat", before);
        // A hard link is a second name for the same host file, so a write in place through DOC.HCV
        // would change outside.dat. That name lies beside the drive folder, where no DOS path
        // reaches it.
        ASSERT_EQ(::link(m.Host("outside.dat").c_str(), m.Host("c/DOC.HCV").c_str()), 0);
      } else {
        m.Write("c/DOC.HCV", before);
      }
      ASSERT_EQ(::chmod(m.Host("c/DOC.HCV").c_str(), 0660), 0);          // not what the umask gives
      // UTIME_OMIT leaves the access time alone. The modification time is set far in the past, so
      // an update by the host would show.
      const struct timespec old[2] = {{0, UTIME_OMIT}, {788918400, 0}};  // 1995-01-01
      ASSERT_EQ(::utimensat(AT_FDCWD, m.Host("c/DOC.HCV").c_str(), old, 0), 0);
      size_t mark = win16::TranscriptLines().size();
      c.write();
      transcript[linked] = TranscriptSince(mark);
      free[linked] = win16::DriveFreeBytes('C');
      EXPECT_EQ(m.Read("c/DOC.HCV"), c.after);
      struct stat st;
      ASSERT_EQ(::stat(m.Host("c/DOC.HCV").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0660u);
      // What follows applies to the linked run; the plain run supplies the transcript and free
      // space to compare with.
      if (!linked) continue;
      EXPECT_EQ(m.Read("outside.dat"), before);
      // One link left means that DOC.HCV is now a host file of its own.
      EXPECT_EQ(st.st_nlink, 1u);
      bool wrote = transcript[linked].find("FileWrite") != std::string::npos;
      bool created = transcript[linked].find("FileCreate") != std::string::npos;
      // A run that logs neither a write nor a create must still show the old time, so a separated
      // file has to take over the time of the one it replaces.
      if (!wrote && !created) {
        EXPECT_EQ(st.st_mtim.tv_sec, 788918400);
      }
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(m.Host("c"))) names.push_back(e.path().filename());
      // No helper file used while separating the two may stay behind, since the program would see
      // it in a directory listing.
      EXPECT_EQ(names, std::vector<std::string>{"DOC.HCV"});
    }
    EXPECT_EQ(transcript[1], transcript[0]);
    EXPECT_EQ(free[1], free[0]);
  }
}

// A handle that was reading the linked file when another opened it for writing
// reads the DOS file from then on, at its position, as DOS handles on one file do.
TEST(Files, AReaderFollowsALinkedFileGivenItsOwn) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  m.Write("outside.dat", "0123456789");
  ASSERT_EQ(::link(m.Host("outside.dat").c_str(), m.Host("c/DOC.HCV").c_str()), 0);
  OFSTRUCT ofs;
  HFILE reader = OpenFile("C:\\DOC.HCV", &ofs, OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(reader, HFILE_ERROR);
  char buf[8] = {};
  EXPECT_EQ(_lread(reader, buf, 2), 2);
  // Opening for writing already separates the DOS file from the outside one, while the reader
  // still has it open at position 2.
  HFILE writer = OpenFile("C:\\DOC.HCV", &ofs, OF_WRITE | OF_SHARE_DENY_NONE);
  ASSERT_NE(writer, HFILE_ERROR);
  EXPECT_EQ(_lwrite(writer, "abcd", 4), 4);
  EXPECT_EQ(_lread(reader, buf, 4), 4);
  // The reader goes on at offset 2 of abcd456789: two bytes from the writer, then two of the old
  // ones.
  EXPECT_EQ(std::string(buf, 4), "cd45");
  EXPECT_EQ(_lwrite(reader, "x", 1), U(HFILE_ERROR));  // still a reading handle
  _lclose(writer);
  _lclose(reader);
  EXPECT_EQ(m.Read("outside.dat"), "0123456789");
  EXPECT_EQ(m.Read("c/DOC.HCV"), "abcd456789");
}
