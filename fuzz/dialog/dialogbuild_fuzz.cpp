// Dialogs built from template bytes and run by the scripted user: the input is
// a script, a NUL, then the template. The dialog is refused (-1) exactly when
// the template does not parse, or else runs to the end the script or the
// Escape key after it gives it (or is stopped as hung when nothing can end
// it), and leaves no window of its own behind.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win16/windows.h"
#include "win16host/dialogsim.h"
#include "win16host/machine.h"
#include "win16host/screen.h"
#include "win16host/usersim.h"
#include "../scratch.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Puts text into the controls as the installer's dialog does, and ends on
// commands 1 to 3 (Escape sends 2).
BOOL Proc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemText(hDlg, 5, "C:\\DAZARUZI");
    SendDlgItemMessage(hDlg, 5, EM_LIMITTEXT, 149, 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && wParam >= 1 && wParam <= 3) {
    char text[160];
    GetDlgItemText(hDlg, 5, text, sizeof text);
    EndDialog(hDlg, int16_t(wParam));
    return TRUE;
  }
  return FALSE;
}

void Setup() {
  g_dir = fuzzing::ScratchDir("dialog");
  fs::create_directories(g_dir / "c" / "WINDOWS");
  std::ofstream(g_dir / "machine.ini") << "[Drives]\nC = c\n[Machine]\nClock = 1995-01-05 10:30:00\nClockStep = 1\n"
                                          "[Display]\nFonts = fixed\n";
  std::atexit([] {
    win16::CloseMachine();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  if (size > 4096) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul == std::string::npos) return 0;
  std::string script = input.substr(0, nul) + "; key escape";
  std::span<const uint8_t> bytes(data + nul + 1, size - nul - 1);

  // The machine is opened afresh now and then, so that its transcript does not
  // grow without end over a long run (opening it for every input would make
  // the run several times slower).
  static unsigned runs = 0;
  std::string error;
  if (runs++ % 1024 == 0) {
    if (!win16::OpenMachine(g_dir, &error)) std::abort();
    win16::SetFontMode(win16::FontMode::Fixed);
  }
  win16::ResetUser();
  if (!win16::SetScript(script, &error)) return 0;
  const HINSTANCE inst = win16::TaskInstance(win16::CurrentTask());
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "FUZZOWNER";
  wc.hInstance = inst;
  RegisterClass(&wc);
  HWND owner =
      CreateWindow("FUZZOWNER", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, 0, 0, inst, nullptr);
  if (!owner) std::abort();

  win16::DialogTemplate t;
  const bool parses = win16::ParseDialogTemplate(bytes, &t, &error);
  int16_t result;
  try {
    result = win16::DialogBoxFromTemplate(inst, bytes, owner, Proc, "FUZZ");
  } catch (const win16::RunStopped&) {
    // A dialog nobody can end (its Cancel button disabled, say): the platform
    // stops the run, as it stops a program that hangs.
    return 0;
  } catch (const win16::SessionEnded&) {
    // The script ended the Windows session: the dialog went with it.
    return 0;
  }
  if (!parses && result != -1) std::abort();
  if (parses && result != -1 && (result < 1 || result > 3)) std::abort();
  for (HWND w : win16::TopLevelWindows())
    if (w != owner) std::abort();
  DestroyWindow(owner);
  return 0;
}
