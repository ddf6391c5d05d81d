// hcinstall as a user runs it: options, exit codes, and a machine left as it
// was whenever the run cannot go ahead.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "scenario.h"
#include "session.h"

namespace fs = std::filesystem;

namespace {

// What one run of the tool left behind, as Tool() gathers it. An exitCode of -1 stands for a shell
// that did not end by itself, so it can never match an expected code.
struct Outcome {
  int exitCode;
  std::string out, err;
};

// Wraps a string in single quotes so that the shell passes it on unchanged, blanks, semicolons and
// backslashes included. A single quote cannot stand inside such quotes, so each one closes the
// quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the tool in `cwd` after the shell commands `prefix`; its standard
// output goes to `stdoutTo` when given.
Outcome Tool(const std::vector<std::string>& args, const fs::path& cwd, const std::string& prefix = "",
             const std::string& stdoutTo = "") {
  fs::path out = cwd / "tool.out", err = cwd / "tool.err";
  // The prefix goes in unquoted, since it is shell code and must end with its own separator. It
  // runs in the shell that std::system starts, so a limit set there reaches the tool but not the
  // test process.
  std::string cmd = "cd " + Quote(cwd.string()) + " && " + prefix + Quote(HC_INSTALL_TOOL);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // The redirections belong to the tool's command alone. A relative stdoutTo is opened after the
  // cd, and so lies in cwd.
  cmd += " >" + Quote(stdoutTo.empty() ? out.string() : stdoutTo) + " 2>" + Quote(err.string());
  int status = std::system(cmd.c_str());
  Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, scenario::ReadHost(out), scenario::ReadHost(err)};
  // Both captures are deleted before returning, because callers compare the whole of cwd with what
  // they expect and would otherwise find these two files in it. With stdoutTo given there is no
  // tool.out, which fs::remove accepts.
  fs::remove(out);
  fs::remove(err);
  return o;
}

// Gives a test an empty folder of its own under the build tree. What an earlier run left there is
// deleted first, so a test may rely on no machine being present; calling it again with the same
// name starts over.
fs::path Fresh(const std::string& name) {
  fs::path dir = fs::path(HC_BINARY_DIR) / "tests" / "install" / "tool" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Rewrites the mode in a machine's machine.ini. It works only while the file still holds the text
// Mode=answer, whose 11 characters are replaced; without it find gives npos and replace throws. So
// call it once, on a newly made machine.
void SetMode(const fs::path& machine, const std::string& mode) {
  std::string ini = scenario::ReadHost(machine / "machine.ini");
  ini.replace(ini.find("Mode=answer"), 11, "Mode=" + mode);
  std::ofstream(machine / "machine.ini", std::ios::binary | std::ios::trunc) << ini;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  // Folders are entered too, with a marker in place of bytes, so that a comparison of two maps
  // also notices an empty folder that was added or removed. A missing folder gives the same empty
  // map as an empty one.
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? scenario::ReadHost(e.path()) : "<dir>";
  return files;
}

TEST(Tool, TranscriptLinesReadBack) {
  auto e = hcinstall::ParseEvent(
      R"({"event":"MessageBox","caption":"Halcyra","text":"a\nb \"q\" C:\\X \u20ac\u00e9","style":8240,"ok":true})");
  EXPECT_EQ(e["event"], "MessageBox");
  EXPECT_EQ(e["text"], "a\nb \"q\" C:\\X \x80\xE9");
  EXPECT_EQ(e["style"], "8240");
  EXPECT_EQ(e["ok"], "true");
}

TEST(Tool, HelpAndVersion) {
  fs::path cwd = Fresh("help");
  Outcome help = Tool({"--help"}, cwd);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--machine DIR"), std::string::npos);
  EXPECT_NE(help.out.find("4 the summary, the transcript or a screenshot"), std::string::npos);
  Outcome version = Tool({"--version"}, cwd);
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the word; other tests here use the same form.
  EXPECT_EQ(version.out.rfind("hcinstall ", 0), 0u);
  // Neither option may go on to make the default machine, which is the folder "machine" in the
  // working directory.
  EXPECT_FALSE(fs::exists(cwd / "machine"));
}

TEST(Tool, MisusedCommandLinesChangeNothing) {
  fs::path cwd = Fresh("misuse");
  // Some rows begin with something valid and go wrong later, to show that nothing is done before
  // the whole command line is accepted: "m" must not appear ahead of --bogus, nor t.jsonl when the
  // screenshots folder fails. Paths below /dev/null cannot be created by any user, since it is not
  // a directory.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--frobnicate"},
                                             {"--machine"},
                                             {"--no-run", "extra"},
                                             {"--program"},
                                             {"--input"},
                                             {"--machine", "m", "--bogus"},
                                             {"--transcript", "/dev/null/t.jsonl"},
                                             {"--screenshots", "/dev/null/shots"},
                                             {"--transcript", "t.jsonl", "--screenshots", "/dev/null/shots"}}) {
    Outcome o = Tool(args, cwd);
    EXPECT_EQ(o.exitCode, 2) << args[0];
    EXPECT_EQ(o.err.rfind("hcinstall: ", 0), 0u) << o.err;
    EXPECT_TRUE(Contents(cwd).empty()) << args[0];
  }
  // An operand is not taken for an option, nor the other way round.
  EXPECT_NE(Tool({"--no-run", "extra"}, cwd).err.find("unexpected operand extra"), std::string::npos);
  EXPECT_NE(Tool({"--frobnicate"}, cwd).err.find("unknown option --frobnicate"), std::string::npos);
  EXPECT_NE(
      Tool({"--transcript", "/dev/null/t.jsonl"}, cwd).err.find("cannot create /dev/null/t.jsonl: not a directory"),
      std::string::npos);
  EXPECT_NE(Tool({"--screenshots", "/dev/null/shots"}, cwd).err.find("cannot create the folder: not a directory"),
            std::string::npos);
  // Outputs into the machine itself, which the run would then sum up or spoil.
  ASSERT_EQ(Tool({"--no-run"}, cwd).exitCode, 0);
  // This snapshot includes the machine just made, so the loop below notices a changed WIN.INI or
  // machine.ini as well as a new file or folder.
  auto before = Contents(cwd);
  // The rows cover a new file, existing files, a folder, and a path that goes through ".." into a
  // folder that does not exist, which must not be created either.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--transcript", "machine/C/T.JSN"},
                                             {"--transcript", "machine/C/WINDOWS/WIN.INI"},
                                             {"--transcript", "machine/machine.ini"},
                                             {"--screenshots", "machine/C/SHOTS"},
                                             {"--transcript", "machine/C/../C/new folder/t.jsonl"}}) {
    Outcome o = Tool(args, cwd);
    EXPECT_EQ(o.exitCode, 2) << args[1];
    // The message has to name the path as the user typed it, ".." included.
    EXPECT_NE(o.err.find(args[1] + " is "), std::string::npos) << o.err;
    EXPECT_TRUE(Contents(cwd) == before) << args[1];
  }
  fs::remove_all(cwd / "machine");
  // A script that does not parse is a misuse too, and makes no machine.
  Outcome o = Tool({"--machine", "m", "--input", "ok; dance"}, cwd);
  // The first command of the script, ok, is a valid one, so the refusal shows that the script is
  // read to its end before the machine is made.
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_FALSE(fs::exists(cwd / "m"));
}

// A machine that cannot be made: exit 1, the file and the system's reason, no folder left.
TEST(Tool, MachineThatCannotBeCreated) {
  // The same kind of impossible path gives exit 1 here and exit 2 for --transcript or
  // --screenshots: failing to make the machine is a failed run, not a misuse.
  fs::path cwd = Fresh("nocreate");
  Outcome o = Tool({"--machine", "/dev/null/m"}, cwd);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("cannot create the machine /dev/null/m: cannot create the folder /dev/null/m/C/WINDOWS/SYSTEM: "
                       "not a directory"),
            std::string::npos)
      << o.err;
  // A file size limit of 1,024 bytes plays the full disk.
  o = Tool({"--machine", "m"}, cwd, "trap '' XFSZ; ulimit -f 2; ");
  // ulimit -f counts blocks of 512 bytes, so 2 gives the 1,024. The empty trap makes the tool
  // ignore SIGXFSZ; otherwise the signal would kill it at the limit, and no write would return the
  // error whose text is checked next.
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("cannot create the machine m: cannot write m/C/WINDOWS/WIN.INI: file too large"),
            std::string::npos)
      << o.err;
  // The failed write was inside m/C/WINDOWS, so those folders had already been made and the tool
  // must have removed them again.
  EXPECT_FALSE(fs::exists(cwd / "m"));
}

TEST(Tool, NoRunCreatesTheDefaultMachineOrChecksOne) {
  fs::path cwd = Fresh("norun");
  Outcome created = Tool({"--no-run"}, cwd);
  EXPECT_EQ(created.exitCode, 0) << created.err;
  fs::path winIni = cwd / "machine" / "C" / "WINDOWS" / "WIN.INI";
  std::string ini = scenario::ReadHost(winIni);
  EXPECT_NE(ini.find("[windows]\r\n"), std::string::npos);
  EXPECT_NE(ini.find("[Extensions]\r\n"), std::string::npos);
  // Compares the first line feed with the one that ends the first CR LF pair. If the first pair is
  // at 9, the first line feed must be at 10; a bare one earlier in the file would give a smaller
  // position.
  EXPECT_EQ(ini.find('\n'), ini.find("\r\n") + 1);  // CR LF line ends
  std::string installer = scenario::ReadHost(cwd / "machine" / "C" / "DOWNLOAD" / "INSTALL.EXE");
  // The installer on the machine is the built image with further bytes after it: the first 99840
  // must equal the image, and the size must exceed that.
  EXPECT_GT(installer.size(), 99840u);
  EXPECT_EQ(installer.substr(0, 99840), scenario::BuiltImage());

  auto before = Contents(cwd / "machine");
  // On a folder that already holds a machine, the same option only checks it, so every byte must
  // stay.
  Outcome checked = Tool({"--no-run"}, cwd);
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_TRUE(Contents(cwd / "machine") == before);
}

// Machines or images that cannot run: exit 1, a reason, nothing changed.
TEST(Tool, UnusableMachinesAndImages) {
  // One way to make a run impossible: spoil damages a good machine, args are added to the command
  // line, and reason is text the error output must contain. Rows that leave the machine alone use
  // args to name an unsuitable program instead.
  struct Row {
    const char* name;
    std::function<void(const fs::path& machine)> spoil;
    std::vector<std::string> args;
    const char* reason = "";
  } rows[] = {
      {"no_machine_ini",
       [](const fs::path& m) { fs::remove(m / "machine.ini"); },
       {},
       "machine.ini: no such file or directory"},
      {"machine_ini_a_folder",
       [](const fs::path& m) {
         fs::remove(m / "machine.ini");
         // A folder takes the file's name, so the path exists but cannot be read as a file. This
         // must give another reason than a missing machine.ini.
         fs::create_directory(m / "machine.ini");
       },
       {},
       "machine.ini: not a file"},
      {"image_absent",
       [](const fs::path& m) { fs::remove(m / "C" / "DOWNLOAD" / "INSTALL.EXE"); },
       {},
       "the program C:\\DOWNLOAD\\INSTALL.EXE does not exist"},
      {"program_is_a_directory",
       [](const fs::path&) {},
       {"--program", "C:\\WINDOWS"},
       "the program C:\\WINDOWS is a directory"},
      {"image_empty",
       [](const fs::path& m) { std::ofstream(m / "C" / "DOWNLOAD" / "INSTALL.EXE", std::ios::trunc); },
       {}},
      {"not_an_ne_file",
       [](const fs::path& m) {
         // The text starts with the MZ signature of a DOS executable, so looking at the first two
         // bytes is not enough to refuse it.
         std::ofstream(m / "C" / "DOWNLOAD" / "INSTALL.EXE", std::ios::trunc) << "MZ plain text";
       },
       {}},
      {"damaged_image",
       [](const fs::path& m) {
         // Keeps the first 1200 of the image's 99840 bytes: the beginning is genuine, the rest is
         // cut off.
         std::string image = scenario::BuiltImage().substr(0, 1200);
         std::ofstream(m / "C" / "DOWNLOAD" / "INSTALL.EXE", std::ios::binary | std::ios::trunc) << image;
       },
       {}},
      {"unmapped_drive", [](const fs::path&) {}, {"--program", "Q:\\INSTALL.EXE"}},
      {"program_not_there", [](const fs::path&) {}, {"--program", "C:\\DOWNLOAD\\OTHER.EXE"}},
      {"bad_program_manager_mode", [](const fs::path& m) { SetMode(m, "sulk"); }, {}},
      {"unreadable_machine_ini_line",
       [](const fs::path& m) { std::ofstream(m / "machine.ini", std::ios::app) << "[Display\r\n"; },
       {}},
  };
  for (const Row& row : rows) {
    fs::path cwd = Fresh(std::string("unusable_") + row.name);
    ASSERT_EQ(Tool({"--no-run"}, cwd).exitCode, 0);
    row.spoil(cwd / "machine");
    // Taken after the spoiling, so that the damage itself counts as the state to be preserved.
    auto before = Contents(cwd / "machine");
    std::vector<std::string> args = row.args;
    // The transcript goes beside the machine, not into it: a path inside would be refused with
    // exit 2 before the damage mattered.
    args.push_back("--transcript");
    args.push_back((cwd / "t.jsonl").string());
    Outcome o = Tool(args, cwd);
    EXPECT_EQ(o.exitCode, 1) << row.name << ": " << o.out;
    EXPECT_NE(o.err.find("hcinstall: "), std::string::npos) << row.name;
    EXPECT_NE(o.err.find(row.reason), std::string::npos) << row.name << ": " << o.err;
    EXPECT_TRUE(Contents(cwd / "machine") == before) << row.name;
  }
}

// A machine.ini key the machine does not know is named, and the run goes on.
TEST(Tool, UnknownMachineIniKeysAreNamed) {
  fs::path cwd = Fresh("unknown_key");
  ASSERT_EQ(Tool({"--no-run"}, cwd).exitCode, 0);
  std::ofstream(cwd / "machine" / "machine.ini", std::ios::app) << "[Display]\r\nColours=256\r\n";
  Outcome o = Tool({"--no-run"}, cwd);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.err.find("hcinstall: warning: machine.ini line 14: unknown key Colours in [Display]"), std::string::npos)
      << o.err;
}

TEST(Tool, RunOnAFreshMachineSumsItUp) {
  fs::path cwd = Fresh("run");
  Outcome o = Tool({"--transcript", "t.jsonl"}, cwd);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  for (const char* line :
       {"C:\\DAZARUZI\\DAZARUZI.EXE (117248 bytes, new)", "[Extensions] HCV=C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV",
        "Halcyras (C:\\WINDOWS\\HALCYRAS.GRP)", "Halcyra Viewer: C:\\DAZARUZI\\DAZARUZI.EXE",
        "C:\\DAZARUZI\\DAZARUZI.EXE C:\\DOWNLOAD\\INSTALL.HCV (show 3)"})
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  std::string transcript = scenario::ReadHost(cwd / "t.jsonl");
  // The summary alone does not show that the program ended by itself; the Quit event with code 0
  // does.
  EXPECT_NE(transcript.rfind("{\"event\":\"Quit\",\"code\":0}"), std::string::npos);
  // A second run's transcript replaces the first one's.
  ASSERT_EQ(Tool({"--transcript", "t.jsonl"}, cwd).exitCode, 0);
  std::string second = scenario::ReadHost(cwd / "t.jsonl");
  // The first and the last Quit event are at the same place, so there is just one. Had the second
  // run appended to the old transcript, there would be two.
  EXPECT_EQ(second.find("\"event\":\"Quit\""), second.rfind("\"event\":\"Quit\""));
  // The second run meets the viewer that the first one installed, and deleting it must succeed.
  // Each backslash of the path is doubled once by JSON and once more by the C++ literal.
  EXPECT_NE(second.find("\"FileDelete\",\"path\":\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE\",\"resolved\":\"C:"
                        "\\\\DAZARUZI\\\\DAZARUZI.EXE\",\"ok\":true"),
            std::string::npos);
}

TEST(Tool, AnotherImageOfTheMachine) {
  fs::path cwd = Fresh("program");
  ASSERT_EQ(Tool({"--no-run"}, cwd).exitCode, 0);
  fs::create_directories(cwd / "machine" / "C" / "OTHER");
  fs::copy_file(cwd / "machine" / "C" / "DOWNLOAD" / "INSTALL.EXE", cwd / "machine" / "C" / "OTHER" / "SETUP.EXE");
  Outcome o = Tool({"--program", "C:\\OTHER\\SETUP.EXE"}, cwd);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // The document opened after the installation takes its folder and name from the program that
  // ran: OTHER\SETUP.EXE leads to OTHER\SETUP.HCV, as DOWNLOAD\INSTALL.EXE leads to INSTALL.HCV in
  // the run above.
  EXPECT_NE(o.out.find("C:\\DAZARUZI\\DAZARUZI.EXE C:\\OTHER\\SETUP.HCV (show 3)"), std::string::npos) << o.out;
}

TEST(Tool, AHungRunIsStopped) {
  fs::path cwd = Fresh("hung");
  ASSERT_EQ(Tool({"--no-run"}, cwd).exitCode, 0);
  SetMode(cwd / "machine", "silent");
  // Builds 1,001 waits, one from this line and 1,000 from the loop, which is one more than the
  // 1000 idle steps named in the message. A shorter script could end before the tool gives up.
  std::string script = "wait";
  for (int i = 0; i < 1000; i++) script += "; wait";
  Outcome o = Tool({"--input", script, "--transcript", "t.jsonl"}, cwd);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_NE(o.err.find("1000 idle steps"), std::string::npos) << o.err;
  // What the run did before it was stopped is summed up and in the transcript.
  for (const char* line :
       {"C:\\DAZARUZI\\DAZARUZI.EXE (117248 bytes, new)", "[Extensions] HCV=C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV",
        "Exit code of the installer: none (stopped as hung)"})
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  EXPECT_NE(scenario::ReadHost(cwd / "t.jsonl").find("\"event\":\"Stopped\""), std::string::npos);
}

// A second run writes the viewer and the document again with the same bytes:
// they are written all the same, and listed; files it does not touch are not.
TEST(Tool, ASecondRunListsEveryFileItWrites) {
  fs::path cwd = Fresh("second");
  ASSERT_EQ(Tool({}, cwd).exitCode, 0);
  Outcome o = Tool({}, cwd);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // Cuts out the part of the summary between the two headings, which must come in this order. The
  // summary also names group files in its list of groups, so a search of the whole output could
  // find a file that was not written.
  std::string files =
      o.out.substr(o.out.find("Files written:"), o.out.find("WIN.INI changes:") - o.out.find("Files written:"));
  // "rewritten" marks a file written with the bytes it already had, "changed" one whose bytes
  // differ afterwards.
  for (const char* line :
       {"C:\\DAZARUZI\\DAZARUZI.EXE (117248 bytes, rewritten)", "C:\\DOWNLOAD\\INSTALL.HCV (8539 bytes, rewritten)",
        "C:\\WINDOWS\\HALCYRAS.GRP (296 bytes, changed)"})
    EXPECT_NE(files.find(line), std::string::npos) << line << "\n" << files;
  for (const char* name : {"MAIN.GRP", "AUTOEXEC.BAT", "INSTALL.EXE"})
    EXPECT_EQ(files.find(name), std::string::npos) << name;
}

// Outputs that are lost: exit 4 and a message naming the output and the reason;
// a transcript that cannot be written whole leaves the old one as it was.
TEST(Tool, LostOutputsAreFailures) {
  // A file size limit (in blocks of 512 bytes) plays the full disk.
  const std::string limit = "trap '' XFSZ; ulimit -f 1; ";
  // A way to lose one output: prefix sets a limit in the tool's shell, stdoutTo redirects standard
  // output, and reason is text expected in the error output. Rows using the limit send the summary
  // to /dev/null, which a file size limit does not affect, so only the transcript or screenshot
  // can fail.
  struct Row {
    std::vector<std::string> args;
    std::string prefix, stdoutTo, reason;
  } rows[] = {
      {{}, "", "/dev/full", "the summary is lost: cannot write standard output: no space left on device"},
      {{"--no-run"}, "", "/dev/full", "the summary is lost: cannot write standard output: no space left on device"},
      {{"--transcript", "/dev/full"},
       "",
       "",
       "the transcript is lost: cannot write /dev/full: no space left on device"},
      {{"--transcript", "-"}, "", "/dev/full", "the transcript is lost: cannot write standard output: no space left"},
      {{"--transcript", "t.jsonl"}, limit, "/dev/null", "the transcript is lost: cannot write t.jsonl: file too large"},
      {{"--screenshots", "shots"},
       limit,
       "/dev/null",
       "a screenshot is lost: shots/0001-messagebox.png: cannot write the file: file too large"},
  };
  for (const Row& row : rows) {
    fs::path cwd = Fresh("lost");
    // The machine is made without the limit, so that the run below cannot fail with exit 1 for
    // want of a machine.
    ASSERT_EQ(Tool({"--no-run"}, cwd).exitCode, 0);
    // Stands for the transcript of an earlier run. It must survive every row, including the one
    // that tries to replace it and fails halfway.
    std::ofstream(cwd / "t.jsonl") << "the old transcript\n";
    Outcome o = Tool(row.args, cwd, row.prefix, row.stdoutTo);
    EXPECT_EQ(o.exitCode, 4) << row.reason << "\n" << o.err;
    EXPECT_NE(o.err.find(row.reason), std::string::npos) << o.err;
    EXPECT_EQ(scenario::ReadHost(cwd / "t.jsonl"), "the old transcript\n");
    // No partial file is left: not beside the transcript, nor among the screenshots.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(cwd)) left.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // The second list is for the screenshots row. That folder may remain, but the check below
    // wants it empty, without the picture that was cut short.
    EXPECT_TRUE(left == std::vector<std::string>({"machine", "t.jsonl"}) ||
                left == std::vector<std::string>({"machine", "shots", "t.jsonl"}));
    EXPECT_TRUE(!fs::exists(cwd / "shots") || fs::is_empty(cwd / "shots"));
  }
  // With "-" the transcript is standard output, in place of the summary.
  fs::path cwd = Fresh("lost");
  Outcome o = Tool({"--transcript", "-"}, cwd);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out.rfind("{\"event\":", 0), 0u) << o.out;
  EXPECT_EQ(o.out.find("Files written:"), std::string::npos);
  // The dash must not be taken for a file name.
  EXPECT_FALSE(fs::exists(cwd / "-"));
}

// Tells whether the bytes have the form of UTF-8: each lead byte followed by as many continuation
// bytes as it announces. An empty string passes.
bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes the lead byte calls for, and 9 marks a byte that
    // cannot lead. For E2 82 AC, E2 >> 4 is 14, so n is 2 and i moves on by 3.
    size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // A sequence must end within the string: with only E2 82 left at i = 0, 0 + 2 >= 2 refuses it
    // before s[i + k] could read past the end. For a plain byte n is 0 and the added 1 keeps the
    // last character from being refused.
    if (n == 9 || i + n >= s.size() + (n ? 0 : 1)) return false;
    for (size_t k = 1; k <= n; k++)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n + 1;
  }
  return true;
}

// The machine's text is code page 1252; the summary shows it in UTF-8, and the
// transcript is UTF-8 (JSON) whatever bytes the program handled.
TEST(Tool, MachineTextIsShownInUtf8) {
  fs::path cwd = Fresh("ansi");
  ASSERT_EQ(Tool({"--no-run"}, cwd).exitCode, 0);
  fs::path group = cwd / "machine" / "C" / "WINDOWS" / "ACCESSOR.GRP";
  std::string grp = scenario::ReadHost(group);
  // Replaces exactly the 16 characters of "Name=Accessories". The new name holds an o umlaut (F6),
  // a control character (1B) and 81, which has no character in code page 1252; the summary must
  // show the last two as the visible text \x1B and \x81.
  grp.replace(grp.find("Name=Accessories"), 16, "Name=Zubeh\xF6r \x1B\x81");
  std::ofstream(group, std::ios::binary | std::ios::trunc) << grp;
  // The directory typed in the dialog: an E acute and the euro sign.
  Outcome o = Tool({"--ask-dir", "--input", "type \"C:\\CAF\xC9\x80\"; ok", "--transcript", "t.jsonl"}, cwd);
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_TRUE(IsUtf8(o.out)) << o.out;
  // The exact bytes matter besides the IsUtf8 check: the typed C9 80 happens to form a valid
  // two-byte sequence, so passing it through unconverted would not be noticed there. Converted, it
  // is C3 89 for the E acute and E2 82 AC for the euro sign.
  for (const char* line : {"[Extensions] HCV=C:\\CAF\xC3\x89\xE2\x82\xAC\\DAZARUZI.EXE ^.HCV",
                           "  C:\\CAF\xC3\x89\xE2\x82\xAC\\DAZARUZI.EXE (117248 bytes, new)",
                           "  Zubeh\xC3\xB6r \\x1B\\x81 (C:\\WINDOWS\\ACCESSOR.GRP)"})
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  std::string transcript = scenario::ReadHost(cwd / "t.jsonl");
  EXPECT_TRUE(IsUtf8(transcript));
  // In the transcript the same two characters appear as JSON escapes, not as UTF-8 bytes.
  EXPECT_NE(transcript.find("C:\\\\CAF\\u00c9\\u20ac"), std::string::npos) << transcript;
}

}  // namespace
