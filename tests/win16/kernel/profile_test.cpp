/*
 * Tests reading and writing of INI settings, comparing what the profile calls return with the
 * exact bytes left in the host file behind the simulated drive. A test opens a TestMachine, places
 * an INI file under the host folder that stands for C:\WINDOWS, makes the calls and then reads the
 * file back. Byte comparisons matter because a write must leave foreign lines, comments and line
 * ends as they were. Later tests change the file or its permissions from the host side, to show
 * that refused writes alter nothing and that a copy kept from an earlier read is dropped once the
 * file differs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "test_machine.h"
#include "win16/kernel.h"

namespace {

const char* kMachine = "[Drives]\nC = c\n";

// Holds one line for each parsing rule under test, so the lookups in ReadsByWindowsRules and
// Integers depend on its exact blanks, quotes and order. The second [extensions] block must stay
// after the first for its key to be hidden.
const char* kWinIni =
    "; WIN.INI\r\n"
    "[windows]\r\n"
    "load=\r\n"
    "Beep = yes \r\n"
    "\r\n"
    "[Extensions]\r\n"
    "txt=notepad.exe ^.txt\r\n"
    "HCV = C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV\r\n"
    "quoted=\"  padded  \"\r\n"
    "single=' x '\r\n"
    "half=\"open\r\n"
    "empty=\r\n"
    "blank   =    \r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "  indented key  =  v  \r\n"
    "; comment=not a key\r\n"
    "noequals\r\n"
    "\r\n"
    "[ Spaced ]\r\n"
    "k=spaced section\r\n"
    "[extensions]\r\n"
    "late=never seen\r\n"
    "[Numbers]\r\n"
    "n=42\r\n"
    "big=70000\r\n"
    "neg=-5\r\n"
    "lead=12abc\r\n"
    "word=abc\r\n"
    "q=\"7\"\r\n";

// Reads through a buffer filled with '#', so a missing terminator shows up as stray characters or
// a wrong length. The size passed must not exceed the 256 bytes of buf. The returned count has to
// equal the string length, without the NUL.
std::string Get(const char* section, const char* key, const char* def = "DEF", int16_t size = 200,
                int16_t* count = nullptr) {
  char buf[256];
  std::memset(buf, '#', sizeof buf);
  int16_t n = GetProfileString(section, key, def, buf, size);
  if (count) *count = n;
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf)) << section << "/" << key;
  return buf;
}

}  // namespace

TEST(Profile, ReadsByWindowsRules) {
  TestMachine m(kMachine);
  ASSERT_TRUE(m.opened());
  m.Write("c/WINDOWS/WIN.INI", kWinIni);
  // Section and key match without regard to case or outer blanks. One matching pair of quotes is
  // stripped and the blanks inside it stay, while a lone quote is kept as part of the value. An
  // existing key with no value gives an empty string, not the default.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Extensions", "HCV", "C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV"},
      {"EXTENSIONS", "hcv", "C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV"},
      {"  Extensions ", " HCV ", "C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV"},
      {"windows", "beep", "yes"},
      {"windows", "load", ""},
      {"Extensions", "quoted", "  padded  "},
      {"Extensions", "single", " x "},
      {"Extensions", "half", "\"open"},
      {"Extensions", "empty", ""},
      {"Extensions", "blank", ""},
      {"Extensions", "dup", "first"},
      {"Extensions", "indented key", "v"},
      {"Extensions", "; comment", "DEF"},
      {"Extensions", "noequals", "DEF"},
      {"Extensions", "late", "DEF"},  // a repeated section is not read
      {"Spaced", "k", "spaced section"},
      {"Extensions", "missing", "DEF"},
      {"Missing", "HCV", "DEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.value) << c.section << "/" << c.key;
  // A null default acts as an empty one when the section is missing.
  EXPECT_EQ(Get("Missing", "x", nullptr), "");
}

TEST(Profile, TruncatesToTheBuffer) {
  TestMachine m(kMachine);
  ASSERT_TRUE(m.opened());
  m.Write("c/WINDOWS/WIN.INI", kWinIni);
  // The size counts the terminator. The full value has 30 characters, so 31 just holds it, 30
  // loses the final V, and 11 leaves the 10 characters of C:\DAZARUZ.
  struct Case {
    int16_t size;
    const char* value;
  } cases[] = {{1, ""},
               {2, "C"},
               {11, "C:\\DAZARUZ"},
               {30, "C:\\DAZARUZI\\DAZARUZI.EXE ^.HC"},
               {31, "C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV"},
               {199, "C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV"}};
  for (const Case& c : cases) {
    int16_t n;
    EXPECT_EQ(Get("Extensions", "HCV", "", c.size, &n), c.value) << c.size;
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(c.value)));
  }
  // The default is cut by the same rule: size 4 leaves three characters and the NUL.
  EXPECT_EQ(Get("Missing", "x", "default", 4), "def");
  char untouched = 'u';
  // With size 0 there is no room even for a NUL, so the byte must stay as it was.
  EXPECT_EQ(GetProfileString("Extensions", "HCV", "", &untouched, 0), 0);
  EXPECT_EQ(untouched, 'u');
}

TEST(Profile, EnumeratesKeysAndSections) {
  TestMachine m(kMachine);
  ASSERT_TRUE(m.opened());
  m.Write("c/WINDOWS/WIN.INI", "[a]\r\nx=1\r\nY=2\r\nx=3\r\n[b]\r\n[A]\r\nz=4\r\n");
  char buf[32];
  // A null key lists the key names, each ended by a NUL, with one more NUL after the last. The
  // count 4 covers x, NUL, Y, NUL and leaves out the closing NUL. The second x is not repeated,
  // and z is absent because it sits in a repeated section.
  EXPECT_EQ(GetProfileString("A", nullptr, "", buf, sizeof buf), 4);
  EXPECT_EQ(std::memcmp(buf, "x\0Y\0\0", 5), 0);
  // A null section lists section names in the same form; [A] counts as a repeat of [a].
  EXPECT_EQ(GetProfileString(nullptr, nullptr, "", buf, sizeof buf), 4);
  EXPECT_EQ(std::memcmp(buf, "a\0b\0\0", 5), 0);
  // Both closing NULs must fit in the 4 bytes, which leaves a count of 2: the x and its own NUL. Y
  // is cut off.
  EXPECT_EQ(GetProfileString("a", nullptr, "", buf, 4), 2);  // cut, still ends in two NULs
  EXPECT_EQ(std::memcmp(buf, "x\0\0\0", 4), 0);
}

TEST(Profile, WritesChangeOnlyTheirLine) {
  // A replaced line takes the caller's spelling of the key but keeps its own line end. A new key
  // goes after the last line of its section that is not blank, ahead of the blank lines. A new
  // section goes at the end of the file, set off by a blank line if there is text before it. Added
  // lines end in CR LF even in a file that uses lone LFs or CRs, and a last line without an end
  // gets one first.
  struct Case {
    const char* before;  // null: no file
    const char* section;
    // Null removes the whole section, including the comments in it.
    const char* key;
    // Null removes the key's line. Otherwise the text is stored as given: " spaced " keeps its
    // outer blanks in the file, though a later read would trim them.
    const char* value;
    const char* after;
  } cases[] = {
      {"; c\r\n[Extensions]\r\ntxt=notepad.exe ^.txt\r\nhcv=old\r\n\r\n[intl]\r\niCountry=1\r\n", "extensions", "HCV",
       "C:\\D\\DAZARUZI.EXE ^.HCV",
       "; c\r\n[Extensions]\r\ntxt=notepad.exe ^.txt\r\nHCV=C:\\D\\DAZARUZI.EXE ^.HCV\r\n\r\n[intl]\r\niCountry=1\r\n"},
      {"[Extensions]\r\ntxt=notepad.exe ^.txt\r\n\r\n[intl]\r\n", "Extensions", "HCV", "v",
       "[Extensions]\r\ntxt=notepad.exe ^.txt\r\nHCV=v\r\n\r\n[intl]\r\n"},
      {"[windows]\r\nload=\r\n", "Extensions", "HCV", "v", "[windows]\r\nload=\r\n\r\n[Extensions]\r\nHCV=v\r\n"},
      {"[windows]\r\nload=", "Extensions", "HCV", "v", "[windows]\r\nload=\r\n\r\n[Extensions]\r\nHCV=v\r\n"},
      {"[windows]\nload=\n\n[Extensions]\nx=1\n", "Extensions", "HCV", "v",
       "[windows]\nload=\n\n[Extensions]\nx=1\nHCV=v\r\n"},
      {"[Extensions]", "Extensions", "HCV", "v", "[Extensions]\r\nHCV=v\r\n"},
      // Lone CRs end lines too: the section is found, not added a second time.
      {"[windows]\rload=\r\r[Extensions]\rtxt=notepad.exe ^.txt\r", "Extensions", "HCV", "v",
       "[windows]\rload=\r\r[Extensions]\rtxt=notepad.exe ^.txt\rHCV=v\r\n"},
      {"[Extensions]\rHCV=old\rtxt=t\r", "extensions", "hcv", "new", "[Extensions]\rhcv=new\rtxt=t\r"},
      {"[a]\r\r\nk=1\n\r", "a", "k", "2", "[a]\r\r\nk=2\n\r"},
      {nullptr, "Extensions", "HCV", "v", "[Extensions]\r\nHCV=v\r\n"},
      {"", "Extensions", "HCV", "v", "[Extensions]\r\nHCV=v\r\n"},
      {"[a]\r\nk=1\r\n[b]\r\nk=2\r\n", "a", "k", nullptr, "[a]\r\n[b]\r\nk=2\r\n"},
      {"[a]\r\nk=1\r\n; note\r\n[b]\r\nk=2\r\n", "a", nullptr, nullptr, "[b]\r\nk=2\r\n"},
      {"[a]\r\nk=1\r\n", "a", "missing", nullptr, "[a]\r\nk=1\r\n"},
      {"[a]\r\n\tk = 1 \r\n", "A", "K", " spaced ", "[a]\r\nK= spaced \r\n"},
  };
  for (const Case& c : cases) {
    TestMachine m(kMachine, {"c/WINDOWS"});
    ASSERT_TRUE(m.opened());
    if (c.before) m.Write("c/WINDOWS/WIN.INI", c.before);
    // Removing a key that does not exist also counts as success and leaves the file unchanged.
    EXPECT_TRUE(WriteProfileString(c.section, c.key, c.value)) << (c.before ? c.before : "(none)");
    EXPECT_EQ(m.Read("c/WINDOWS/WIN.INI"), c.after) << (c.before ? c.before : "(none)");
  }
}

TEST(Profile, WriteThenReadBack) {
  TestMachine m(kMachine, {"c/WINDOWS"});
  ASSERT_TRUE(m.opened());
  // Taken before the write so that the comparison below covers just the lines added since. The
  // read in between must add no line, or the exact match would fail.
  size_t mark = win16::TranscriptLines().size();
  ASSERT_TRUE(WriteProfileString("Extensions", "HCV", "C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV"));
  EXPECT_EQ(Get("Extensions", "HCV"), "C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV");
  EXPECT_EQ(TranscriptSince(mark),
            "{\"event\":\"ProfileWrite\",\"file\":\"WIN.INI\",\"resolved\":\"C:\\\\WINDOWS\\\\WIN.INI\","
            "\"section\":\"Extensions\",\"key\":\"HCV\",\"value\":\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE ^.HCV\","
            "\"ok\":true}\n");
  // Values keep their blanks on the drive only inside quotes.
  ASSERT_TRUE(WriteProfileString("Extensions", "HCV", "\" C:\\X.EXE\""));
  // Reading strips the quotes but keeps the blank before C:, which would be trimmed from an
  // unquoted value.
  EXPECT_EQ(Get("Extensions", "HCV"), " C:\\X.EXE");
  // A bare file name resolves to the Windows directory, so the read below reaches the same file by
  // its full path. Its result 7 is the length of "private".
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "private", "APP.INI"));
  EXPECT_TRUE(m.Exists("c/WINDOWS/APP.INI"));
  char buf[20];
  EXPECT_EQ(GetPrivateProfileString("s", "K", "", buf, sizeof buf, "C:\\WINDOWS\\APP.INI"), 7);
  EXPECT_STREQ(buf, "private");
}

TEST(Profile, RefusedWrites) {
  TestMachine m("[Drives]\nC = c\nA = a, readonly\n[Locked]\nC:\\WINDOWS\\LOCKED.INI = 1\n", {"c/WINDOWS", "a"});
  ASSERT_TRUE(m.opened()) << m.error();
  m.Write("c/WINDOWS/WIN.INI", "[a]\r\nk=1\r\n");
  m.Write("c/WINDOWS/RO.INI", "[a]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(m.Host("c/WINDOWS/RO.INI").c_str(), 0444), 0);  // the read-only attribute
  // The first seven rows hold text that would not read back as written: a line break splits the
  // line, '=' ends the key early, '[' starts a header, ';' starts a comment, and ']' closes the
  // section name. The other named rows fail on the file: a read-only drive, a locked path, a
  // read-only attribute, a missing folder and a character not allowed in DOS names. The last row
  // lacks a section.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* file;
  } cases[] = {
      {"a", "k", "two\r\nlines", "WIN.INI"}, {"a", "k=x", "v", "WIN.INI"},
      {"a", "[k", "v", "WIN.INI"},           {"a", ";k", "v", "WIN.INI"},
      {"a", "  ", "v", "WIN.INI"},           {"a]b", "k", "v", "WIN.INI"},
      {"a\nb", "k", "v", "WIN.INI"},         {"a", "k", "v", "A:\\X.INI"},
      {"a", "k", "v", "LOCKED.INI"},         {"a", "k", "v", "RO.INI"},
      {"a", "k", "v", "C:\\NODIR\\X.INI"},   {"a", "k", "v", "C:\\BAD|NAME.INI"},
      {nullptr, "k", "v", "WIN.INI"},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, c.file)) << c.key << " " << c.file;
  // A refused write must leave the old bytes in place, not a shortened or half-written file.
  EXPECT_EQ(m.Read("c/WINDOWS/RO.INI"), "[a]\r\nk=1\r\n");
  EXPECT_EQ(m.Read("c/WINDOWS/WIN.INI"), "[a]\r\nk=1\r\n");
  EXPECT_FALSE(m.Exists("a/X.INI"));
  // Refusals are recorded in the transcript too, with ok set to false.
  EXPECT_NE(win16::TranscriptLines().back().find("\"ok\":false"), std::string::npos);
}

// A write replaces the file: a host file hard-linked to WIN.INI from outside
// the drive keeps its bytes, and nothing but the new file is left beside it.
TEST(Profile, AWriteReplacesTheFileAndNeverReachesALinkedOne) {
  TestMachine m(kMachine, {"c/WINDOWS"});
  ASSERT_TRUE(m.opened());
  const std::string before = "[a]\r\nk=1\r\n";
  m.Write("outside.ini", before);
  // Both names now share one inode, so writing in place through WIN.INI would change outside.ini
  // as well.
  ASSERT_EQ(::link(m.Host("outside.ini").c_str(), m.Host("c/WINDOWS/WIN.INI").c_str()), 0);
  ASSERT_EQ(::chmod(m.Host("c/WINDOWS/WIN.INI").c_str(), 0640), 0);
  // Reading first means a copy of the old contents may be held when the write comes; the read
  // after the write must still give 2.
  EXPECT_EQ(Get("a", "k"), "1");
  ASSERT_TRUE(WriteProfileString("a", "k", "2"));
  EXPECT_EQ(m.Read("outside.ini"), before);
  EXPECT_EQ(m.Read("c/WINDOWS/WIN.INI"), "[a]\r\nk=2\r\n");
  EXPECT_EQ(Get("a", "k"), "2");
  struct stat st;
  ASSERT_EQ(::stat(m.Host("c/WINDOWS/WIN.INI").c_str(), &st), 0);
  // A single link shows that WIN.INI is a new inode, no longer shared with the outside name.
  EXPECT_EQ(st.st_nlink, 1u);
  // The new file does not get this mode by itself: it has to be carried over from the file it
  // replaces.
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file's permissions stay
  std::vector<std::string> names;
  // A temporary file left behind by the replacement would appear as a second name here.
  for (const auto& e : std::filesystem::directory_iterator(m.Host("c/WINDOWS"))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"WIN.INI"});
}

// A file the program holds open, denying writes to others, is not written
// behind its back.
TEST(Profile, AFileOpenAndDenyingWritesIsNotWritten) {
  TestMachine m(kMachine, {"c/WINDOWS"});
  ASSERT_TRUE(m.opened());
  m.Write("c/WINDOWS/APP.INI", "[a]\r\nk=1\r\n");
  OFSTRUCT of;
  // The handle stays open across the refused write. Its deny-write sharing is what blocks the
  // write, since the same call succeeds after _lclose.
  HFILE held = OpenFile("C:\\WINDOWS\\APP.INI", &of, OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(held, HFILE_ERROR);
  EXPECT_FALSE(WritePrivateProfileString("a", "k", "2", "APP.INI"));
  EXPECT_EQ(m.Read("c/WINDOWS/APP.INI"), "[a]\r\nk=1\r\n");
  _lclose(held);
  EXPECT_TRUE(WritePrivateProfileString("a", "k", "2", "APP.INI"));
}

TEST(Profile, FullDiskRefusesGrowth) {
  TestMachine m("[Drives]\nC = c\n[DiskFree]\nC = 5\n", {"c/WINDOWS"});
  ASSERT_TRUE(m.opened()) << m.error();
  m.Write("c/WINDOWS/WIN.INI", "[a]\r\nk=1\r\n");
  // Just the growth is charged against the 5 free bytes. Going from 1 character to 7 needs 6 more
  // and is refused; going to 5 characters needs 4 and leaves 1 free.
  EXPECT_FALSE(WriteProfileString("a", "k", "1234567"));
  EXPECT_TRUE(WriteProfileString("a", "k", "12345"));
  EXPECT_EQ(win16::DriveFreeBytes('C'), 1u);
  EXPECT_EQ(m.Read("c/WINDOWS/WIN.INI"), "[a]\r\nk=12345\r\n");
  EXPECT_TRUE(WriteProfileString("a", "k", "1"));  // shrinking gives the space back
  EXPECT_EQ(win16::DriveFreeBytes('C'), 5u);
}

// The result is an unsigned 16-bit number, so 70000 wraps to 4464. Digits are read up to the first
// other character, which makes 12abc give 12 and abc give 0, and a negative number gives 0. The
// default 9 is returned for the absent key, not for a value that fails to parse; a default of -1
// comes back as 0xFFFF.
TEST(Profile, Integers) {
  TestMachine m(kMachine);
  ASSERT_TRUE(m.opened());
  m.Write("c/WINDOWS/WIN.INI", kWinIni);
  struct Case {
    const char* key;
    UINT value;
  } cases[] = {{"n", 42}, {"big", 70000 & 0xFFFF}, {"neg", 0}, {"lead", 12}, {"word", 0}, {"q", 7}, {"none", 9}};
  for (const Case& c : cases) EXPECT_EQ(GetProfileInt("Numbers", c.key, 9), c.value) << c.key;
  EXPECT_EQ(GetProfileInt("Numbers", "none", -1), 0xFFFF);
}

// Damaged or odd WIN.INI files: reading never fails loudly, and a write keeps
// every byte it does not concern.
TEST(Profile, OddFilesReadAndWriteSafely) {
  struct Case {
    const char* what;
    // The strings with embedded NULs are built with an explicit length, because construction from
    // a plain literal would stop at the first NUL.
    std::string bytes;
    // Null marks the 70000-character value, of which Get can return 199 characters because it
    // passes a size of 200.
    const char* value;  // of [a] k
  } cases[] = {
      {"empty", "", "DEF"},
      {"no line end", "[a]\r\nk=v", "v"},
      {"bare CRs", "[a]\rk=v\r", "v"},
      {"NUL in a value", std::string("[a]\r\nk=v\0w\r\n", 11), "v"},
      {"NUL in a name", std::string("[a\0]\r\nk=v\r\n", 10), "DEF"},
      {"unclosed header", "[a\r\nk=v\r\n", "v"},
      {"binary junk", std::string("\xff\xfe[\x01=\x02\r\n\0\0=\r\n", 12), "DEF"},
      {"long line", "[a]\r\nk=" + std::string(70000, 'x') + "\r\n", nullptr},
      {"empty key", "[a]\r\n=v\r\nk=w\r\n", "w"},
  };
  for (const Case& c : cases) {
    TestMachine m(kMachine, {"c/WINDOWS"});
    ASSERT_TRUE(m.opened());
    m.Write("c/WINDOWS/WIN.INI", c.bytes);
    std::string got = Get("a", "k");
    if (c.value)
      EXPECT_EQ(got, c.value) << c.what;
    else
      EXPECT_EQ(got, std::string(199, 'x')) << c.what;
    // Section b is absent from the samples, so the write has to append, and the original bytes
    // must survive as an unchanged prefix of the result.
    EXPECT_TRUE(WriteProfileString("b", "n", "1")) << c.what;
    std::string after = m.Read("c/WINDOWS/WIN.INI");
    EXPECT_EQ(after.substr(0, c.bytes.size()), c.bytes) << c.what;
    EXPECT_EQ(Get("b", "n"), "1") << c.what;
  }
  // WIN.INI a folder, or a Windows directory that does not exist: defaults, and writes fail.
  struct Place {
    const char* ini;
    const char* folder;
  } places[] = {{"[Drives]\nC = c\n", "c/WINDOWS/WIN.INI"},
                {"[Drives]\nC = c\n[Machine]\nWindowsDir = C:\\WIN\n", "c"}};
  for (const Place& p : places) {
    // The listed folders are created on the host. In the first place WIN.INI itself is a folder;
    // in the second the configured C:\WIN is not created.
    TestMachine m(p.ini, {"c", p.folder});
    ASSERT_TRUE(m.opened()) << m.error();
    EXPECT_EQ(Get("a", "k"), "DEF") << p.ini;
    // Filled with '#' so that the check of the first byte proves a terminator was written even
    // though the list is empty.
    char list[8] = "#######";
    EXPECT_EQ(GetProfileString(nullptr, nullptr, "", list, sizeof list), 0);
    EXPECT_EQ(list[0], '\0');
    EXPECT_FALSE(WriteProfileString("a", "k", "v")) << p.ini;
    EXPECT_EQ(GetProfileInt("a", "k", 3), 3u);
  }
  // A host pipe as WIN.INI would block both the read and the write.
  TestMachine m(kMachine, {"c/WINDOWS"});
  // Opening a FIFO normally waits for the other end, so a regression here shows up as a hanging
  // test instead of a failed check.
  ASSERT_EQ(mkfifo(m.Host("c/WINDOWS/WIN.INI").c_str(), 0644), 0);
  EXPECT_EQ(Get("a", "k"), "DEF");
  EXPECT_FALSE(WriteProfileString("a", "k", "v"));
}

// What was read is kept only while the file stays the same: a change made
// behind the program's back, long after the last read, is seen by the next
// call, and a write then keeps it.
TEST(Profile, ChangesOnTheDriveAreSeen) {
  namespace fs = std::filesystem;
  // Long enough for the kept copy's file time to be well in the past.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
  // The two texts have equal length, so a comparison of file sizes cannot reveal the change.
  const std::string before = "[S]\r\nk=old1\r\n", after = "[S]\r\nk=new2\r\n";
  struct Case {
    const char* what;
    std::function<void(const TestMachine&)> change;
    const char* value;  // what [S] k reads after the change
  } cases[] = {
      {"rewritten in place, same size, file time put back",
       [&](const TestMachine& m) {
         struct stat st;
         ASSERT_EQ(::stat(m.Host("c/WINDOWS/WIN.INI").c_str(), &st), 0);
         m.Write("c/WINDOWS/WIN.INI", after);
         // Restoring both times leaves size, modification time and inode as before. The inode's
         // change time cannot be set through utimensat, so it still moves.
         timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, m.Host("c/WINDOWS/WIN.INI").c_str(), times, 0), 0);
       },
       "new2"},
      {"replaced by another file of the same size",
       [&](const TestMachine& m) {
         m.Write("c/WINDOWS/NEW.TMP", after);
         // The rename puts a different inode under the same name.
         fs::rename(m.Host("c/WINDOWS/NEW.TMP"), m.Host("c/WINDOWS/WIN.INI"));
       },
       "new2"},
      {"grown", [&](const TestMachine& m) { m.Write("c/WINDOWS/WIN.INI", before + "k2=x\r\n[S]\r\n"); }, "old1"},
      {"cut", [&](const TestMachine& m) { m.Write("c/WINDOWS/WIN.INI", "[S]\r\n"); }, "DEF"},
      {"removed", [&](const TestMachine& m) { fs::remove(m.Host("c/WINDOWS/WIN.INI")); }, "DEF"},
      {"a folder now",
       [&](const TestMachine& m) {
         fs::remove(m.Host("c/WINDOWS/WIN.INI"));
         fs::create_directory(m.Host("c/WINDOWS/WIN.INI"));
       },
       "DEF"},
  };
  for (const Case& c : cases) {
    TestMachine m(kMachine);
    ASSERT_TRUE(m.opened());
    m.Write("c/WINDOWS/WIN.INI", before);
    settle();
    // Read twice, so that the second call can be answered from the kept copy before the change is
    // made.
    EXPECT_EQ(Get("S", "k"), "old1") << c.what;
    EXPECT_EQ(Get("S", "k"), "old1") << c.what;
    c.change(m);
    EXPECT_EQ(Get("S", "k"), c.value) << c.what;
    // A folder cannot be written as an INI file, so the write half does not apply to this case.
    if (fs::is_directory(m.Host("c/WINDOWS/WIN.INI"))) continue;
    // A removed file is treated as empty text, for which the expected result below has no blank
    // line before [T].
    std::string onDrive = m.Exists("c/WINDOWS/WIN.INI") ? m.Read("c/WINDOWS/WIN.INI") : "";
    // Waits again so that the read below can leave a settled copy, which the write then has to
    // merge with and not lose.
    settle();
    EXPECT_EQ(Get("S", "k"), c.value) << c.what;
    ASSERT_TRUE(WriteProfileString("T", "w", "1")) << c.what;
    EXPECT_EQ(m.Read("c/WINDOWS/WIN.INI"), onDrive + (onDrive.empty() ? "" : "\r\n") + "[T]\r\nw=1\r\n") << c.what;
    // Written behind the program's back right after its own write.
    m.Write("c/WINDOWS/WIN.INI", "[T]\r\nw=2\r\n");
    // In the "removed" case the file just written has the same size as this replacement, w=1
    // against w=2, so size alone cannot tell them apart.
    EXPECT_EQ(GetProfileInt("T", "w", 9), 2u) << c.what;
  }
}
