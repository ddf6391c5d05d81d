// Program Manager's groups: what its commands do to them and how they are kept
// on the machine.
#include <gtest/gtest.h>

#include <fstream>

#include "scenario.h"
#include "win16host/machine.h"
#include "win16host/progman.h"

using win16::progman::Group;
using win16::progman::LoadGroups;
using win16::progman::Manager;

namespace {

// Runs Program Manager commands on a freshly prepared machine directory and checks the groups in
// memory, the files on the host and what a new load makes of those files. SetUp prepares and opens
// the machine, and TearDown closes it. A Manager takes up the groups on the machine when it is
// constructed, changes them in ExecuteString and writes them in Save, while LoadGroups reads the
// files independently of it. Files that a test replaces must therefore be written before its
// Manager is constructed.
class Groups : public testing::Test {
 protected:
  void SetUp() override {
    scenario::Config config;
    // Read here and not later, so a derived fixture has to set it in its constructor, which
    // googletest runs before SetUp.
    config.machineIni = machineIni_;
    // The test's own name goes into the directory name, so no two tests of this file share one.
    dir_ = scenario::Prepare(std::string("groups_") + testing::UnitTest::GetInstance()->current_test_info()->name(),
                             config);
    std::string error;
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without an
    // open machine.
    ASSERT_TRUE(win16::OpenMachine(dir_, &error)) << error;
  }
  void TearDown() override { win16::CloseMachine(); }
  // Reads the file by its host path and returns its raw bytes, so comments, blanks and line ends
  // can be compared exactly.
  std::string Windows(const char* name) { return scenario::ReadHost(dir_ / "C" / "WINDOWS" / name); }
  std::filesystem::path dir_;
  std::string machineIni_;
};

TEST_F(Groups, TheDefaultMachinesGroupsLoadInOrder) {
  auto groups = LoadGroups();
  // Many tests below build on these two groups: the first group they create has index 2 and
  // becomes Group3 in PROGMAN.INI.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "Main");
  EXPECT_EQ(groups[1].name, "Accessories");
  EXPECT_EQ(groups[1].items[0].title, "Notepad");
}

// Files the commands did not change stay as the user left them, comments,
// layout and line ends included.
TEST_F(Groups, SaveLeavesUnchangedFilesAsTheyAre) {
  // Has a comment, blanks round an equals sign and bare LFs, none of which would survive if the
  // file were written anew from the loaded group.
  const std::string mainText =
      "; my own layout\n[Group]\nName = Main\n\n[Item1]\nTitle=File Manager\nCommand=WINFILE.EXE\n";
  { std::ofstream(dir_ / "C" / "WINDOWS" / "MAIN.GRP", std::ios::binary | std::ios::trunc) << mainText; }
  std::string error;
  Manager unchanged;
  // Both commands succeed but change no group, so the save has nothing to write.
  ASSERT_TRUE(unchanged.ExecuteString("[ShowGroup(Main)][ExitProgman(1)]", &error)) << error;
  std::string progmanIni = Windows("PROGMAN.INI");
  ASSERT_TRUE(unchanged.Save(&error)) << error;
  EXPECT_EQ(Windows("MAIN.GRP"), mainText);
  EXPECT_EQ(Windows("PROGMAN.INI"), progmanIni);

  // Now one group is new: PROGMAN.INI has to list it and its own file has to appear, but MAIN.GRP
  // still may not be touched.
  Manager adding;
  ASSERT_TRUE(adding.ExecuteString("[CreateGroup(Halcyras)][AddItem(C:\\V.EXE,V)]", &error)) << error;
  ASSERT_TRUE(adding.Save(&error)) << error;
  EXPECT_EQ(Windows("MAIN.GRP"), mainText);
  EXPECT_NE(Windows("PROGMAN.INI").find("HALCYRAS.GRP"), std::string::npos);
  EXPECT_NE(Windows("HALCYRAS.GRP").find("Command=C:\\V.EXE"), std::string::npos);
}

TEST_F(Groups, CommandsChangeTheGroupsAndSaveKeepsThem) {
  // The second CreateGroup names an existing group and makes it active, so ShowGroup has to bring
  // Halcyras back before the last AddItem. That item's parameters are command, title, icon file,
  // icon index, x, y, directory, an empty hot key and the minimize flag.
  Manager m;
  std::string error;
  ASSERT_TRUE(
      m.ExecuteString("[CreateGroup(Halcyras)][AddItem(C:\\DAZARUZI\\DAZARUZI.EXE,Halcyra Viewer)]"
                      "[AddItem(C:\\DAZARUZI\\README.TXT)][CreateGroup(Main)][ShowGroup(Halcyras,1)]"
                      "[AddItem(\"C:\\A(1)\\X.EXE\",\"x, y\",C:\\ICONS.DLL,3,10,20,C:\\A,,1)]",
                      &error))
      << error;
  ASSERT_TRUE(m.Save(&error)) << error;
  // Loaded from the files and not taken from the Manager, so these checks cover both the save and
  // the load.
  auto groups = LoadGroups();
  ASSERT_EQ(groups.size(), 3u);  // CreateGroup(Main) made Main active, not a second Main
  const Group& g = groups[2];
  EXPECT_EQ(g.name, "Halcyras");
  EXPECT_EQ(g.file, "C:\\WINDOWS\\HALCYRAS.GRP");
  ASSERT_EQ(g.items.size(), 3u);
  EXPECT_EQ(g.items[0].title, "Halcyra Viewer");
  EXPECT_EQ(g.items[1].title, "README");  // the program's name when no title is given
  EXPECT_EQ(g.items[2].command, "C:\\A(1)\\X.EXE");
  EXPECT_EQ(g.items[2].title, "x, y");
  EXPECT_EQ(g.items[2].iconPath, "C:\\ICONS.DLL");
  EXPECT_EQ(g.items[2].iconIndex, 3);
  // The two coordinates, given as separate parameters, are kept as one string.
  EXPECT_EQ(g.items[2].position, "10,20");
  EXPECT_EQ(g.items[2].defaultDir, "C:\\A");
  EXPECT_TRUE(g.items[2].minimize);
  // PROGMAN.INI keeps its other sections and lists the groups in order.
  std::string ini = Windows("PROGMAN.INI");
  EXPECT_NE(ini.find("[Settings]\r\nWindow=60 28 565 388 1\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Group3=C:\\WINDOWS\\HALCYRAS.GRP\r\n"), std::string::npos);
  // Searching backwards from position 0 can only match at the very start, so this tests how the
  // file begins.
  EXPECT_EQ(Windows("HALCYRAS.GRP").rfind("[Group]\r\nName=Halcyras\r\n", 0), 0u);
}

// What a command stores must be what the saved file gives back: blanks inside
// quotes around a value would be lost on the way, so they are never stored.
TEST_F(Groups, SavedGroupsLoadBackAsTheyWere) {
  const char* strings[] = {
      "[CreateGroup(\" Spaced \")][AddItem(\" C:\\V.EXE \",\"  Viewer \",\" C:\\I.DLL\",1,,,\" C:\\ \",\" K \")]",
      "[CreateGroup(a\tb)][AddItem(x.exe,\"  \")]",
      "[CreateGroup(T)][AddItem(x\t.exe)]",  // the default title, from the program's name
      "[CreateGroup(\"\"\"Q\"\"\")][AddItem(\"\"\"C:\\A B\\A.EXE\"\"\",\"'t'\",\"\"\"\"\"\",0,,,'C:\\')]",  // values in
                                                                                                            // quotes
  };
  for (const char* text : strings) {
    // The machine is not reset between the strings: each Manager starts with the groups that the
    // earlier ones saved, and its own new group is the last.
    Manager m;
    std::string error;
    ASSERT_TRUE(m.ExecuteString(text, &error)) << text << ": " << error;
    ASSERT_TRUE(m.Save(&error)) << error;
    auto loaded = LoadGroups();
    ASSERT_EQ(loaded.size(), m.groups().size()) << text;
    // Compares the load with what the Manager held in memory, not with the command's text, since
    // values may be trimmed when they are stored. What counts is that the file changes nothing
    // further.
    const Group &want = m.groups().back(), &got = loaded.back();
    EXPECT_EQ(got.name, want.name) << text;
    ASSERT_EQ(got.items.size(), want.items.size()) << text;
    for (size_t i = 0; i < want.items.size(); i++) {
      EXPECT_EQ(got.items[i].title, want.items[i].title) << text;
      EXPECT_EQ(got.items[i].command, want.items[i].command) << text;
      EXPECT_EQ(got.items[i].iconPath, want.items[i].iconPath) << text;
      EXPECT_EQ(got.items[i].defaultDir, want.items[i].defaultDir) << text;
      EXPECT_EQ(got.items[i].hotKey, want.items[i].hotKey) << text;
    }
  }
  // Pins one trimmed value as a literal, as the comparisons above would also hold if both sides
  // were wrong in the same way. The first string's group follows the two default ones, at index 2.
  EXPECT_EQ(LoadGroups()[2].name, "Spaced");
}

// A PROGMAN.INI with [Groups] twice: the first counts, as in every profile
// file, and the file saved once is saved again unchanged.
TEST_F(Groups, ASavedFileSavesAgainUnchanged) {
  {
    // The second [Groups] lists Accessories, but it does not count, so just Main is loaded.
    std::ofstream(dir_ / "C" / "WINDOWS" / "PROGMAN.INI", std::ios::binary | std::ios::trunc)
        << "[Settings]\r\nWindow=1\r\n\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\MAIN.GRP\r\n\r\n"
           "[Other]\r\nx=1\r\n\r\n[Groups]\r\nGroup2=C:\\WINDOWS\\ACCESSOR.GRP\r\n\r\n";
  }
  std::string error;
  Manager first;
  ASSERT_TRUE(first.ExecuteString("[CreateGroup(New)]", &error)) << error;
  ASSERT_TRUE(first.Save(&error)) << error;
  const std::string saved = Windows("PROGMAN.INI");
  // The new group becomes Group2, right after Main in the first [Groups], and the text from
  // [Other] on follows as before.
  EXPECT_EQ(saved.rfind("[Settings]\r\nWindow=1\r\n\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\MAIN.GRP\r\nGroup2=C:"
                        "\\WINDOWS\\NEW.GRP\r\n\r\n[Other]",
                        0),
            0u)
      << saved;
  // Loads the file just saved and saves it again without a command; a save that added or moved
  // anything would show here.
  Manager second;
  ASSERT_TRUE(second.Save(&error)) << error;
  EXPECT_EQ(Windows("PROGMAN.INI"), saved);
}

// A new group never takes the file of another: the save would overwrite it.
TEST_F(Groups, ANewGroupTakesNoOtherGroupsFile) {
  Manager m;
  std::string error;
  // The path is given in lower case and the message has it in upper case: file names are compared
  // without regard to case.
  EXPECT_FALSE(m.ExecuteString("[CreateGroup(Other,c:\\windows\\main.grp)]", &error));
  EXPECT_NE(error.find("C:\\WINDOWS\\MAIN.GRP is the file of the group Main"), std::string::npos) << error;
  // The second command finds the group New despite its case and only makes it active, so the count
  // below is three and not four.
  ASSERT_TRUE(m.ExecuteString("[CreateGroup(New,C:\\NEW.GRP)][CreateGroup(new)]", &error)) << error;
  EXPECT_EQ(m.groups().size(), 3u);
  // A refused command leaves the Manager usable: the save that follows still writes New.
  EXPECT_FALSE(m.ExecuteString("[CreateGroup(Newer,C:\\NEW.GRP)]", &error));
  ASSERT_TRUE(m.Save(&error)) << error;
  auto groups = LoadGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "Main");
  EXPECT_EQ(groups[2].name, "New");

  // A PROGMAN.INI that lists one file twice has one group in it.
  {
    std::ofstream(dir_ / "C" / "WINDOWS" / "PROGMAN.INI", std::ios::binary | std::ios::trunc)
        << "[Groups]\r\nGroup1=C:\\WINDOWS\\MAIN.GRP\r\nGroup2=c:\\windows\\main.grp\r\n";
  }
  // Group1 and Group2 differ only in case and name the same file. Two groups on one file could
  // overwrite each other's items, so the second entry is left out.
  Manager twice;
  ASSERT_EQ(twice.groups().size(), 1u);
  ASSERT_TRUE(twice.ExecuteString("[ShowGroup(Main)][AddItem(C:\\X.EXE)]", &error)) << error;
  ASSERT_TRUE(twice.Save(&error)) << error;
  ASSERT_EQ(LoadGroups().size(), 1u);
  // The added item must be in the file, which shows that the single group is still saved normally.
  EXPECT_EQ(LoadGroups()[0].items.back().command, "C:\\X.EXE");
}

TEST_F(Groups, FailingCommandsStopTheString) {
  struct Row {
    const char* text;
    // A string is parsed as a whole before its first command runs, but commands already carried
    // out are not undone. So "[CreateGroup(A)" leaves the two default groups, while an unknown
    // command after a complete CreateGroup(A) leaves three.
    size_t carriedOut;  // groups after it
  } rows[] = {
      {"[AddItem(X.EXE)]", 2},                                 // no active group
      {"[CreateGroup(A)][Frobnicate(1)][CreateGroup(B)]", 3},  // unknown command; A stays
      {"[ShowGroup(Nowhere,1)]", 2},
      {"[DeleteGroup(Nowhere)]", 2},
      {"[CreateGroup()]", 2},
      {"[CreateGroup(A)][AddItem(X.EXE,x,,notanumber)]", 3},
      {"[CreateGroup(A)", 2},  // a string that does not parse carries out nothing
      {"[ExitProgman(1,2)]", 2},
      {"[CreateGroup(A,C:\\WINDOWS\\WIN.INI)]", 2},  // a group file must be one
      {"[CreateGroup(A,Q:\\A.GRP)]", 2},
  };
  for (const Row& row : rows) {
    // Nothing here is saved, so each row starts from the two default groups again.
    Manager m;
    std::string error;
    EXPECT_FALSE(m.ExecuteString(row.text, &error)) << row.text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(m.groups().size(), row.carriedOut) << row.text;
  }
}

TEST_F(Groups, DeleteGroupRemovesItsFile) {
  Manager m;
  std::string error;
  ASSERT_TRUE(m.ExecuteString("[CreateGroup(Halcyras)][AddItem(V.EXE)]", &error));
  ASSERT_TRUE(m.Save(&error));
  // Makes sure the file was there, since its absence at the end would otherwise prove nothing.
  ASSERT_TRUE(std::filesystem::exists(dir_ / "C" / "WINDOWS" / "HALCYRAS.GRP"));
  // Finds the group despite the different case. The file is looked for again only after the
  // following Save.
  ASSERT_TRUE(m.ExecuteString("[DeleteGroup(halcyras)]", &error)) << error;
  ASSERT_TRUE(m.Save(&error));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "C" / "WINDOWS" / "HALCYRAS.GRP"));
  EXPECT_EQ(LoadGroups().size(), 2u);
}

TEST_F(Groups, GroupFileNamesAreUnique) {
  Manager m;
  std::string error;
  // Characters that do not fit a file name are dropped. "Main Two" and "Main-Two!" both come down
  // to MAINTWO, so the second gets a 1 appended, and "***" leaves nothing and falls back to GROUP.
  ASSERT_TRUE(m.ExecuteString("[CreateGroup(Main Two)][CreateGroup(Main-Two!)][CreateGroup(***)]", &error)) << error;
  ASSERT_TRUE(m.ExecuteString("[CreateGroup(Named,c:\\windows\\mine.grp)]", &error)) << error;
  // The two default groups and the four created here, in the order of their creation.
  ASSERT_EQ(m.groups().size(), 6u);
  EXPECT_EQ(m.groups()[5].file, "C:\\WINDOWS\\MINE.GRP");
  EXPECT_EQ(m.groups()[2].file, "C:\\WINDOWS\\MAINTWO.GRP");
  EXPECT_EQ(m.groups()[3].file, "C:\\WINDOWS\\MAINTWO1.GRP");
  EXPECT_EQ(m.groups()[4].file, "C:\\WINDOWS\\GROUP.GRP");
}

// Group files and PROGMAN.INI are replaced, never written through: a host file
// hard-linked to one of them from outside the drive keeps its bytes.
TEST_F(Groups, SaveNeverReachesAFileLinkedFromOutside) {
  const std::filesystem::path windows = dir_ / "C" / "WINDOWS";
  // Moves the file's content outside the drive and links it back in, so that both names share one
  // file on the host. Writing into the inner name would change the outer one as well; putting a
  // new file in its place does not.
  for (const char* name : {"MAIN.GRP", "PROGMAN.INI"}) {
    const std::filesystem::path outside = dir_ / (std::string("outside-") + name);
    std::filesystem::copy_file(windows / name, outside);
    std::filesystem::remove(windows / name);
    std::filesystem::create_hard_link(outside, windows / name);
  }
  const std::string mainBefore = scenario::ReadHost(dir_ / "outside-MAIN.GRP");
  const std::string iniBefore = scenario::ReadHost(dir_ / "outside-PROGMAN.INI");
  Manager m;
  std::string error;
  // Changes Main and adds a group, so that both linked files have to be saved.
  ASSERT_TRUE(m.ExecuteString("[ShowGroup(Main)][AddItem(C:\\V.EXE,V)][CreateGroup(Halcyras)]", &error)) << error;
  ASSERT_TRUE(m.Save(&error)) << error;
  EXPECT_EQ(scenario::ReadHost(dir_ / "outside-MAIN.GRP"), mainBefore);
  EXPECT_EQ(scenario::ReadHost(dir_ / "outside-PROGMAN.INI"), iniBefore);
  // The inner files do have the new content, so the outer ones did not stay the same merely
  // because nothing was written.
  EXPECT_NE(Windows("MAIN.GRP").find("Command=C:\\V.EXE\r\n"), std::string::npos);
  EXPECT_NE(Windows("PROGMAN.INI").find("Group3=C:\\WINDOWS\\HALCYRAS.GRP\r\n"), std::string::npos);
}

// PROGMAN.INI is read as profile files are (lone CRs end lines too), and a
// save rewrites only the entries of its [Groups], where they are.
TEST_F(Groups, SaveRewritesOnlyTheGroupsEntries) {
  // The form in which a save writes the entries, whatever case or blanks they had before.
  const std::string main = "Group1=C:\\WINDOWS\\MAIN.GRP", added = "Group2=C:\\WINDOWS\\HALCYRAS.GRP";
  struct Row {
    const char* what;
    std::string before, after;
    // The number of groups loaded from the text in before; the new group is numbered after them.
    // Without a [Groups] section it is 0, so the new one becomes Group1 in a section added at the
    // end.
    size_t loaded;
  } rows[] = {
      {"lone CRs", "[Settings]\rWindow=1 2 3 4 1\r\r[groups]\r" + main + "\r",
       "[Settings]\rWindow=1 2 3 4 1\r\r[groups]\r" + main + "\r\n" + added + "\r\n", 1},
      {"a section after it", "[Groups]\r\n; mine\r\ngroup1 = C:\\WINDOWS\\MAIN.GRP\r\n\r\n[Settings]\r\nA=1\r\n",
       "[Groups]\r\n" + main + "\r\n" + added + "\r\n\r\n[Settings]\r\nA=1\r\n", 1},
      {"no [Groups]", "[Settings]\nA=1\n", "[Settings]\nA=1\n\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\HALCYRAS.GRP\r\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(dir_ / "C" / "WINDOWS" / "PROGMAN.INI", std::ios::binary | std::ios::trunc) << row.before;
    ASSERT_EQ(LoadGroups().size(), row.loaded);
    Manager m;
    std::string error;
    ASSERT_TRUE(m.ExecuteString("[CreateGroup(Halcyras)]", &error)) << error;
    ASSERT_TRUE(m.Save(&error)) << error;
    // Compares the whole file: existing lines keep their own line ends, be they CR, LF or CRLF,
    // and the rewritten entries end in CRLF.
    EXPECT_EQ(Windows("PROGMAN.INI"), row.after);
    EXPECT_EQ(LoadGroups().size(), row.loaded + 1);
  }
}

class LockedGroups : public Groups {
 protected:
  // Locks a file that does not exist yet, so it is its creation that has to be refused.
  LockedGroups() { machineIni_ = "[Locked]\r\nC:\\WINDOWS\\HALCYRAS.GRP=1\r\n"; }
};

// A [Locked] file is refused to Program Manager as to every other writer.
TEST_F(LockedGroups, SaveRefusesALockedGroupFile) {
  // Taken before the failing save, to show afterwards that PROGMAN.INI does not list a group whose
  // file could not be written.
  const std::string iniBefore = Windows("PROGMAN.INI");
  Manager m;
  std::string error;
  // The lock does not matter yet: commands change the groups in memory, and only the save meets
  // the locked file.
  ASSERT_TRUE(m.ExecuteString("[CreateGroup(Halcyras)][AddItem(C:\\V.EXE,V)]", &error)) << error;
  EXPECT_FALSE(m.Save(&error));
  EXPECT_NE(error.find("HALCYRAS.GRP is locked"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "C" / "WINDOWS" / "HALCYRAS.GRP"));
  EXPECT_EQ(Windows("PROGMAN.INI"), iniBefore);
}

class ReadOnlyGroups : public Groups {
 protected:
  // Sets the free space that the machine reports for drive C, too little for the save below.
  ReadOnlyGroups() { machineIni_ = "[DiskFree]\r\nC=100,1,512\r\n"; }
};

TEST_F(ReadOnlyGroups, SaveFailsWhenTheDiskIsFull) {
  Manager m;
  std::string error;
  // Succeeds in spite of the full disk, because nothing is written before Save.
  ASSERT_TRUE(m.ExecuteString("[CreateGroup(Halcyras)][AddItem(C:\\DAZARUZI\\DAZARUZI.EXE,Halcyra Viewer)]", &error));
  EXPECT_FALSE(m.Save(&error));
  EXPECT_NE(error.find("no room"), std::string::npos) << error;
  // The failed save leaves the machine with its two default groups, without a trace of the new one
  // in the list.
  EXPECT_EQ(LoadGroups().size(), 2u);
}

}  // namespace
