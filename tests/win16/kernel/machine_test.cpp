/*
 * Checks how machine.ini is read and refused, and the services it configures: settings,
 * transcript, clock and disk space. The tests write the ini text through a TestMachine, which
 * opens the machine, and then query the win16 functions or DOS calls that depend on it. In step
 * mode the clock is state shared by every call that asks for the time, so the order and number of
 * those calls decide the expected values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_machine.h"
#include "win16/dos.h"
#include "win16host/machine.h"

// The clock rows need real dates from 1980 on, where DOS dates begin: 1995 has no 29 February, and
// April has 30 days. Drive folders must lie strictly below the machine folder, so neither the
// folder itself nor a path that climbs out of it will do. CR, LF and CR LF each end one line,
// which the expected line numbers rely on.
TEST(Machine, RefusesBadMachineIni) {
  struct Case {
    const char* ini;
    const char* wants;  // part of the error text
  } cases[] = {
      {"[Drives]\nCC = c\n", "not a drive letter"},
      {"[Drives]\nC = nowhere\n", "does not exist"},
      {"[Drives]\nC = c, fast\n", "unknown option"},
      {"[Drives]\nC = c\n[DiskFree]\nD = 100\n", "not a mapped drive"},
      {"[Drives]\nC = c\n[DiskFree]\nC = lots\n", "[DiskFree]"},
      {"[Drives]\nC = c\n[DiskFree]\nC = 100, 3\n", "power of two"},
      {"[Drives]\nC = c\n[Machine]\nClock = yesterday\n", "Clock"},
      {"[Drives]\nC = c\n[Machine]\nClock = 1979-12-31 23:59:59\n", "Clock"},
      {"[Drives]\nC = c\n[Machine]\nClock = 1995-02-29 10:00:00\n", "Clock"},
      {"[Drives]\nC = c\n[Machine]\nClock = 1995-04-31 10:00:00\n", "Clock"},
      {"[Drives]\nC = c\n[Machine]\nCurrentDir = C:\\NONE\n", "CurrentDir"},
      {"[Drives]\nC = c\n[Machine]\nMemory = much\n", "Memory"},
      {"[Drives]\nC = c\n[Locked]\nC:\\A|B = 1\n", "[Locked]"},
      {"[Drives]\nC = c\nD = ..\n", "outside the machine folder"},
      {"[Drives]\nC = /\n", "outside the machine folder"},
      {"[Drives]\nC = c/../..\n", "outside the machine folder"},
      {"[Drives]\nC = .\n", "the machine folder itself"},
      {"[Drives]\nC = c/..\n", "the machine folder itself"},
      {"[Drives]\nC = \x01\x01c\n", "control character"},
      // Lines the machine cannot read, named by number.
      {"[Drives]\nC = c\n[Display\nFonts = fixed\n", "line 3: the section header '[Display' lacks its ']'"},
      {"[Drives]\nC = c\nfixed\n", "line 3: 'fixed' is neither"},
      {"[Drives]\r\nC = c\r\n\r\n[Machine] Memory = 5\r\n", "line 4: text after the section header"},
      {"[Drives]\rC = c\r= d\r", "line 3: '= d' has no key"},
      {"C = c\n[Drives]\n", "line 1: C comes before any [section]"},
      {"[Drives]\nC = c\n[ ]\n", "line 3: a section header without a name"},
      {"[Drives]\nC = c\nc = d\n", "[Drives] c is given twice (first on line 2)"},
      {"[Drives]\nC = c\n[Machine]\nMemory = 1\n[machine]\nMEMORY = 2\n", "line 6: [Machine] MEMORY is given twice"},
      // Words, paths and lock states the machine does not know.
      {"[Drives]\nC = c\n[Display]\nFonts = bogus\n", "[Display] Fonts: 'bogus' is not real or fixed"},
      {"[Drives]\nC = c\n[ProgramManager]\nMode = sulk\n", "[ProgramManager] Mode: 'sulk' is not answer, absent"},
      {"[Drives]\nC = c\n[Locked]\nC:\\A.EXE = yes\n", "[Locked] C:\\A.EXE: 'yes' is not 0 or 1"},
      {"[Drives]\nC = c\n[Machine]\nWindowsDir = Q:\\WIN\n", "[Machine] WindowsDir: Q:\\WIN is not"},
      {"[Drives]\nC = c\n[Machine]\nProgram = C:\\A|B.EXE\n", "[Machine] Program"},
      // A comment is no part of the value.
      {"[Drives]\nC = c\n[Machine]\nMemory = 100 ; bytes\nClock = later ; soon\n", "'later' is neither"},
  };
  for (const Case& c : cases) {
    TestMachine m(c.ini);
    EXPECT_FALSE(m.opened()) << c.ini;
    // Compares a part of the message, so the wording around it may change without breaking the
    // row.
    EXPECT_NE(m.error().find(c.wants), std::string::npos) << c.ini << " -> " << m.error();
    EXPECT_FALSE(win16::MachineIsOpen());
  }
  std::string error;
  EXPECT_FALSE(win16::OpenMachine("/nonexistent/machine", &error));
  EXPECT_NE(error.find("machine.ini"), std::string::npos);
  // A machine.ini that is a folder, or a drive folder that is a link out of the machine.
  TestMachine folder("", {"c", "machine.ini.d"});
  std::filesystem::remove(folder.Host("machine.ini"));
  // TestMachine writes machine.ini as a file, so a folder prepared under another name is moved
  // into its place once the file is gone.
  std::filesystem::rename(folder.Host("machine.ini.d"), folder.Host("machine.ini"));
  EXPECT_FALSE(win16::OpenMachine(folder.dir(), &error));
  EXPECT_NE(error.find("machine.ini"), std::string::npos) << error;
  std::filesystem::remove(folder.Host("machine.ini"));
  ASSERT_EQ(mkfifo(folder.Host("machine.ini").c_str(), 0644), 0);
  EXPECT_FALSE(win16::OpenMachine(folder.dir(), &error)) << "a pipe would block";
  folder.Write("m2/machine.ini", "[Drives]\nC = link\n");
  // The ini names a plain subfolder, but the link leads to the first machine's c folder, outside
  // m2. The check must therefore follow links and not just look at the text.
  std::filesystem::create_directory_symlink(folder.Host("c"), folder.Host("m2/link"));
  EXPECT_FALSE(win16::OpenMachine(folder.Host("m2"), &error));
  EXPECT_NE(error.find("outside the machine folder"), std::string::npos) << error;
}

// What the machine accepts beyond the plain form: comments after a blank,
// quotes, the three line ends, and sections and keys it does not know, which
// it names in a warning.
TEST(Machine, ReadsCommentsQuotesAndWarnsOfWhatItDoesNotKnow) {
  TestMachine m(
      "; the machine\r[Drives]  ; drives\r\nC = c ; the disk\nD = d, readonly\t; floppy\n"
      "[Machine]\nMemory=4096 ; bytes\nColour = \"blue ; green\" ; quoted\nShade = dark;light\n[Input]\nScript = ok; "
      "close ; then stop\n"
      "[Sound]\nBeep = 1\n[Display]\nFonts = FIXED\n",
      {"c", "d"});
  ASSERT_TRUE(m.opened()) << m.error();
  EXPECT_EQ(win16::MachineSetting("Drives", "C"), "c");
  win16::ResolvedPath r;
  ASSERT_TRUE(win16::ResolveDosPath("D:\\X", &r));
  // The option is recognised although a tab and a comment follow it.
  EXPECT_TRUE(r.readOnly);
  EXPECT_EQ(win16::MachineSetting("Machine", "Memory"), "4096");
  // Quotes keep the blank and semicolon in the value and are stripped themselves. The key can
  // still be read although the warning calls it ignored.
  EXPECT_EQ(win16::MachineSetting("Machine", "Colour"), "blue ; green");
  EXPECT_EQ(win16::MachineSetting("Machine", "Shade"), "dark;light") << "a ';' after no blank is text";
  // The first semicolon directly follows "ok" and is text; the second follows a blank and starts a
  // comment.
  EXPECT_EQ(win16::MachineSetting("Input", "Script"), "ok; close");
  EXPECT_EQ(win16::MachineSetting("Display", "Fonts"), "FIXED");
  // Beep gets no warning of its own, since its whole section is unknown.
  const std::vector<std::string> want = {"machine.ini line 7: unknown key Colour in [Machine] (ignored)",
                                         "machine.ini line 8: unknown key Shade in [Machine] (ignored)",
                                         "machine.ini line 11: unknown section [Sound] (ignored)"};
  EXPECT_EQ(win16::MachineWarnings(), want);
  win16::CloseMachine();
  EXPECT_TRUE(win16::MachineWarnings().empty());
}

TEST(Machine, SettingsAndDefaults) {
  TestMachine m("[drives]\nc = c\nd = data, READONLY\n[machine]\nprogram = c:\\setup\\install.exe\n", {"c", "data"});
  ASSERT_TRUE(m.opened()) << m.error();
  // Section and key names match in any case, and the value comes back as written; ProgramPath,
  // below, gives the canonical DOS form instead.
  EXPECT_EQ(win16::MachineSetting("MACHINE", "Program"), "c:\\setup\\install.exe");
  EXPECT_EQ(win16::MachineSetting("Machine", "Missing", "dflt"), "dflt");
  EXPECT_EQ(win16::WindowsDir(), "C:\\WINDOWS");
  EXPECT_EQ(win16::ProgramPath(), "C:\\SETUP\\INSTALL.EXE");
  win16::ResolvedPath r;
  ASSERT_TRUE(win16::ResolveDosPath("d:\\x", &r));
  EXPECT_TRUE(r.readOnly);
  // _getdrive counts from 1 for A:, so 3 is C:.
  EXPECT_EQ(_getdrive(), 3);
  char cwd[20];
  EXPECT_STREQ(_getcwd(cwd, sizeof cwd), "C:\\");
}

TEST(Machine, TranscriptIsJsonLines) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  EXPECT_TRUE(win16::TranscriptLines().empty());
  std::string path = (m.dir() / "t.jsonl").string();
  std::string error;
  ASSERT_TRUE(win16::SetTranscriptFile(path, &error));
  win16::Transcript("Test", {{"text", "a\"b\\c\r\n\x01"}, {"ansi", "\x80\xe9"}, {"n", -5}, {"yes", true}});
  ASSERT_TRUE(win16::SetTranscriptFile("", nullptr));
  const char* want = R"({"event":"Test","text":"a\"b\\c\r\n\u0001","ansi":"\u20ac\u00e9","n":-5,"yes":true})";
  ASSERT_EQ(win16::TranscriptLines().size(), 1u);
  EXPECT_EQ(win16::TranscriptLines()[0], want);
  // The file gets the same line as the list in memory, plus a newline.
  EXPECT_EQ(m.Read("t.jsonl"), std::string(want) + "\n");
}

TEST(Machine, FixedClockInStepMode) {
  TestMachine m("[Drives]\nC = c\n[Machine]\nClock = 1995-01-05 23:59:59\nClockStep = 50\n");
  ASSERT_TRUE(m.opened()) << m.error();
  // The clock moves on before it answers, so the first call already shows 50 hundredths past the
  // configured start.
  win16::MachineTime t = win16::Now();
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_EQ(t.dayOfWeek, 4);  // a Thursday
  t = win16::Now();
  // The second step of half a second crosses midnight, carrying over into the day and the weekday.
  EXPECT_EQ(t.day, 6);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.dayOfWeek, 5);
  win16::SetClockStep(7);
  t = win16::Now();
  EXPECT_EQ(t.hundredths, 7);
  dosdate_t d;
  _dos_getdate(&d);
  EXPECT_EQ(d.year, 1995);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 6);
  dostime_t tm;
  _dos_gettime(&tm);
  // Asking for the date took a step as well: 7 from Now, 14 from _dos_getdate and 21 here.
  EXPECT_EQ(tm.hsecond, 21);
}

TEST(Machine, ClockCrossesMonthsAndLeapDays) {
  struct Case {
    const char* start;
    int steps;  // of one hour
    int year, month, day, dayOfWeek;
  } cases[] = {
      {"1996-02-28 23:00:00", 1, 1996, 2, 29, 4}, {"1995-02-28 23:00:00", 1, 1995, 3, 1, 3},
      {"1999-12-31 23:00:00", 1, 2000, 1, 1, 6},  {"2000-02-28 12:00:00", 24, 2000, 2, 29, 2},
      {"1996-02-29 23:00:00", 1, 1996, 3, 1, 5},
  };
  for (const Case& c : cases) {
    TestMachine m(std::string("[Drives]\nC = c\n[Machine]\nClock = ") + c.start + "\n");
    ASSERT_TRUE(m.opened()) << m.error();
    // The step is in hundredths of a second, so 360000 is one hour. The whole distance is covered
    // by a single call of Now, 24 hours at once in the 2000 row.
    win16::SetClockStep(360000 * c.steps);
    win16::MachineTime t = win16::Now();
    EXPECT_EQ(t.year, c.year) << c.start;
    EXPECT_EQ(t.month, c.month) << c.start;
    EXPECT_EQ(t.day, c.day) << c.start;
    EXPECT_EQ(t.dayOfWeek, c.dayOfWeek) << c.start;
  }
}

TEST(Machine, RealClockFollowsHost) {
  TestMachine m("[Drives]\nC = c\n[Machine]\nClock = real\n");
  ASSERT_TRUE(m.opened());
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  win16::MachineTime t = win16::Now();
  EXPECT_EQ(t.year, tm.tm_year + 1900);
  // Both sides number the weekdays from Sunday as 0.
  EXPECT_EQ(t.dayOfWeek, tm.tm_wday);
}

TEST(Machine, DiskGeometryFromDiskFree) {
  // The setting gives free bytes, then optionally sectors per cluster and bytes per sector:
  // 32768000 / (64 * 512) = 1000 clusters. Without a cluster size it grows by doubling until the
  // count fits 16 bits: 100000000 bytes make 195312 clusters of one sector and 97656 of two, both
  // too many, but 48828 of four.
  struct Case {
    const char* setting;
    uint16_t avail, spc, bps;
  } cases[] = {
      {"32768000, 64", 1000, 64, 512},
      {"268431360, 8", 65535, 8, 512},
      {"1000", 1, 1, 512},  // a partial cluster is not reported
      {"0", 0, 1, 512},
      {"100000000", 48828, 4, 512},
      {"4096000, 1, 4096", 1000, 1, 4096},
  };
  for (const Case& c : cases) {
    TestMachine m(std::string("[Drives]\nC = c\n[DiskFree]\nC = ") + c.setting + "\n");
    ASSERT_TRUE(m.opened()) << m.error();
    diskfree_t df;
    // Drive 0 stands for the current drive; 1 is A:, so 4 in the check further down is D:.
    ASSERT_EQ(_dos_getdiskfree(0, &df), 0);
    EXPECT_EQ(df.avail_clusters, c.avail) << c.setting;
    EXPECT_EQ(df.sectors_per_cluster, c.spc) << c.setting;
    EXPECT_EQ(df.bytes_per_sector, c.bps) << c.setting;
    EXPECT_GE(df.total_clusters, df.avail_clusters);
  }
  TestMachine m;
  diskfree_t df;
  EXPECT_EQ(_dos_getdiskfree(0, &df), 0);
  // Without a [DiskFree] entry the space is unlimited: DOS sees the largest 16-bit cluster count,
  // and DriveFreeBytes gives UINT64_MAX.
  EXPECT_EQ(df.avail_clusters, 65535);
  EXPECT_NE(_dos_getdiskfree(4, &df), 0);  // D: is not mapped
  EXPECT_EQ(win16::DriveFreeBytes('C'), UINT64_MAX);
}
