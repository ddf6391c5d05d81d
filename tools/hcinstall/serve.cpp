// hcinstall --serve: the page, the screen, the state and the transcript on
// 127.0.0.1, and the person's input queued for the machine.
//
// Threads: the caller's thread runs the installer (the machine's thread); the
// HTTP library's threads answer requests. They meet in one Hub under a mutex:
// the machine publishes a snapshot (screen PNG, windows, transcript lines)
// whenever it is about to wait for the person, and takes the person's events
// from a bounded queue. Nothing on the machine's thread touches a socket, and
// no request waits for the machine.
#include "serve.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "action.h"
#include "win16host/dialogsim.h"
#include "win16host/inputsim.h"
#include "win16host/machine.h"
#include "win16host/screen.h"
#include "win16host/text.h"
#include "win16host/usersim.h"

extern const char kLivePage[];

namespace hcinstall {

namespace {

constexpr size_t kMaxBody = 64 * 1024;
constexpr size_t kMaxQueuedEvents = 4096;
constexpr const char* kCookie = "hctoken";

uint64_t NowMs() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// 128 bits from the kernel's random source, as 32 hex digits.
bool NewToken(std::string* token) {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += size_t(n);
  }
  static const char kHex[] = "0123456789abcdef";
  token->clear();
  for (unsigned char b : bytes) token->push_back(kHex[b >> 4]), token->push_back(kHex[b & 15]);
  return true;
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); i++) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// --- JSON -----------------------------------------------------------------------
using win16::text::Json;

// --- What the machine publishes -----------------------------------------------------
struct Snapshot {
  std::shared_ptr<const std::string> png;
  uint64_t screen = 0;
  std::string windows = "[]";  // JSON
  std::string boxes = "[]";
};

struct Hub {
  std::mutex m;
  std::condition_variable cv;
  std::deque<win16::InputEvent> queue;
  bool stop = false;
  bool running = true;
  std::optional<int> exitCode;
  const char* waiting = nullptr;
  Snapshot snap;
  std::vector<std::string> events;  // the transcript so far
  std::string summary = "null";
  // The rate limit: a bucket refilled continuously.
  double rate = 0;
  double tokens = 0;
  uint64_t refilled = NowMs();
};

std::string RectJson(const RECT& r) {
  return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "]";
}

// Every visible window, the top-level ones first (top of the Z order first),
// then each one's children in turn.
std::string WindowsJson() {
  std::vector<HWND> order;
  std::vector<HWND> tops = win16::TopLevelWindows();
  for (HWND h : tops) order.push_back(h);
  for (size_t i = 0; i < order.size(); i++)
    for (HWND c : win16::ChildWindows(order[i])) order.push_back(c);
  std::string out = "[";
  bool first = true;
  for (HWND h : order) {
    win16::WindowInfo w;
    if (!win16::GetWindowInfo(h, &w) || !w.visible) continue;
    if (!first) out += ", ";
    first = false;
    out += "{\"hwnd\": " + std::to_string(h) + ", \"class\": " + Json(w.className) + ", \"text\": " + Json(w.text) +
           ", \"rect\": " + RectJson(w.rect) + ", \"enabled\": " + (w.enabled ? "true" : "false") +
           ", \"focus\": " + (w.focus ? "true" : "false") + "}";
  }
  return out + "]";
}

// The message boxes with their buttons' places (they are no windows).
std::string BoxesJson() {
  std::string out = "[";
  bool first = true;
  for (const win16::MessageBoxInfo& box : win16::OpenMessageBoxes()) {
    if (!first) out += ", ";
    first = false;
    out += "{\"caption\": " + Json(box.caption) + ", \"text\": " + Json(box.text);
    win16::MessageBoxLayout layout;
    bool laidOut = win16::LayOutMessageBox(box, &layout);
    if (laidOut) out += ", \"rect\": " + RectJson(layout.frame);
    out += ", \"buttons\": [";
    if (laidOut)
      for (size_t i = 0; i < layout.buttons.size(); i++)
        out += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(layout.buttons[i].first) +
               ", \"label\": " + Json(win16::ButtonLabel(layout.buttons[i].first)) +
               ", \"rect\": " + RectJson(layout.buttons[i].second) + "}";
    out += "]}";
  }
  return out + "]";
}

// The summary's text as sections: a line ending in ':' opens one, indented
// lines are its items ("none" makes it empty), a "Name: value" line is a field.
std::string SummaryJson(const std::string& text) {
  std::istringstream in(text);
  std::string line, out = "{\"sections\": [", fields;
  bool open = false, firstSection = true, firstItem = true;
  auto close = [&] {
    if (open) out += "]}";
    open = false;
  };
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == ' ') {
      if (!open) continue;
      std::string item = line.substr(line.find_first_not_of(' '));
      if (item == "none") continue;
      out += std::string(firstItem ? "" : ", ") + Json(line.substr(2));
      firstItem = false;
      continue;
    }
    if (line.back() == ':') {
      close();
      out += std::string(firstSection ? "" : ", ") + "{\"title\": " + Json(line.substr(0, line.size() - 1)) +
             ", \"lines\": [";
      firstSection = false;
      firstItem = true;
      open = true;
      continue;
    }
    close();
    size_t colon = line.find(": ");
    if (colon != std::string::npos) fields += ", " + Json(line.substr(0, colon)) + ": " + Json(line.substr(colon + 2));
  }
  close();
  return out + "], \"text\": " + Json(text) + fields + "}";
}

class Machine {
 public:
  explicit Machine(Hub& hub) : hub_(hub) {}

  // Renders the screen and hands the snapshot over; the screen number grows
  // only when the picture changed.
  void Publish() {
    win16::RenderScreen();
    auto png = std::make_shared<std::string>();
    std::vector<uint8_t> bytes;
    std::string error;
    if (win16::EncodeScreenPng(&bytes, &error)) png->assign(bytes.begin(), bytes.end());
    std::string windows = WindowsJson(), boxes = BoxesJson();
    const auto& lines = win16::TranscriptLines();
    std::lock_guard<std::mutex> lock(hub_.m);
    if (!hub_.snap.png || *hub_.snap.png != *png) {
      hub_.snap.png = png;
      hub_.snap.screen++;
    }
    hub_.snap.windows = std::move(windows);
    hub_.snap.boxes = std::move(boxes);
    CopyTranscript(lines);
  }

  // Called when the machine waits for the person: publishes, then blocks
  // until an event or the stop.
  bool Wait(const char* waiting, win16::InputEvent* out) {
    if (!observer_) {
      // The end screen is published as the run ends, before its windows go.
      observer_ = win16::AddScreenObserver([this](win16::ScreenEvent e, HWND) {
        if (e == win16::ScreenEvent::RunEnd) Publish();
      });
    }
    bool idle;
    {
      std::lock_guard<std::mutex> lock(hub_.m);
      idle = hub_.queue.empty();
    }
    if (idle) Publish();
    std::unique_lock<std::mutex> lock(hub_.m);
    hub_.waiting = waiting;
    hub_.cv.wait(lock, [&] { return hub_.stop || !hub_.queue.empty(); });
    hub_.waiting = nullptr;
    if (hub_.stop) return false;
    *out = hub_.queue.front();
    hub_.queue.pop_front();
    return true;
  }

  void Finish(int code, const std::string& summary) {
    std::lock_guard<std::mutex> lock(hub_.m);
    CopyTranscript(win16::TranscriptLines());
    hub_.running = false;
    hub_.exitCode = code;
    hub_.summary = SummaryJson(summary);
  }

 private:
  void CopyTranscript(const std::vector<std::string>& lines) {
    for (size_t i = hub_.events.size(); i < lines.size(); i++) hub_.events.push_back(lines[i]);
  }
  Hub& hub_;
  int observer_ = 0;
};

// --- The HTTP side -------------------------------------------------------------------
std::string CookieToken(const httplib::Request& req) {
  std::string cookies = req.get_header_value("Cookie");
  std::string want = std::string(kCookie) + "=";
  size_t at = 0;
  while (at < cookies.size()) {
    size_t end = cookies.find(';', at);
    if (end == std::string::npos) end = cookies.size();
    std::string part = cookies.substr(at, end - at);
    part.erase(0, part.find_first_not_of(' '));
    if (part.compare(0, want.size(), want) == 0) return part.substr(want.size());
    at = end + 1;
  }
  return "";
}

void Plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void SetUpRoutes(httplib::Server& server, Hub& hub, const std::string& token) {
  server.set_payload_max_length(kMaxBody);
  server.set_tcp_nodelay(true);  // small answers go out at once, not after the peer's delayed ACK
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(1000);
  server.set_default_headers(
      {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});

  // Every request: from the loopback interface, within the rate, with the token.
  server.set_pre_routing_handler([&hub, token](const httplib::Request& req, httplib::Response& res) {
    if (req.remote_addr != "127.0.0.1") {
      Plain(res, 403, "only the loopback interface is served");
      return httplib::Server::HandlerResponse::Handled;
    }
    {
      std::lock_guard<std::mutex> lock(hub.m);
      uint64_t now = NowMs();
      hub.tokens = std::min(hub.rate, hub.tokens + double(now - hub.refilled) * hub.rate / 1000);
      hub.refilled = now;
      if (hub.tokens < 1) {
        res.set_header("Retry-After", "1");
        Plain(res, 429, "too many requests");
        return httplib::Server::HandlerResponse::Handled;
      }
      hub.tokens -= 1;
    }
    std::string given = req.has_param("token") ? req.get_param_value("token") : CookieToken(req);
    if (!SameSecret(given, token)) {
      Plain(res, 403, "the token is missing or wrong");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/", [token](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; img-src 'self' blob:; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                   "connect-src 'self'");
    res.set_content(kLivePage, "text/html; charset=utf-8");
  });

  server.Get("/screen.png", [&hub](const httplib::Request&, httplib::Response& res) {
    std::shared_ptr<const std::string> png;
    uint64_t screen;
    {
      std::lock_guard<std::mutex> lock(hub.m);
      png = hub.snap.png;
      screen = hub.snap.screen;
    }
    if (!png || png->empty()) return Plain(res, 503, "the screen is not there yet");
    res.set_header("X-Screen", std::to_string(screen));
    res.set_content(*png, "image/png");
  });

  server.Get("/state", [&hub](const httplib::Request&, httplib::Response& res) {
    std::string body;
    {
      std::lock_guard<std::mutex> lock(hub.m);
      body = "{\"running\": " + std::string(hub.running ? "true" : "false") +
             ", \"exit\": " + (hub.exitCode ? std::to_string(*hub.exitCode) : "null") +
             ", \"screen\": " + std::to_string(hub.snap.screen) +
             ", \"waiting\": " + (hub.waiting ? "\"" + std::string(hub.waiting) + "\"" : "null") +
             ", \"events\": " + std::to_string(hub.events.size()) + ", \"windows\": " + hub.snap.windows +
             ", \"boxes\": " + hub.snap.boxes + ", \"summary\": " + hub.summary + "}";
    }
    res.set_content(body, "application/json");
  });

  server.Get("/events", [&hub](const httplib::Request& req, httplib::Response& res) {
    size_t from = 0;
    if (req.has_param("from")) {
      const std::string v = req.get_param_value("from");
      if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        return Plain(res, 400, "from= must be a line number");
      from = size_t(std::stoul(v));
    }
    std::string body;
    size_t total;
    {
      std::lock_guard<std::mutex> lock(hub.m);
      total = hub.events.size();
      for (size_t i = from; i < total; i++) body += hub.events[i] + "\n";
    }
    res.set_header("X-Next", std::to_string(std::max(from, total)));
    res.set_content(body, "application/x-ndjson");
  });

  server.Post("/input", [&hub](const httplib::Request& req, httplib::Response& res) {
    std::vector<win16::InputEvent> events;
    std::string why;
    {
      std::lock_guard<std::mutex> lock(hub.m);
      if (!hub.running) return Plain(res, 409, "the run has ended");
    }
    if (!ParseInputAction(req.body, NowMs(), &events, &why)) return Plain(res, 400, why);
    {
      std::lock_guard<std::mutex> lock(hub.m);
      if (!hub.running) return Plain(res, 409, "the run has ended");
      if (hub.queue.size() + events.size() > kMaxQueuedEvents) {
        res.set_header("Retry-After", "1");
        return Plain(res, 503, "the machine has too much input waiting");
      }
      for (const auto& e : events) hub.queue.push_back(e);
    }
    hub.cv.notify_all();
    Plain(res, 202, "queued");
  });
}

}  // namespace

int Serve(const Options& options, int port, ServeControl& control, std::ostream& err) {
  std::string token;
  if (!NewToken(&token)) {
    err << "hcinstall: --serve: the system's random source failed\n";
    return kExitUnusable;
  }
  Hub hub;
  hub.rate = hub.tokens = control.requestsPerSecond;
  httplib::Server server;
  SetUpRoutes(server, hub, token);
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    err << "hcinstall: --serve: cannot listen on 127.0.0.1:" << port << "\n";
    return kExitUsage;
  }
  std::thread listener([&server] { server.listen_after_bind(); });
  std::string url = "http://127.0.0.1:" + std::to_string(bound) + "/?token=" + token;
  if (control.ready) control.ready(url);

  // The stop flag reaches a machine that waits for the person.
  std::thread watcher([&] {
    while (!control.stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(hub.m);
    hub.stop = true;
    hub.cv.notify_all();
  });

  Machine machine(hub);
  win16::SetLiveInput([&machine](const char* waiting, win16::InputEvent* e) { return machine.Wait(waiting, e); });
  std::ostringstream summary;
  int code = Run(options, summary, err);
  win16::SetLiveInput(nullptr);
  // The summary goes to the page; standard output keeps its one line.
  machine.Finish(code, summary.str());

  watcher.join();
  server.stop();
  listener.join();
  return code;
}

int ServeMain(const Options& options, int port, std::ostream& out, std::ostream& err) {
  // SIGINT and SIGTERM are taken by one thread of ours, not by the default action.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ServeControl control;
  control.ready = [&out](const std::string& url) { out << "Serving the machine at " << url << std::endl; };
  std::thread signals([&] {
    int sig = 0;
    sigwait(&set, &sig);
    control.stop = true;
  });
  int code = Serve(options, port, control, err);
  // Serve returned because of the stop: the signal thread has done its part.
  if (!control.stop.load()) pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  return code;
}

}  // namespace hcinstall
