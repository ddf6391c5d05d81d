// Host-side (modern C++) interface of USER's input: a person's mouse and keys
// arrive here as screen points and key presses, wait in USER's input queue, and
// are turned one at a time, whenever the machine is idle, into the messages
// Windows would send: hit testing, the capture, the focus, message boxes and the
// system menu. The scripted user's clicks go through the same queue.
// The installer's own code never includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win16host/usersim.h"

namespace win16 {

struct InputEvent {
  enum Kind { Down, Up, Move, KeyDown, KeyUp, Char, EndSession };
  Kind kind = Move;
  int16_t x = 0, y = 0;  // screen pixels (pointer events)
  uint8_t vk = 0;        // KeyDown, KeyUp: the virtual key
  uint8_t ch = 0;        // Char: the Windows-1252 character
  bool shift = false;
  bool alt = false;
  // Milliseconds on the source's own clock, for double clicks; 0: the event
  // never makes a double click (the scripted user's).
  uint64_t time = 0;
};

// Appends to USER's input queue.
void QueueInput(const InputEvent& e);
// A press and release at the centre of the window (the scripted user's click).
bool QueueClickAt(HWND hwnd);
size_t PendingInput();

// What lies under a screen point: the window WindowFromPoint finds and its
// WM_NCHITTEST code (HTNOWHERE and 0 for the desktop).
struct HitInfo {
  HWND hwnd = 0;
  int16_t code = HTNOWHERE;
};
HitInfo HitTestPoint(int16_t x, int16_t y);

// --- Live input ------------------------------------------------------------------
// With a live source, nobody answers for the person: when the machine is idle
// and the script is used up, USER asks the source for the next event instead of
// pressing the default button or closing the program, and there is no idle
// limit. `wait` blocks until the person acts; `waiting` says where the program
// waits ("dialog", "messagebox" or "loop"). Returning false ends the run as
// stopped. An empty function goes back to the scripted user alone.
using LiveInputSource = std::function<bool(const char* waiting, InputEvent* out)>;
void SetLiveInput(LiveInputSource source);

// --- The system menu on screen -------------------------------------------------------
struct OpenMenuItem {
  std::string text;   // without the accelerator
  std::string accel;  // the text after a tab ("Alt+F4"), or empty
  UINT id = 0;
  UINT flags = 0;  // MF_GRAYED, MF_SEPARATOR, ...
  RECT rect{};     // screen pixels
};
struct OpenMenuInfo {
  HWND hwnd = 0;    // the window whose system menu is open (0: the innermost message box's)
  RECT rect{};      // the pop-up, screen pixels
  int hilite = -1;  // the highlighted item
  std::vector<OpenMenuItem> items;
};
// The system menu open on screen; false when none is.
bool GetOpenMenu(OpenMenuInfo* out);
// Opens the window's system menu below its system-menu box (as a click on the
// box would); false when the window has none.
bool OpenSystemMenu(HWND hwnd);

// --- Message boxes on screen ------------------------------------------------------
// The places of a message box's parts, as the screen draws it; the screen
// layer supplies the layout (no layout: boxes take no pointer input).
struct MessageBoxLayout {
  RECT frame{};
  RECT caption{};  // the caption band, the system-menu box included
  RECT sysBox{};
  std::vector<std::pair<int16_t, RECT>> buttons;  // button id and place
};
using MessageBoxLayoutHook = std::function<bool(const MessageBoxInfo&, MessageBoxLayout*)>;
void SetMessageBoxLayoutHook(MessageBoxLayoutHook hook);
bool LayOutMessageBox(const MessageBoxInfo& box, MessageBoxLayout* out);
// The button of the innermost box shown pushed (0 for none).
int16_t PushedBoxButton();

// --- Moving windows ------------------------------------------------------------------
// While a window or message box is being moved (its caption dragged, or Move
// chosen on its system menu) the screen shows the dotted outline of its frame
// where it would go; the window moves when the move ends. False when no move
// is under way.
bool GetMoveOutline(RECT* out);

// --- Key names --------------------------------------------------------------------
// The keys a person's page and the scripted user name: enter escape tab space
// backspace delete left right home end f4 up down, in any case, after any of
// the prefixes "shift+" and "alt+" (the scripted user's form; the page sends
// the modifiers apart). False for another name.
bool ParseKeyName(std::string_view name, uint8_t* vk, bool* shift, bool* alt);

// The push button shown pushed in (pressed with the mouse and still under it).
bool IsButtonPushed(HWND hwnd);

}  // namespace win16
