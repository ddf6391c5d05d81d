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
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "win16host/dialogsim.h"
#include "win16host/inputsim.h"
#include "win16host/machine.h"
#include "win16host/screen.h"
#include "win16host/usersim.h"

extern const char kLivePage[];

namespace hcinstall {

namespace {

constexpr size_t kMaxBody = 64 * 1024;
constexpr size_t kMaxQueuedEvents = 4096;
constexpr const char* kCookie = "hctoken";

uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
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
// Windows-1252 in 0x80-0x9F by code point (0: unassigned, kept as the byte).
const uint16_t k1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The platform's text (Windows-1252 bytes) as a JSON string.
std::string Json(const std::string& ansi) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : ansi) {
    unsigned code = c;
    if (c >= 0x80 && c < 0xA0 && k1252[c - 0x80]) code = k1252[c - 0x80];
    if (code == '"' || code == '\\') {
      out += '\\';
      out += char(code);
    } else if (code >= 0x20 && code < 0x7F) {
      out += char(code);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", code);
      out += buf;
    }
  }
  return out + "\"";
}

// A code point as Windows-1252, or -1 when the code page has no such character.
int AnsiOf(uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code < 0x100)) return int(code);
  for (int i = 0; i < 32; i++)
    if (k1252[i] && k1252[i] == code) return 0x80 + i;
  return -1;
}

// A flat JSON object of strings, numbers and booleans: the body of POST /input.
struct JsonValue {
  enum Kind { String, Number, Bool, Null } kind = Null;
  std::u32string text;
  double number = 0;
  bool flag = false;
};

class FlatJson {
 public:
  explicit FlatJson(const std::string& s) : s_(s) {}
  bool Parse(std::map<std::string, JsonValue>* out, std::string* why) {
    Blanks();
    if (!Take('{')) return Fail("a JSON object was expected", why);
    Blanks();
    if (Take('}')) return End(why);
    for (;;) {
      Blanks();
      std::u32string key;
      if (!String(&key)) return Fail("a quoted key was expected", why);
      Blanks();
      if (!Take(':')) return Fail("':' was expected", why);
      Blanks();
      JsonValue v;
      if (!Value(&v)) return Fail("a string, number, true, false or null was expected", why);
      std::string k;
      for (char32_t c : key) k += c < 0x80 ? char(c) : '?';
      if (out->count(k)) return Fail("the key \"" + k + "\" appears twice", why);
      (*out)[k] = std::move(v);
      Blanks();
      if (Take(',')) continue;
      if (Take('}')) return End(why);
      return Fail("',' or '}' was expected", why);
    }
  }

 private:
  bool Fail(const std::string& what, std::string* why) {
    *why = "malformed JSON at byte " + std::to_string(i_ + 1) + ": " + what;
    return false;
  }
  bool End(std::string* why) {
    Blanks();
    return i_ == s_.size() ? true : Fail("nothing may follow the object", why);
  }
  void Blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) i_++;
  }
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool Hex4(uint32_t* v) {
    if (i_ + 4 > s_.size()) return false;
    *v = 0;
    for (int k = 0; k < 4; k++) {
      char c = s_[i_++];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      *v = *v * 16 + uint32_t(d);
    }
    return true;
  }
  // UTF-8 with escapes, into code points.
  bool String(std::u32string* out) {
    if (!Take('"')) return false;
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        char e = s_[i_++];
        uint32_t u;
        switch (e) {
          case '"': case '\\': case '/': out->push_back(char32_t(e)); break;
          case 'b': out->push_back(8); break;
          case 'f': out->push_back(12); break;
          case 'n': out->push_back(10); break;
          case 'r': out->push_back(13); break;
          case 't': out->push_back(9); break;
          case 'u':
            if (!Hex4(&u)) return false;
            if (u >= 0xD800 && u < 0xDC00) {  // a surrogate pair
              uint32_t lo;
              if (!Take('\\') || !Take('u') || !Hex4(&lo) || lo < 0xDC00 || lo >= 0xE000) return false;
              u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            } else if (u >= 0xDC00 && u < 0xE000) {
              return false;
            }
            out->push_back(char32_t(u));
            break;
          default: return false;
        }
        continue;
      }
      if (c < 0x80) {
        out->push_back(c);
        continue;
      }
      int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      if (extra < 0 || i_ + size_t(extra) > s_.size()) return false;
      uint32_t u = c & (0x3F >> extra);
      for (int k = 0; k < extra; k++) {
        unsigned char d = static_cast<unsigned char>(s_[i_++]);
        if ((d & 0xC0) != 0x80) return false;
        u = (u << 6) | (d & 0x3F);
      }
      static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      if (u < kMin[extra] || u > 0x10FFFF || (u >= 0xD800 && u < 0xE000)) return false;
      out->push_back(char32_t(u));
    }
    return false;
  }
  bool Value(JsonValue* v) {
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '"') return v->kind = JsonValue::String, String(&v->text);
    if (s_.compare(i_, 4, "true") == 0) return i_ += 4, v->kind = JsonValue::Bool, v->flag = true, true;
    if (s_.compare(i_, 5, "false") == 0) return i_ += 5, v->kind = JsonValue::Bool, true;
    if (s_.compare(i_, 4, "null") == 0) return i_ += 4, v->kind = JsonValue::Null, true;
    size_t start = i_;
    if (c == '-') i_++;
    while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E' ||
                              s_[i_] == '+' || s_[i_] == '-'))
      i_++;
    if (i_ == start) return false;
    try {
      size_t used = 0;
      v->number = std::stod(s_.substr(start, i_ - start), &used);
      if (used != i_ - start) return false;
    } catch (...) {
      return false;
    }
    v->kind = JsonValue::Number;
    return true;
  }
  const std::string& s_;
  size_t i_ = 0;
};

struct KeyName {
  const char* name;
  uint8_t vk;
};
constexpr KeyName kKeys[] = {{"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},   {"space", VK_SPACE},
                             {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"left", VK_LEFT}, {"right", VK_RIGHT},
                             {"home", VK_HOME},      {"end", VK_END},       {"f4", VK_F4},     {"up", VK_UP},
                             {"down", VK_DOWN}};

// One POST /input body as the machine's events (a click is a press and a
// release); false with the reason for a body that is not one valid action.
bool ParseAction(const std::string& body, std::vector<win16::InputEvent>* events, std::string* why) {
  std::map<std::string, JsonValue> f;
  if (!FlatJson(body).Parse(&f, why)) return false;
  auto text = [&](const char* key, std::string* out) {
    auto it = f.find(key);
    if (it == f.end() || it->second.kind != JsonValue::String) return false;
    out->clear();
    for (char32_t c : it->second.text) out->push_back(c < 0x80 ? char(c) : '?');
    return true;
  };
  auto flag = [&](const char* key) {
    auto it = f.find(key);
    return it != f.end() && it->second.kind == JsonValue::Bool && it->second.flag;
  };
  std::string action;
  if (!text("action", &action)) return *why = "\"action\" (a string) is missing", false;
  win16::InputEvent e;
  e.time = NowMs();
  e.shift = flag("shift");
  e.alt = flag("alt");
  auto point = [&]() {
    auto x = f.find("x"), y = f.find("y");
    if (x == f.end() || y == f.end() || x->second.kind != JsonValue::Number || y->second.kind != JsonValue::Number)
      return *why = "\"x\" and \"y\" (numbers) are needed", false;
    double px = x->second.number, py = y->second.number;
    if (px != double(int64_t(px)) || py != double(int64_t(py))) return *why = "\"x\" and \"y\" must be whole", false;
    if (px < 0 || py < 0 || px >= win16::kScreenWidth || py >= win16::kScreenHeight)
      return *why = "the point is off the 640x480 screen", false;
    e.x = int16_t(px), e.y = int16_t(py);
    return true;
  };
  using K = win16::InputEvent;
  if (action == "click" || action == "down" || action == "up" || action == "move") {
    if (!point()) return false;
    if (action == "click") {
      e.kind = K::Down;
      events->push_back(e);
      e.kind = K::Up;
    } else {
      e.kind = action == "down" ? K::Down : action == "up" ? K::Up : K::Move;
    }
    events->push_back(e);
    return true;
  }
  if (action == "key") {
    std::string name;
    if (!text("key", &name)) return *why = "\"key\" (a string) is missing", false;
    for (const KeyName& k : kKeys)
      if (name == k.name) {
        e.vk = k.vk;
        e.kind = K::KeyDown;
        events->push_back(e);
        e.kind = K::KeyUp;
        events->push_back(e);
        return true;
      }
    return *why = "unknown key \"" + name + "\"", false;
  }
  if (action == "type") {
    auto it = f.find("text");
    if (it == f.end() || it->second.kind != JsonValue::String) return *why = "\"text\" (a string) is missing", false;
    for (char32_t c : it->second.text) {
      int ansi = AnsiOf(uint32_t(c));
      if (ansi < 0) return *why = "the text holds a character Windows-1252 does not have", false;
      e.kind = K::Char;
      e.ch = uint8_t(ansi);
      events->push_back(e);
    }
    return true;
  }
  if (action == "endsession") {
    e.kind = K::EndSession;
    events->push_back(e);
    return true;
  }
  return *why = "unknown action \"" + action + "\"", false;
}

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
    out += "{\"caption\": " + Json(box.caption) + ", \"text\": " + Json(box.text) + ", \"buttons\": [";
    win16::MessageBoxLayout layout;
    if (win16::LayOutMessageBox(box, &layout))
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
    if (colon != std::string::npos)
      fields += ", " + Json(line.substr(0, colon)) + ": " + Json(line.substr(colon + 2));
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
  server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"}});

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
    if (!ParseAction(req.body, &events, &why)) return Plain(res, 400, why);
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
  control.ready = [&out](const std::string& url) {
    out << "Serving the machine at " << url << std::endl;
  };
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
