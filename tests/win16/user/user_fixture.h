// Shared helpers for the USER tests: a recording window procedure, a fresh
// USER for every test, and a look at the transcript lines written by the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win16/windows.h"
#include "win16host/machine.h"
#include "win16host/usersim.h"

namespace usertest {

struct Msg {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  HTASK task;  // the task current while the procedure ran
};

inline std::vector<Msg> gLog;
// Return a value to handle the message; nullopt passes it to DefWindowProc.
inline std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> gHandler;

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  gLog.push_back(Msg{hwnd, msg, wParam, lParam, win16::CurrentTask()});
  if (gHandler)
    if (auto r = gHandler(hwnd, msg, wParam, lParam)) return *r;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline BOOL RegisterTestClass(const char* name, HINSTANCE hinst, UINT style = 0, int16_t extra = 0) {
  WNDCLASS wc{};
  wc.style = style;
  wc.lpfnWndProc = RecordingProc;
  wc.cbWndExtra = extra;
  wc.hInstance = hinst;
  wc.lpszClassName = name;
  return RegisterClass(&wc);
}

// Messages received by one window, in order.
inline std::vector<UINT> MessagesOf(HWND hwnd) {
  std::vector<UINT> out;
  for (const Msg& m : gLog)
    if (m.hwnd == hwnd) out.push_back(m.msg);
  return out;
}

inline std::vector<UINT> Only(const std::vector<UINT>& msgs, std::initializer_list<UINT> keep) {
  std::vector<UINT> out;
  for (UINT m : msgs)
    for (UINT k : keep)
      if (m == k) out.push_back(m);
  return out;
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetUser();
    gLog.clear();
    gHandler = nullptr;
    base_ = win16::TranscriptLines().size();
  }
  void TearDown() override {
    gHandler = nullptr;
    win16::SetDcHooks({});
    win16::SetScreenHook(nullptr);
    win16::ResetUser();
  }

  // Transcript lines written since the test began, optionally only one event.
  std::vector<std::string> Events(const char* event = nullptr) const {
    std::vector<std::string> out;
    const auto& lines = win16::TranscriptLines();
    std::string tag = event ? std::string("{\"event\":\"") + event + "\"" : "";
    for (size_t i = base_; i < lines.size(); ++i)
      if (!event || lines[i].rfind(tag, 0) == 0) out.push_back(lines[i]);
    return out;
  }

  size_t base_ = 0;
};

}  // namespace usertest
