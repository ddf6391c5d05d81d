// The Program Manager task: a top-level window that answers WM_DDE_INITIATE
// for PROGMAN/PROGMAN and carries out the command strings of WM_DDE_EXECUTE.
// Every DDE message it receives or sends is recorded as a Dde event.
#include <strings.h>

#include <cstring>
#include <memory>

#include "win16/windows.h"
#include "win16host/machine.h"
#include "win16host/progman.h"
#include "win16host/usersim.h"
#include "win16host/text.h"

namespace win16::progman {

namespace {

constexpr char kClassName[] = "Progman";
constexpr WORD kAckPositive = 0x8000;  // fAck of the DDE status word

Mode gMode = Mode::Answer;
HWND gPrimary = 0;
HWND gSecondary = 0;
int gWindows = 0;
HTASK gTask = 0;
std::unique_ptr<Manager> gManager;  // the task's groups, loaded when it starts

std::string AtomName(ATOM atom) {
  if (atom == 0) return "";
  char name[256];
  UINT n = GlobalGetAtomName(atom, name, sizeof name);
  return std::string(name, n);
}

bool Matches(ATOM atom) {
  if (atom == 0) return true;  // a null atom asks for any application or topic
  std::string name = AtomName(atom);
  return name.size() == 7 && strncasecmp(name.c_str(), "PROGMAN", 7) == 0;
}

// False when the handle names no memory block.
bool CommandText(HGLOBAL h, std::string* text) {
  DWORD size = GlobalSize(h);
  const char* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return false;
  text->assign(p, strnlen(p, size));
  GlobalUnlock(h);
  return true;
}

void PostAck(HWND server, HWND client, WORD status, HGLOBAL hCommands) {
  Transcript("Dde", {{"message", "WM_DDE_ACK"},
                     {"from", int(server)},
                     {"to", int(client)},
                     {"status", int(status)},
                     {"positive", (status & kAckPositive) != 0}});
  PostMessage(client, WM_DDE_ACK, server, MAKELPARAM(status, hCommands));
}

void OnExecute(HWND server, HWND client, HGLOBAL hCommands) {
  std::string text;
  bool readable = CommandText(hCommands, &text);
  Transcript("Dde", {{"message", "WM_DDE_EXECUTE"},
                     {"from", int(client)},
                     {"to", int(server)},
                     {"command", text},
                     {"size", int64_t(GlobalSize(hCommands))}});
  if (gMode == Mode::Silent) return;
  if (gMode == Mode::Refuse || !readable) {
    PostAck(server, client, 0, hCommands);
    return;
  }
  Manager& manager = *gManager;
  std::string error;
  bool ok = manager.ExecuteString(text, &error);
  // Commands carried out before a failing one stay carried out, as they do on screen.
  std::string saveError;
  if (!manager.Save(&saveError)) {
    ok = false;
    if (error.empty()) error = saveError;
  }
  if (!ok) Transcript("ProgmanError", {{"error", error}});
  PostAck(server, client, ok ? kAckPositive : 0, hCommands);
  if (ok && manager.exitRequested()) {
    // ExitProgman ends the task, its windows with it, once its queue is empty.
    Transcript("ProgmanExit", {});
    PostQuitMessage(0);
  }
}

LRESULT ServerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DDE_INITIATE: {
      ATOM app = LOWORD(lParam), topic = HIWORD(lParam);
      HWND client = wParam;
      Transcript("Dde", {{"message", "WM_DDE_INITIATE"},
                         {"from", int(client)},
                         {"to", int(hwnd)},
                         {"application", AtomName(app)},
                         {"topic", AtomName(topic)}});
      if (client == hwnd || !Matches(app) || !Matches(topic)) return 0;
      // The answer names the initiate's own atoms: the client deletes those
      // once its broadcast has returned and never looks at the answer's.
      Transcript("Dde", {{"message", "WM_DDE_ACK"},
                         {"from", int(hwnd)},
                         {"to", int(client)},
                         {"application", "PROGMAN"},
                         {"topic", "PROGMAN"}});
      SendMessage(client, WM_DDE_ACK, hwnd, lParam);
      return 0;
    }
    case WM_DDE_EXECUTE: OnExecute(hwnd, wParam, HIWORD(lParam)); return 0;
    case WM_DDE_TERMINATE:
      Transcript("Dde", {{"message", "WM_DDE_TERMINATE"}, {"from", int(wParam)}, {"to", int(hwnd)}});
      if (IsWindow(wParam)) {
        Transcript("Dde", {{"message", "WM_DDE_TERMINATE"}, {"from", int(hwnd)}, {"to", int(wParam)}});
        PostMessage(wParam, WM_DDE_TERMINATE, hwnd, 0);
      }
      return 0;
    case WM_DESTROY:
      if (hwnd == gPrimary) gPrimary = 0;
      if (hwnd == gSecondary) gSecondary = 0;
      --gWindows;
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

bool ConfiguredMode(Mode* mode, std::string* error) {
  std::string value = text::Lower(MachineSetting("ProgramManager", "Mode", "answer"));
  static const std::pair<const char*, Mode> kModes[] = {{"answer", Mode::Answer},
                                                        {"absent", Mode::Absent},
                                                        {"refuse", Mode::Refuse},
                                                        {"silent", Mode::Silent},
                                                        {"twice", Mode::Twice}};
  for (const auto& [name, m] : kModes) {
    if (value == name) {
      *mode = m;
      return true;
    }
  }
  *error = "machine.ini [ProgramManager] Mode=" + value + " is not answer, absent, refuse, silent or twice";
  return false;
}

bool StartProgramManager(std::string* error) {
  gPrimary = gSecondary = 0;
  gWindows = 0;
  gTask = 0;
  gManager.reset();
  if (!ConfiguredMode(&gMode, error)) return false;
  if (gMode == Mode::Absent) return true;

  TaskStart start;
  start.module = "PROGMAN";
  start.recordQuit = false;
  gTask = StartServiceTask(start);
  TaskScope scope(gTask);
  WNDCLASS wc{};
  wc.lpfnWndProc = ServerWndProc;
  wc.hInstance = TaskInstance(gTask);
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = kClassName;
  if (!RegisterClass(&wc)) {
    *error = "Program Manager: cannot register its window class";
    return false;
  }
  gManager = std::make_unique<Manager>();
  // Both servers are plain top-level windows; the second exists only to answer
  // the initiate as well.
  gPrimary = CreateWindow(kClassName, "Program Manager", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, CW_USEDEFAULT,
                          CW_USEDEFAULT, 0, 0, wc.hInstance, nullptr);
  if (!gPrimary) {
    *error = "Program Manager: cannot create its window";
    return false;
  }
  gWindows++;
  if (gMode == Mode::Twice) {
    gSecondary = CreateWindow(kClassName, "Program Manager", WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, 0,
                              0, wc.hInstance, nullptr);
    if (gSecondary) gWindows++;
  }
  return true;
}

bool ProgramManagerRunning() { return gTask != 0 && IsTaskAlive(gTask); }

}  // namespace win16::progman
