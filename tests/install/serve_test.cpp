// hcinstall --serve in process: the page, the screen, the state and the
// transcript while the installer waits in its dialog, a whole run driven
// through POST /input, and every refusal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "serve.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A small reader for the few JSON values the tests look at.
std::string Field(const std::string& json, const std::string& key) {
  // The pattern is the key in quotes, a colon and a blank, so the value starts key.size() + 4
  // characters on: 8 for exit. The first match in the text counts, whatever object it lies in. A
  // missing key gives an empty string, which a polling caller simply finds unequal to what it
  // waits for.
  size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  // A string ends at the next quote and is not unescaped, so this suits plain words such as
  // dialog.
  if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
  // Numbers, true, false and null come back as their text, up to the comma or brace behind them;
  // callers turn numbers round with std::stoi.
  return json.substr(at, json.find_first_of(",}", at) - at);
}

// The rectangle of the first window with this text.
bool WindowRect(const std::string& state, const std::string& text, int r[4]) {
  // Both quotes belong to the pattern, so Install matches neither Installation Directory nor Do
  // Not Install.
  size_t at = state.find("\"text\": \"" + text + "\"");
  if (at == std::string::npos) return false;
  // The search goes on from the text, which relies on a window's rect being written after its
  // text. The four numbers are used as left, top, right and bottom, in the same screen coordinates
  // that a click takes.
  at = state.find("\"rect\": [", at);
  return at != std::string::npos &&
         std::sscanf(state.c_str() + at, "\"rect\": [%d, %d, %d, %d]", &r[0], &r[1], &r[2], &r[3]) == 4;
}

// The installer and its server run on thread_ while the test talks to them over HTTP. The thread
// writes code_ and err_, so the tests read those after joining it.
class Serve : public ::testing::Test {
 protected:
  // Called by each test rather than from SetUp, so that a test can pick its rate. The default of
  // 400 a second leaves room for WaitFor, which polls at most about 100 times a second.
  void Start(double rate = 400) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory carries the test's name, so two tests do not share a machine, and what an
    // earlier run left there is removed first.
    machine_ = fs::path(HC_BINARY_DIR) / "test-machines" / (std::string("Serve.") + info->name());
    fs::remove_all(machine_);
    hcinstall::Options o;
    o.machine = machine_;
    o.askDir = true;
    control_.requestsPerSecond = rate;
    // The server thread hands over its URL through this promise. The limit of ten seconds below
    // turns a server that does not come up into a failure instead of an endless wait here.
    std::promise<std::string> ready;
    auto url = ready.get_future();
    control_.ready = [&ready](const std::string& u) { ready.set_value(u); };
    // The options are captured by value because this function returns while the thread is still
    // running; the control block and the error stream are members and outlive it.
    thread_ = std::thread([this, o] { code_ = hcinstall::Serve(o, 0, control_, err_); });
    ASSERT_EQ(url.wait_for(10s), std::future_status::ready);
    std::string u = url.get();
    size_t colon = u.find(':', 7), slash = u.find('/', colon);
    port_ = std::stoi(u.substr(colon + 1, slash - colon - 1));
    token_ = u.substr(u.find("token=") + 6);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Tests start from a dialog that is already up; without this wait their first look at the
    // state could come too early.
    WaitFor([&] { return Field(Get("/state")->body, "waiting") == "dialog"; });
  }
  void TearDown() override {
    // The stop goes before the join, since a run still waiting in its dialog would otherwise keep
    // the join waiting. Tests that joined the thread themselves are passed over by joinable(), and
    // the machine's directory goes once nothing runs on it.
    control_.stop = true;
    if (thread_.joinable()) thread_.join();
    fs::remove_all(machine_);
  }
  // Adds the token with the right separator: /state becomes /state?token=..., and /events?from=0
  // becomes /events?from=0&token=...
  std::string Q(const std::string& path) const {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + token_;
  }
  httplib::Result Get(const std::string& path) { return client_->Get(Q(path).c_str()); }
  httplib::Result Post(const std::string& body) { return client_->Post(Q("/input").c_str(), body, "application/json"); }
  // Up to 500 polls 10 ms apart, about five seconds plus the time of the requests. The condition
  // is evaluated once more in the assertion, so it must be one that stays true. A failure returns
  // from this helper, not from the test that called it.
  template <typename F>
  void WaitFor(F done) {
    for (int i = 0; i < 500 && !done(); i++) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(done());
  }

  fs::path machine_;
  // Shared with the server thread: the rate and the callback are set before it starts, stop while
  // it runs.
  hcinstall::ServeControl control_;
  std::thread thread_;
  std::ostringstream err_;
  // Starts at a value that differs from the exit codes the tests expect, 0 and 3.
  int code_ = -1;
  int port_ = 0;
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(Serve, TheRoutesShowTheMachineWaitingInItsDialog) {
  Start();
  auto state = Get("/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  EXPECT_EQ(state->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(Field(state->body, "running"), "true");
  EXPECT_EQ(Field(state->body, "exit"), "null");
  EXPECT_EQ(Field(state->body, "summary"), "null");
  EXPECT_GE(std::stoi(Field(state->body, "screen")), 1);
  int r[4];
  EXPECT_TRUE(WindowRect(state->body, "Installation Directory", r));
  EXPECT_TRUE(WindowRect(state->body, "Install", r));
  EXPECT_LT(state->body.find("\"class\": \"#32770\""), state->body.find("\"class\": \"BUTTON\""));  // top-level first

  auto png = Get("/screen.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->status, 200);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  // Width and height stand at bytes 16 and 20 of a PNG, after the signature and the head of the
  // first chunk, so the reads below need 24 bytes.
  ASSERT_GT(png->body.size(), 24u);
  EXPECT_EQ(png->body.substr(1, 3), "PNG");
  // The casts matter where char is signed: 640 is stored as 00 00 02 80, and the 80 would
  // otherwise widen to a negative number and spoil the sum.
  auto be32 = [&](size_t at) {
    return (uint8_t(png->body[at]) << 24) | (uint8_t(png->body[at + 1]) << 16) | (uint8_t(png->body[at + 2]) << 8) |
           uint8_t(png->body[at + 3]);
  };
  EXPECT_EQ(be32(16), 640);
  EXPECT_EQ(be32(20), 480);

  auto events = Get("/events?from=0");
  ASSERT_TRUE(events);
  EXPECT_NE(events->body.find("{\"event\":\"Dialog\""), std::string::npos);
  // X-Next is the line to ask for next. Starting from 0 it equals the count of lines received, and
  // asking from there gives an empty body while the machine waits, as does a number far beyond the
  // end.
  size_t lines = size_t(std::count(events->body.begin(), events->body.end(), '\n'));
  EXPECT_EQ(events->get_header_value("X-Next"), std::to_string(lines));
  EXPECT_EQ(Get("/events?from=" + std::to_string(lines))->body, "");
  EXPECT_EQ(Get("/events?from=99999")->body, "");

  auto page = Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<img id=\"screen\""), std::string::npos);
  // The page's cookie carries the token from then on.
  std::string cookie = page->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie.find("hctoken=" + token_ + ";"), 0u);
  // Sent without Q, so the cookie alone carries the token; the other cookie in front checks that
  // the right one is picked out of several.
  auto withCookie = client_->Get("/state", {{"Cookie", "other=1; hctoken=" + token_}});
  ASSERT_TRUE(withCookie);
  EXPECT_EQ(withCookie->status, 200);
}

TEST_F(Serve, EveryRefusal) {
  Start();
  // Paths are sent as they stand: the token rows leave the token out or spell a wrong one, the
  // others go through Q so that the fault under test is what gets them refused. The screen is 640
  // wide, so x = 640 is the first column outside it, and 70000 characters exceed the 65536 bytes
  // of 64 KB.
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"no token", "GET", "/state", "", 403},
      {"no token for the page", "GET", "/", "", 403},
      {"no token for the screen", "GET", "/screen.png", "", 403},
      {"no token for input", "POST", "/input", "{\"action\": \"endsession\"}", 403},
      {"a wrong token", "GET", "/state?token=" + std::string(32, '0'), "", 403},
      {"a token one digit short", "GET", "/state?token=" + token_.substr(1), "", 403},
      {"a path not served", "GET", Q("/machine.ini"), "", 404},
      {"a file of the machine", "GET", Q("/../machine.ini"), "", 404},
      {"a bad line number", "GET", Q("/events?from=x"), "", 400},
      {"malformed JSON", "POST", Q("/input"), "{\"action\": ", 400},
      {"not an object", "POST", Q("/input"), "[1]", 400},
      {"trailing bytes", "POST", Q("/input"), "{\"action\": \"endsession\"} x", 400},
      {"no action", "POST", Q("/input"), "{\"x\": 1}", 400},
      {"an unknown action", "POST", Q("/input"), "{\"action\": \"jump\"}", 400},
      {"a point off the screen", "POST", Q("/input"), "{\"action\": \"click\", \"x\": 640, \"y\": 10}", 400},
      {"a negative point", "POST", Q("/input"), "{\"action\": \"down\", \"x\": -1, \"y\": 10}", 400},
      {"a point without y", "POST", Q("/input"), "{\"action\": \"move\", \"x\": 1}", 400},
      {"a point not whole", "POST", Q("/input"), "{\"action\": \"move\", \"x\": 1.5, \"y\": 2}", 400},
      {"a point beyond any integer", "POST", Q("/input"), "{\"action\": \"up\", \"x\": 1e300, \"y\": 2}", 400},
      {"an unknown key", "POST", Q("/input"), "{\"action\": \"key\", \"key\": \"f13\"}", 400},
      {"text outside Windows-1252", "POST", Q("/input"), "{\"action\": \"type\", \"text\": \"\\u4e2d\"}", 400},
      {"a control character of an undefined byte", "POST", Q("/input"), "{\"action\": \"type\", \"text\": \"\\u0081\"}",
       400},
      {"a body over 64 KB", "POST", Q("/input"),
       "{\"action\": \"type\", \"text\": \"" + std::string(70000, 'a') + "\"}", 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Uses the client directly, since the fixture's Get and Post would add the token themselves.
    httplib::Result r = std::string(c.method) == "GET" ? client_->Get(c.path.c_str())
                                                       : client_->Post(c.path.c_str(), c.body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
  }
  // Nothing refused reached the machine: it still waits in its dialog, its text as it was.
  auto state = Get("/state");
  // Two of the refused bodies held a complete endsession request, which would have ended the run
  // had it been acted on.
  EXPECT_EQ(Field(state->body, "waiting"), "dialog");
  EXPECT_NE(state->body.find("\"text\": \"C:\\\\DAZARUZI\""), std::string::npos);
}

TEST_F(Serve, APersonRunsTheInstallThroughThePage) {
  Start();
  std::string before = Get("/state")->body;
  int r[4];
  ASSERT_TRUE(WindowRect(before, "Install", r));
  // 202 means the input was accepted, not that it has taken effect, which is why the test polls
  // the state after the click. With the C++ and the JSON escapes undone the text is C:\LIVE.
  ASSERT_EQ(Post("{\"action\": \"type\", \"text\": \"C:\\\\LIVE\"}")->status, 202);
  // The middle of the button's rectangle, as decimal text for the JSON body.
  std::string x = std::to_string((r[0] + r[2]) / 2), y = std::to_string((r[1] + r[3]) / 2);
  ASSERT_EQ(Post("{\"action\": \"click\", \"x\": " + x + ", \"y\": " + y + "}")->status, 202);
  WaitFor([&] { return Field(Get("/state")->body, "running") == "false"; });
  std::string after = Get("/state")->body;
  EXPECT_EQ(Field(after, "exit"), "0");
  EXPECT_GT(std::stoi(Field(after, "screen")), std::stoi(Field(before, "screen")));
  EXPECT_NE(after.find("\"title\": \"Files written\", \"lines\": [\"C:\\\\DOWNLOAD\\\\INSTALL.HCV"), std::string::npos)
      << after;
  EXPECT_NE(after.find("C:\\\\LIVE\\\\DAZARUZI.EXE"), std::string::npos);
  EXPECT_NE(Get("/events?from=0")->body.find("\"event\":\"DialogClick\",\"label\":\"Install\""), std::string::npos);
  // After the end: the state stays, input is refused.
  EXPECT_EQ(Post("{\"action\": \"endsession\"}")->status, 409);
  EXPECT_EQ(Get("/screen.png")->status, 200);
  // The server goes on answering after the run has ended, so it has to be stopped before the join
  // that makes code_ readable.
  control_.stop = true;
  thread_.join();
  EXPECT_EQ(code_, 0);
}

// A drag of the dialog's caption through the page: the screen shows the
// outline while the button is held, the dialog and its buttons move on release.
TEST_F(Serve, DraggingTheCaptionMovesTheDialog) {
  Start();
  std::string before = Get("/state")->body;
  int dlg[4], install[4];
  ASSERT_TRUE(WindowRect(before, "Installation Directory", dlg));
  ASSERT_TRUE(WindowRect(before, "Install", install));
  auto at = [](const char* action, int x, int y) {
    return "{\"action\": \"" + std::string(action) + "\", \"x\": " + std::to_string(x) +
           ", \"y\": " + std::to_string(y) + "}";
  };
  // The grip is halfway across the dialog and 12 pixels below its top edge, which lands in the
  // caption.
  int x = (dlg[0] + dlg[2]) / 2, y = dlg[1] + 12;
  ASSERT_EQ(Post(at("down", x, y))->status, 202);
  ASSERT_EQ(Post(at("move", x - 50, y + 40))->status, 202);
  // The posts return before the input is handled; a higher screen number shows that something has
  // been drawn since the start.
  WaitFor([&] { return std::stoi(Field(Get("/state")->body, "screen")) > std::stoi(Field(before, "screen")); });
  int held[4];
  ASSERT_TRUE(WindowRect(Get("/state")->body, "Installation Directory", held));
  EXPECT_EQ(held[0], dlg[0]) << "the outline moves, the dialog waits for the release";
  ASSERT_EQ(Post(at("up", x - 50, y + 40))->status, 202);
  // Filled anew by each poll below; once the left edge differs from the old one, the array holds
  // the place after the release.
  int moved[4] = {0, 0, 0, 0};
  WaitFor([&] { return WindowRect(Get("/state")->body, "Installation Directory", moved) && moved[0] != dlg[0]; });
  EXPECT_EQ(moved[0], dlg[0] - 50);
  EXPECT_EQ(moved[1], dlg[1] + 40);
  int button[4];
  ASSERT_TRUE(WindowRect(Get("/state")->body, "Install", button));
  // Button rectangles are in screen coordinates too, so the button shifts by the same -50 and +40
  // as its dialog.
  EXPECT_EQ(button[0], install[0] - 50);
  EXPECT_EQ(button[1], install[1] + 40);
  // The button answers at its new place.
  ASSERT_EQ(Post(at("click", (button[0] + button[2]) / 2, (button[1] + button[3]) / 2))->status, 202);
  WaitFor([&] { return Field(Get("/state")->body, "running") == "false"; });
  EXPECT_NE(Get("/events?from=0")->body.find("\"event\":\"DialogClick\",\"label\":\"Install\""), std::string::npos);
}

// Clients that send half a request and then nothing hold a connection each;
// the machine and the other clients go on.
TEST_F(Serve, StalledClientsDoNotStallTheMachine) {
  Start();
  std::vector<int> stalled;
  for (int i = 0; i < 4; i++) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The header promises 100 bytes and the body has 5, so the server is left waiting for 95 more.
    // The token is valid, which keeps the request from being turned away early.
    std::string half = "POST " + Q("/input") + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"act";
    ASSERT_EQ(send(fd, half.data(), half.size(), 0), ssize_t(half.size()));
    stalled.push_back(fd);
  }
  int r[4];
  ASSERT_TRUE(WindowRect(Get("/state")->body, "Do Not Install", r));
  std::string x = std::to_string((r[0] + r[2]) / 2), y = std::to_string((r[1] + r[3]) / 2);
  ASSERT_EQ(Post("{\"action\": \"click\", \"x\": " + x + ", \"y\": " + y + "}")->status, 202);
  WaitFor([&] { return Field(Get("/state")->body, "running") == "false"; });
  EXPECT_EQ(Field(Get("/state")->body, "exit"), "0");
  // Closed after the run has ended, so the four connections stayed half finished through the whole
  // of it.
  for (int fd : stalled) close(fd);
}

TEST_F(Serve, StoppingTheServerStopsAWaitingRun) {
  Start();
  // No input was sent, so the dialog is still open and the stop itself has to end the wait;
  // otherwise the join would not return.
  control_.stop = true;
  thread_.join();
  EXPECT_EQ(code_, 3);
  EXPECT_NE(err_.str().find("stopped"), std::string::npos);
}

TEST_F(Serve, RequestsBeyondTheRateAreRefused) {
  Start(20);
  std::this_thread::sleep_for(1100ms);  // the bucket full again after the start's polling
  int ok = 0, refused = 0;
  for (int i = 0; i < 60; i++) {
    auto r = Get("/state");
    ASSERT_TRUE(r);
    if (r->status == 200) ok++;
    if (r->status == 429) refused++;
  }
  // How many requests pass depends on how fast the loop runs against the refill, so the bounds are
  // loose. The sum of 60 shows that each request got an answer, either 200 or 429.
  EXPECT_GT(refused, 0);
  EXPECT_GE(ok, 10);
  EXPECT_EQ(ok + refused, 60);
}

}  // namespace
