// The whole install end to end: a machine set up, the installer run on it as
// Windows would start it, and what it showed, started and wrote.
#include <gtest/gtest.h>

#include <algorithm>

#include "scenario.h"
#include "win16host/ne.h"
#include "win16host/nebuild.h"

using scenario::Config;
using scenario::Event;
using scenario::Result;

namespace {

const char kViewer[] = "C:\\DAZARUZI\\DAZARUZI.EXE";
const char kDocument[] = "C:\\DOWNLOAD\\INSTALL.HCV";
const std::string kLaunch = std::string(kViewer) + " " + kDocument;

std::string WinIni(const Result& r) { return r.Read("C:\\WINDOWS\\WIN.INI"); }
bool HasAssociation(const Result& r, const std::string& viewer) {
  return WinIni(r).find("HCV=" + viewer + " ^.HCV\r\n") != std::string::npos;
}
bool HasGroup(const Result& r, const std::string& viewer = kViewer) {
  std::string ini = r.Read("C:\\WINDOWS\\PROGMAN.INI");
  return ini.find("HALCYRAS.GRP") != std::string::npos &&
         r.Read("C:\\WINDOWS\\HALCYRAS.GRP").find("Title=Halcyra Viewer\r\nCommand=" + viewer) != std::string::npos;
}
int DdeCount(const Result& r, const std::string& message) {
  int n = 0;
  for (const Event& e : r.Of("Dde")) n += e.at("message") == message;
  return n;
}

// The installer returned 0 from WinMain, or (an agreed end of session) was
// ended by Windows.
void ExpectRanToItsEnd(const Result& r, bool sessionEnds = false) {
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  ASSERT_FALSE(r.events.empty());
  if (sessionEnds) {
    EXPECT_EQ(r.events.back().at("event"), "TaskEnded");
    EXPECT_TRUE(r.Of("Quit").empty());
    return;
  }
  EXPECT_EQ(r.events.back().at("event"), "Quit");
  EXPECT_EQ(r.events.back().at("code"), "0");
}

TEST(Install, DefaultMachineInstallsEverythingAndStartsTheViewer) {
  Result r = scenario::Run("default", Config{});
  ExpectRanToItsEnd(r);
  EXPECT_EQ(r.Boxes(), std::vector<int>{});
  ASSERT_EQ(r.Executed(), std::vector<std::string>{kLaunch});
  EXPECT_EQ(r.Of("WinExec")[0].at("show"), "3");  // SW_SHOWMAXIMIZED
  EXPECT_EQ(r.Read(kViewer), scenario::StandInViewer());
  std::string installer = r.Read("C:\\DOWNLOAD\\INSTALL.EXE");
  EXPECT_EQ(r.Read(kDocument), installer.substr(99840));
  EXPECT_TRUE(HasAssociation(r, kViewer));
  EXPECT_TRUE(HasGroup(r));
  // The command block: the 89 characters and the NUL.
  auto executes = r.Of("Dde");
  bool sawExecute = false;
  for (const Event& e : executes) {
    if (e.at("message") != "WM_DDE_EXECUTE") continue;
    sawExecute = true;
    EXPECT_EQ(e.at("command"),
              "[CreateGroup(Halcyras)][AddItem(C:\\DAZARUZI\\DAZARUZI.EXE,Halcyra Viewer)][ExitProgman(1)]");
    EXPECT_EQ(e.at("size"), "90");
  }
  EXPECT_TRUE(sawExecute);
  // The hourglass for the whole sequence, the arrow again after it.
  auto cursors = r.Of("Cursor");
  ASSERT_GE(cursors.size(), 2u);
  EXPECT_EQ(cursors[cursors.size() - 2].at("cursor"), "IDC_WAIT");
  EXPECT_EQ(cursors.back().at("cursor"), "IDC_ARROW");
  EXPECT_NE(r.summary.find("Halcyras"), std::string::npos);
}

// One row per situation: the machine, then what the user must see and what
// must have been started or written.
struct Row {
  const char* name;
  Config setup;
  std::vector<int> boxes;
  std::vector<std::string> executed;
  std::string viewer;     // where DAZARUZI.EXE must be; empty: nowhere written
  bool association;       // WIN.INI names the viewer
  bool group;             // Program Manager holds Halcyras
  int64_t documentBytes;  // INSTALL.HCV beside the installer; -1: not created
  bool marker;            // HCPARMS beside the viewer
};

// Test names and failure messages show the row by its name.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::string Locked(const char* path) { return std::string("[Locked]\r\n") + path + "=1\r\n"; }

std::vector<Row> Rows() {
  std::vector<Row> rows;
  auto add = [&](Row r) { rows.push_back(std::move(r)); };
  Config s;

  s = Config{};
  s.documentBytes = 0;
  add({"no_document_leaves_the_marker", s, {}, {}, kViewer, true, true, 0, true});

  s = Config{};
  s.mode = "absent";
  add({"no_program_manager", s, {9}, {}, kViewer, true, false, -2, false});

  s = Config{};
  s.mode = "absent";
  s.documentBytes = 0;
  add({"no_program_manager_no_document", s, {9}, {}, kViewer, true, false, 0, false});

  s = Config{};
  s.machineIni = "[Drives]\nD=D\n";
  s.hcv = "D:\\APPS\\VIEW\\DAZARUZI.EXE ^.HCV";
  s.files = {{"D:\\APPS\\VIEW\\DAZARUZI.EXE", "an older viewer"}};
  add({"earlier_installation",
       s,
       {},
       {std::string("D:\\APPS\\VIEW\\DAZARUZI.EXE ") + kDocument},
       "D:\\APPS\\VIEW\\DAZARUZI.EXE",
       true,
       true,
       -2,
       false});

  s = Config{};
  s.files = {{kViewer, "the running viewer"}};
  s.machineIni = Locked(kViewer);
  add({"old_viewer_running", s, {6, 8}, {}, "", false, false, -1, false});

  s = Config{};
  s.machineIni = "[DiskFree]\r\nC=60000,1,512\r\n";
  add({"disk_full_for_the_viewer", s, {7, 8}, {}, "", false, false, -1, false});

  s = Config{};
  // The viewer fits, the document does not, and then nothing else does: the
  // association is not written and Program Manager cannot save its group, so
  // it refuses the commands and the report says no icon was placed.
  s.machineIni = "[DiskFree]\r\nC=121344,1,512\r\n";
  add({"disk_full_for_the_document", s, {9}, {}, kViewer, false, false, -2, false});

  s = Config{};
  s.machineIni = "[Drives]\nA=A,readonly\n";
  s.program = "A:\\INSTALL.EXE";
  add({"installer_on_a_read_only_drive", s, {10}, {}, kViewer, true, true, -1, false});

  s = Config{};
  s.mode = "silent";
  s.script = "close";
  add({"silent_program_manager_closed_by_the_user", s, {}, {kLaunch}, kViewer, true, false, -2, false});

  s = Config{};
  s.mode = "silent";
  s.documentBytes = 0;
  s.script = "close";
  add({"silent_program_manager_no_document", s, {}, {}, kViewer, true, false, 0, true});

  // Parentheses are allowed in DOS names but delimit Program Manager's
  // parameters: the path goes quoted, and the item names it unchanged.
  s = Config{};
  s.hcv = "C:\\APPS(1)\\DAZARUZI.EXE ^.HCV";
  add({"viewer_path_with_parentheses",
       s,
       {},
       {std::string("C:\\APPS(1)\\DAZARUZI.EXE ") + kDocument},
       "C:\\APPS(1)\\DAZARUZI.EXE",
       true,
       true,
       -2,
       false});

  // A directory of 100 characters, as an earlier installation recorded it: the
  // viewer gets its icon and starts, as anywhere else.
  s = Config{};
  std::string deep = "C:";
  for (int i = 0; i < 11; ++i) deep += "\\DIRECTRY";
  deep.resize(100);
  std::string deepViewer = deep + "\\DAZARUZI.EXE";
  s.hcv = deepViewer + " ^.HCV";
  s.files = {{deepViewer, "an older viewer"}};
  add({"long_installation_directory", s, {}, {deepViewer + " " + kDocument}, deepViewer, true, true, -2, false});

  s = Config{};
  s.mode = "silent";
  s.script = "endsession";
  add({"silent_program_manager_windows_ends", s, {}, {kLaunch}, kViewer, true, false, -2, false});

  s = Config{};
  s.mode = "refuse";
  add({"refusing_program_manager", s, {}, {kLaunch}, kViewer, true, false, -2, false});

  s = Config{};
  s.mode = "refuse";
  s.machineIni = "[Drives]\nA=A,readonly\n";
  s.program = "A:\\INSTALL.EXE";
  add({"refusing_program_manager_no_copy_reports_no_icon", s, {9}, {}, kViewer, true, false, -1, false});

  s = Config{};
  s.mode = "twice";
  add({"two_servers", s, {}, {kLaunch}, kViewer, true, true, -2, false});

  s = Config{};
  s.documentBytes = 101288;
  add({"installer_of_201128_bytes", s, {}, {kLaunch}, kViewer, true, true, 101288, false});

  s = Config{};
  s.documentBytes = 65536;
  add({"document_of_64_kb", s, {}, {kLaunch}, kViewer, true, true, 65536, false});

  s = Config{};
  s.mode = "absent";
  s.script = "endsession; ok";
  add({"end_of_session_during_the_report", s, {9}, {}, kViewer, true, false, -2, false});

  s = Config{};
  s.mode = "silent";
  s.documentBytes = 0;
  s.files = {};
  s.machineIni = "[Drives]\nA=A,readonly\n";
  s.program = "A:\\INSTALL.EXE";
  s.script = "close; endsession; ok";
  add({"close_while_waiting_then_end_of_session", s, {10}, {}, kViewer, true, false, -1, false});

  // Windows ends while the extraction's box is up: the completion runs from
  // WM_QUERYENDSESSION in the middle of the sequence and reports what it
  // finds (nothing installed); the box beneath is never answered.
  s = Config{};
  s.files = {{kViewer, "the running viewer"}};
  s.machineIni = Locked(kViewer);
  s.script = "endsession; ok";
  add({"end_of_session_during_the_extraction_box", s, {8, 6}, {}, "", false, false, -1, false});
  return rows;
}

class InstallTable : public testing::TestWithParam<Row> {};

TEST_P(InstallTable, Outcome) {
  const Row& row = GetParam();
  Result r = scenario::Run(row.name, row.setup);
  ExpectRanToItsEnd(r, row.setup.script.find("endsession") != std::string::npos);
  EXPECT_EQ(r.Boxes(), row.boxes);
  EXPECT_EQ(r.Executed(), row.executed);
  // A failed run leaves no viewer, not even part of one: only the file that
  // was there before.
  if (row.viewer.empty()) {
    auto before =
        std::find_if(row.setup.files.begin(), row.setup.files.end(), [](const auto& f) { return f.first == kViewer; });
    if (before == row.setup.files.end())
      EXPECT_FALSE(r.Exists(kViewer));
    else
      EXPECT_EQ(r.Read(kViewer), before->second);
  } else {
    EXPECT_EQ(r.Read(row.viewer), scenario::StandInViewer());
  }
  EXPECT_EQ(HasAssociation(r, row.viewer.empty() ? kViewer : row.viewer), row.association);
  EXPECT_EQ(HasGroup(r, row.viewer.empty() ? kViewer : row.viewer), row.group);
  std::string documentPath = row.setup.program.substr(0, row.setup.program.size() - 4) + ".HCV";
  if (row.documentBytes == -1) {
    EXPECT_FALSE(r.Exists(documentPath));
  } else if (row.documentBytes >= 0) {
    ASSERT_TRUE(r.Exists(documentPath));
    EXPECT_EQ(r.Read(documentPath),
              r.Read(row.setup.program).substr(std::min<size_t>(99840, r.Read(row.setup.program).size())));
    EXPECT_EQ(static_cast<int64_t>(r.Read(documentPath).size()), row.documentBytes);
  }
  // The installer switched critical-error boxes off: a write-protected drive
  // fails the operation without asking the user.
  EXPECT_TRUE(r.Of("CriticalError").empty());
  std::string markerDir = row.viewer.empty() ? kViewer : row.viewer;
  std::string marker = markerDir.substr(0, markerDir.rfind('\\') + 1) + "HCPARMS";
  EXPECT_EQ(r.Exists(marker), row.marker);
  if (row.marker) {
    EXPECT_EQ(r.Read(marker), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallTable, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(Install, ExtractionFailureAsksNobodyElse) {
  Config s;
  s.files = {{kViewer, "the running viewer"}};
  s.machineIni = Locked(kViewer);
  Result r = scenario::Run("extraction_failure_dde", s);
  EXPECT_TRUE(r.Of("Dde").empty());
  EXPECT_TRUE(r.Of("ProfileWrite").empty());
  // Message 8 names the installer's own file.
  auto boxes = r.Of("MessageBox");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].at("text").find("C:\\DOWNLOAD\\INSTALL.EXE"), std::string::npos);
  EXPECT_EQ(boxes[1].at("caption"), "Halcyra");
  EXPECT_EQ(boxes[1].at("style"), "8240");  // MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK
}

TEST(Install, TwoServersTheSecondIsTerminatedAndIgnored) {
  Config s;
  s.mode = "twice";
  Result r = scenario::Run("two_servers_dde", s);
  // Both answer the initiate; exactly one execute goes out, to the first.
  int acksToInitiate = 0;
  std::string first, second;
  for (const Event& e : r.Of("Dde")) {
    if (e.at("message") == "WM_DDE_ACK" && e.count("application")) {
      acksToInitiate++;
      (first.empty() ? first : second) = e.at("from");
    }
  }
  ASSERT_EQ(acksToInitiate, 2);
  EXPECT_EQ(DdeCount(r, "WM_DDE_EXECUTE"), 1);
  bool secondTerminated = false, executeToFirst = false;
  for (const Event& e : r.Of("Dde")) {
    if (e.at("message") == "WM_DDE_TERMINATE" && e.at("to") == second) secondTerminated = true;
    if (e.at("message") == "WM_DDE_EXECUTE") executeToFirst = e.at("to") == first;
  }
  EXPECT_TRUE(secondTerminated);
  EXPECT_TRUE(executeToFirst);
}

TEST(Install, SecondRunReplacesTheDocumentAndTheViewer) {
  std::filesystem::path dir = scenario::Prepare("second_run", Config{});
  Result first = scenario::RunPrepared(dir, "");
  ExpectRanToItsEnd(first);
  Result second = scenario::RunPrepared(dir, "");
  ExpectRanToItsEnd(second);
  EXPECT_EQ(second.Executed(), std::vector<std::string>{kLaunch});
  EXPECT_EQ(second.Read(kViewer), scenario::StandInViewer());
  // The group was made active again, not duplicated.
  std::string ini = second.Read("C:\\WINDOWS\\PROGMAN.INI");
  EXPECT_EQ(ini.find("HALCYRAS.GRP"), ini.rfind("HALCYRAS.GRP"));
}

}  // namespace

namespace {

// The built image as its resources, to make variants of it.
struct BuiltResources {
  std::string image = scenario::BuiltImage();
  win16::ne::ImageInfo info;
  BuiltResources() {
    std::string error;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    EXPECT_TRUE(win16::ne::ReadImage(bytes, &info, &error)) << error;
  }
  uint32_t End() const {
    uint32_t end = 0;
    for (const auto& r : info.resources) end = std::max(end, r.offset + r.length);
    return end;
  }
};

TEST(Install, InstallerFileShorterThanTheImageHasNothingAttached) {
  BuiltResources built;
  Config s;
  s.documentBytes = 0;
  s.installerBytes = built.End();
  ASSERT_LT(s.installerBytes, 99840);
  Result r = scenario::Run("shorter_than_the_image", s);
  ExpectRanToItsEnd(r);
  EXPECT_EQ(r.Boxes(), std::vector<int>{});
  EXPECT_EQ(r.Executed(), std::vector<std::string>{});
  EXPECT_EQ(r.Read(kViewer), scenario::StandInViewer());
  EXPECT_EQ(r.Read(kDocument), "");
  EXPECT_TRUE(r.Exists("C:\\DAZARUZI\\HCPARMS"));
}

// The image with its message strings replaced by `table`.
std::string WithMessageTable(const BuiltResources& built, const std::vector<uint8_t>& table) {
  win16::ne::ImageLayout layout;
  layout.moduleName = "INSTALL";
  layout.fileLength = 99840;
  for (const auto& entry : built.info.resources) {
    win16::ne::Resource res;
    res.type = entry.type;
    res.name = entry.name;
    res.data.assign(built.image.begin() + entry.offset, built.image.begin() + entry.offset + entry.length);
    if (entry.type.isInt() && entry.type.id == 300 && entry.name.id == 1) res.data = table;
    layout.resources.push_back(res);
  }
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(win16::ne::WriteImage(layout, &image, &error)) << error;
  return std::string(image.begin(), image.end());
}

// Message strings whose offsets or texts run past the resource cannot be
// shown: the installer ends as it does without them, reading nothing outside.
TEST(Install, DamagedMessageStringsEndTheInstallerQuietly) {
  BuiltResources built;
  std::vector<uint8_t> valid(24, 0);
  valid[0] = 11;
  for (int k = 1; k <= 11; k++) valid[2 * k] = uint8_t(24 + k - 1);
  valid.resize(35, 0);  // eleven empty texts
  struct Row {
    const char* name;
    std::vector<uint8_t> table;
  };
  std::vector<Row> rows;
  rows.push_back({"only_the_count", {11, 0}});
  std::vector<uint8_t> far = valid;
  far[2 * 9] = 0x00;
  far[2 * 9 + 1] = 0x40;  // entry 9 at 16,384
  rows.push_back({"offset_past_the_end", far});
  std::vector<uint8_t> open = valid;
  open.resize(64, 'x');
  open[2 * 11] = 40;  // entry 11 runs to the end of the block without a NUL
  rows.push_back({"text_without_its_nul", open});
  for (const Row& row : rows) {
    Config s;
    s.documentBytes = 0;
    s.mode = "absent";
    s.files = {{"C:\\DOWNLOAD\\INSTALL.EXE", WithMessageTable(built, row.table)}};
    Result r = scenario::Run(std::string("damaged_strings_") + row.name, s);
    ExpectRanToItsEnd(r);
    EXPECT_TRUE(r.Of("MessageBox").empty()) << row.name;
    EXPECT_TRUE(r.Of("FileCreate").empty()) << row.name;
  }
}

TEST(Install, WithoutItsMessageStringsTheInstallerEndsQuietly) {
  BuiltResources built;
  win16::ne::ImageLayout layout;
  layout.moduleName = "INSTALL";
  layout.fileLength = 99840;
  for (const auto& entry : built.info.resources) {
    if (entry.type.isInt() && entry.type.id == 300 && entry.name.id == 1) continue;
    win16::ne::Resource res;
    res.type = entry.type;
    res.name = entry.name;
    res.data.assign(built.image.begin() + entry.offset, built.image.begin() + entry.offset + entry.length);
    layout.resources.push_back(res);
  }
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(win16::ne::WriteImage(layout, &image, &error)) << error;
  Config s;
  s.documentBytes = 0;
  s.files = {{"C:\\DOWNLOAD\\INSTALL.EXE", std::string(image.begin(), image.end())}};
  Result r = scenario::Run("no_message_strings", s);
  ExpectRanToItsEnd(r);
  EXPECT_TRUE(r.Of("MessageBox").empty());
  EXPECT_TRUE(r.Of("FileCreate").empty());
  EXPECT_TRUE(r.Of("Dde").empty());
}

}  // namespace
