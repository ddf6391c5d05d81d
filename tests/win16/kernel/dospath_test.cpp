/*
 * Checks how DOS paths become canonical DOS names and host paths, and how host paths turn back
 * into DOS names. The tests set up a TestMachine whose drives are host folders, call
 * win16::ResolveDosPath and compare the dos, drive and host fields of the ResolvedPath. The link
 * tests plant symbolic links below the drive folder and require those that lead out of it to be
 * refused, by the resolver and by the file calls alike. Current directories belong to the open
 * machine, so the _chdir calls must come before relative paths are resolved.
 */
#include <gtest/gtest.h>

#include "test_machine.h"
#include "win16/dos.h"
#include "win16/kernel.h"
#include "win16host/machine.h"

namespace {
const char* kTwoDrives = "[Drives]\nC = c\nD = d\n";
}

TEST(DosPath, ResolvesAsDos) {
  TestMachine m(kTwoDrives, {"c/WORK/SUB", "d/DATA"});
  ASSERT_TRUE(m.opened()) << m.error();
  // Each drive keeps its own current directory, and _chdir does not switch drives: after both
  // calls file.txt still resolves below C:\WORK\SUB, while D:rel.txt resolves below D:\DATA.
  ASSERT_EQ(_chdir("C:\\WORK\\SUB"), 0);
  ASSERT_EQ(_chdir("D:\\DATA"), 0);
  // Accepted rows show the canonical form: upper case, names cut to eight characters and
  // extensions to three, and ".." stopping at the root, so C:\A\..\..\..\B\.\C gives C:\B\C.
  // Device names are refused even with an extension, as in NUL.TXT.
  struct Case {
    const char* path;
    const char* dos;  // null: refused
  } cases[] = {
      {"C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT"},
      {"c:/work/x.txt", "C:\\WORK\\X.TXT"},
      {"C:\\..\\..\\X", "C:\\X"},
      {"C:\\A\\..\\..\\..\\B\\.\\C", "C:\\B\\C"},
      {"C:\\LONGFILENAME.TEXT", "C:\\LONGFILE.TEX"},
      {"C:\\NAME.", "C:\\NAME"},
      {"C:\\DIR\\\\FILE", "C:\\DIR\\FILE"},
      {"file.txt", "C:\\WORK\\SUB\\FILE.TXT"},
      {"..\\up.txt", "C:\\WORK\\UP.TXT"},
      {"\\root.txt", "C:\\ROOT.TXT"},
      {"D:rel.txt", "D:\\DATA\\REL.TXT"},
      {"d:", "D:\\DATA"},
      {"C:\\", "C:\\"},
      {"C:\\caf\xe9.txt", "C:\\CAF\xe9.TXT"},
      {"", nullptr},
      {"E:\\X", nullptr},
      {"1:\\X", nullptr},
      {"C:\\A B", nullptr},
      {"C:\\A*B", nullptr},
      {"C:\\WHAT?", nullptr},
      {"C:\\A.B.C", nullptr},
      {"C:\\.TXT", nullptr},
      {"C:\\...", nullptr},
      {"C:\\A|B\\C", nullptr},
      {"C:\\A<B", nullptr},
      {"C:\\A\"B", nullptr},
      {"C:\\CON", nullptr},
      {"C:\\DIR\\NUL.TXT", nullptr},
      {"C:\\A:B", nullptr},
      {"C:\\TAB\tX", nullptr},
  };
  for (const Case& c : cases) {
    win16::ResolvedPath r;
    bool ok = win16::ResolveDosPath(c.path, &r);
    if (!c.dos) {
      EXPECT_FALSE(ok) << c.path << " -> " << r.dos;
      continue;
    }
    ASSERT_TRUE(ok) << c.path;
    EXPECT_EQ(r.dos, c.dos) << c.path;
    EXPECT_EQ(r.drive, c.dos[0]);
    // Whatever the path, the host file is inside the drive's folder.
    std::string root = std::filesystem::canonical(m.Host(c.dos[0] == 'C' ? "c" : "d")).string();
    // With position 0, rfind can match just at the start, so a result of 0 means that the host
    // path begins with the drive folder.
    EXPECT_EQ(r.host.string().rfind(root, 0), 0u) << c.path << " -> " << r.host;
  }
  // Cut at the length a DOS path may have.
  std::string deep = "C:";
  // Gives 2 + 20 * 8 = 162 characters. The components are legal names, so the length alone causes
  // the refusal.
  for (int i = 0; i < 20; i++) deep += "\\DIRNAME";
  EXPECT_FALSE(win16::ResolveDosPath(deep, nullptr));
}

TEST(DosPath, FindsHostNamesInAnyCase) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  m.Write("c/windows/win.ini", "x");
  m.Write("c/Mixed/Long File Name.txt", "y");
  win16::ResolvedPath r;
  ASSERT_TRUE(win16::ResolveDosPath("C:\\WINDOWS\\WIN.INI", &r));
  EXPECT_EQ(r.host.filename(), "win.ini");
  EXPECT_EQ(r.host.parent_path().filename(), "windows");
  // A new name is created upper case.
  ASSERT_TRUE(win16::ResolveDosPath("C:\\Windows\\new.ini", &r));
  // The folder exists as "windows" and keeps its host spelling; the upper-case rule applies to the
  // part that is not there yet.
  EXPECT_EQ(r.host.filename(), "NEW.INI");
  std::string dos;
  ASSERT_TRUE(win16::HostToDosPath(m.Host("c/windows/win.ini"), &dos));
  EXPECT_EQ(dos, "C:\\WINDOWS\\WIN.INI");
  // Blanks and more than eight characters have no DOS spelling, so the reverse lookup fails
  // instead of cutting the name.
  EXPECT_FALSE(win16::HostToDosPath(m.Host("c/Mixed/Long File Name.txt"), &dos));
  EXPECT_FALSE(win16::HostToDosPath(m.dir() / "machine.ini", &dos));
}

TEST(DosPath, SymbolicLinksStayInsideTheDrive) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  m.Write("outside/secret.txt", "host file");
  m.Write("c/inside/ok.txt", "drive file");
  std::filesystem::create_directory_symlink(m.Host("outside"), m.Host("c/OUT"));
  std::filesystem::create_symlink(m.Host("outside/secret.txt"), m.Host("c/SECRET.TXT"));
  std::filesystem::create_directory_symlink(m.Host("c/inside"), m.Host("c/IN"));
  win16::ResolvedPath r;
  EXPECT_FALSE(win16::ResolveDosPath("C:\\OUT\\SECRET.TXT", &r));
  // NEW.TXT does not exist, so the folder link itself must be judged; otherwise a create would
  // land outside the drive.
  EXPECT_FALSE(win16::ResolveDosPath("C:\\OUT\\NEW.TXT", &r));
  EXPECT_FALSE(win16::ResolveDosPath("C:\\SECRET.TXT", &r));
  ASSERT_TRUE(win16::ResolveDosPath("C:\\IN\\OK.TXT", &r));
  // The DOS name keeps the link's own name, IN, and not that of its target.
  EXPECT_EQ(r.dos, "C:\\IN\\OK.TXT");
  // Nothing reaches the outside file through the file services either.
  EXPECT_EQ(_unlink("C:\\SECRET.TXT"), -1);
  EXPECT_EQ(_fsopen("C:\\OUT\\SECRET.TXT", "rb", _SH_DENYNO), nullptr);
  EXPECT_EQ(_mkdir("C:\\OUT\\NEWDIR"), -1);
  EXPECT_TRUE(m.Exists("outside/secret.txt"));
  EXPECT_FALSE(m.Exists("outside/NEWDIR"));
  // A dangling link would let a new file be created at its target.
  std::filesystem::create_symlink(m.Host("outside/new.txt"), m.Host("c/DANGLE.TXT"));
  std::filesystem::create_directory_symlink(m.Host("outside/gone"), m.Host("c/GONE"));
  // This link names itself, so following it never reaches a file.
  std::filesystem::create_symlink("LOOP", m.Host("c/LOOP"));
  for (const char* path : {"C:\\DANGLE.TXT", "C:\\GONE\\NEW.TXT", "C:\\GONE", "C:\\LOOP", "C:\\LOOP\\X"}) {
    EXPECT_FALSE(win16::ResolveDosPath(path, &r)) << path << " -> " << r.host;
    // The creating calls are made for their side effects; the Exists checks after the loop decide.
    // Handles are closed in case a call succeeds.
    if (FILE* f = _fsopen(path, "wb", _SH_DENYNO)) std::fclose(f);
    HFILE h = _lcreat(path, 0);
    if (h != HFILE_ERROR) _lclose(h);
    _mkdir(path);
  }
  EXPECT_FALSE(m.Exists("outside/new.txt"));
  EXPECT_FALSE(m.Exists("outside/gone"));
  find_t f;
  EXPECT_NE(_dos_findfirst("C:\\SECRET.TXT", 0, &f), 0);
  std::string listed;
  for (uint16_t rc = _dos_findfirst("C:\\*.*", _A_SUBDIR, &f); rc == 0; rc = _dos_findnext(&f))
    listed += std::string(f.name) + " ";
  EXPECT_EQ(listed, "IN INSIDE ") << "links that lead nowhere are not listed";
}

// Links met in another case, below plain folders, or put in a folder's place
// between two lookups are judged like the others.
TEST(DosPath, LinksAnywhereOnThePathAreJudged) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  namespace fs = std::filesystem;
  m.Write("outside/secret.txt", "host file");
  m.Write("c/inside/ok.txt", "drive file");
  m.Write("c/sub/file.txt", "plain");
  m.Write("c/swap/ok.txt", "plain");
  fs::create_directories(m.Host("c/lower"));
  fs::create_directory_symlink(m.Host("outside"), m.Host("c/lower/out"));
  fs::create_symlink(m.Host("outside/secret.txt"), m.Host("c/sub/Secret.txt"));
  // A relative target is read from the link's own folder, c/sub, so this one leads to c/inside and
  // stays on the drive.
  fs::create_directory_symlink("../inside", m.Host("c/sub/in"));
  const std::string inside = fs::canonical(m.Host("c")).string();
  // Expected host paths have their links followed. FILE.TXT\X resolves although FILE.TXT is a
  // plain file: resolving maps names, and refusing such a parent is left to the open.
  struct Case {
    const char* path;
    const char* host;  // below the drive's folder; null: refused
  } cases[] = {
      {"C:\\LOWER\\OUT\\SECRET.TXT", nullptr},
      {"C:\\LOWER\\OUT\\NEW.TXT", nullptr},
      {"C:\\LOWER\\OUT", nullptr},
      {"C:\\SUB\\SECRET.TXT", nullptr},
      {"C:\\SUB\\IN\\OK.TXT", "/inside/ok.txt"},
      {"C:\\SUB\\IN\\NEW\\X.TXT", "/inside/NEW/X.TXT"},
      {"C:\\SUB\\FILE.TXT\\X", "/sub/file.txt/X"},
      {"C:\\SWAP\\OK.TXT", "/swap/ok.txt"},
  };
  for (const Case& c : cases) {
    win16::ResolvedPath r;
    bool ok = win16::ResolveDosPath(c.path, &r);
    if (!c.host) {
      EXPECT_FALSE(ok) << c.path << " -> " << r.host;
      continue;
    }
    ASSERT_TRUE(ok) << c.path;
    EXPECT_EQ(r.host.string(), inside + c.host) << c.path;
  }
  // C:\SWAP\OK.TXT was accepted in the loop above, so an answer remembered from then would now
  // lead outside.
  fs::remove_all(m.Host("c/swap"));
  fs::create_directory_symlink(m.Host("outside"), m.Host("c/swap"));
  m.Write("outside/ok.txt", "host file");
  win16::ResolvedPath r;
  EXPECT_FALSE(win16::ResolveDosPath("C:\\SWAP\\OK.TXT", &r)) << r.host;
}
