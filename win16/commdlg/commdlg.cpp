// COMMDLG's open-file dialog: a dialog with a file-name field, the current
// directory and OK and Cancel. It starts in the initial directory (else the
// current one); a name that is a directory changes into it, a file name ends the
// dialog with the file's directory current and the path and title filled in.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "win16/commdlg.h"
#include "win16/dos.h"
#include "win16/user.h"
#include "win16host/dialogsim.h"
#include "win16host/machine.h"
#include "win16host/text.h"

namespace {

// Control identifiers of the platform's file dialogs.
constexpr int16_t kIdFileName = 0x0480;   // edt1
constexpr int16_t kIdDirectory = 0x0440;  // stc1
constexpr int16_t kIdFileLabel = 0x0442;  // stc3

// The code that CommDlgExtendedError reports. GetOpenFileName clears it on entry and sets it again
// before returning, so 0 after a FALSE result means the dialog ended without an error, as on
// Cancel.
DWORD g_lastError = 0;

// State of one run of the dialog. It lives on the stack of GetOpenFileName; the error set by OnOk
// travels through it to g_lastError.
struct OpenState {
  LPOPENFILENAME ofn = nullptr;
  std::string pattern;  // the first pattern of the filter
  DWORD error = 0;
};
OpenState* g_open = nullptr;  // the dialog running now (the procedure has no extra data)

using win16::text::Lower;

// Gives an empty string when _getcwd fails. ChangeDir rejects such a string by its length test, so
// restoring an unknown directory does nothing.
std::string CurrentDir() {
  char buf[150];
  return _getcwd(buf, int16_t(sizeof buf)) ? std::string(buf) : std::string();
}

// Needs a path with a drive letter. The drive is selected first because _chdir alone does not
// switch drives; _chdrive counts from 1, so "c:\x" selects drive 3. When _chdir then fails, the
// new drive stays selected.
bool ChangeDir(const std::string& dosDir) {
  if (dosDir.size() < 2 || dosDir[1] != ':') return false;
  char letter = dosDir[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  if (_chdrive(int16_t(letter - 'A' + 1)) != 0) return false;
  return _chdir(dosDir.c_str()) == 0;
}

// The filter holds pairs of NUL-terminated strings, label then pattern, so the first pattern
// starts just after the label's NUL. A filter with a label alone still needs a second NUL, because
// that byte is read; it then yields *.* like a null or empty filter.
std::string FirstPattern(LPCSTR filter) {
  if (!filter || !*filter) return "*.*";
  const char* pattern = filter + strlen(filter) + 1;
  return *pattern ? std::string(pattern) : std::string("*.*");
}

void ShowDirectory(HWND hDlg) { SetDlgItemText(hDlg, kIdDirectory, Lower(CurrentDir()).c_str()); }

void Warn(HWND hDlg, const std::string& text) {
  LPCSTR title = g_open->ofn->lpstrTitle ? g_open->ofn->lpstrTitle : "Open";
  MessageBox(hDlg, text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
}

// Copies s into a caller's buffer of cb bytes, cut to fit.
void CopyOut(LPSTR out, DWORD cb, const std::string& s) {
  // A caller may leave out a buffer, such as the file title, by passing null or size 0. Otherwise
  // one byte is kept for the NUL: a 13-byte buffer takes at most 12 characters.
  if (!out || cb == 0) return;
  size_t n = std::min<size_t>(s.size(), cb - 1);
  memcpy(out, s.data(), n);
  out[n] = 0;
}

// The OK button: act on the typed name as the platform's dialog does.
void OnOk(HWND hDlg) {
  OpenState* st = g_open;
  LPOPENFILENAME ofn = st->ofn;
  char typed[260] = {0};
  GetDlgItemText(hDlg, kIdFileName, typed, int16_t(sizeof typed));
  std::string name(typed);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  // Nothing but blanks was typed: the dialog stays open without a message.
  if (name.empty()) return;

  win16::ResolvedPath target;
  if (name.find_first_of("*?") != std::string::npos) {
    // A pattern: its directory part (if any) becomes current, the rest the filter.
    size_t cut = name.find_last_of("\\:");
    if (cut != std::string::npos) {
      // The separator stays with the directory: "c:\data\*.txt" splits into "c:\data\" and
      // "*.txt", and "c:*.txt" into "c:" and "*.txt".
      std::string dir = name.substr(0, cut + 1);
      if (!win16::ResolveDosPath(dir, &target) || !ChangeDir(target.dos)) {
        Warn(hDlg, name + "\nPath not found.\nPlease verify the correct path was given.");
        return;
      }
    }
    // Reached only once the directory part was accepted, so a bad path leaves the old pattern in
    // force.
    st->pattern = cut == std::string::npos ? name : name.substr(cut + 1);
    SetDlgItemText(hDlg, kIdFileName, st->pattern.c_str());
    ShowDirectory(hDlg);
    return;
  }
  if (!win16::ResolveDosPath(name, &target)) {
    Warn(hDlg, name + "\nThe filename is not valid.");
    return;
  }
  std::error_code ec;
  // With an error code argument the check returns false instead of throwing, so a path that does
  // not exist falls through to the file handling below.
  if (std::filesystem::is_directory(target.host, ec)) {
    ChangeDir(target.dos);
    SetDlgItemText(hDlg, kIdFileName, st->pattern.c_str());
    ShowDirectory(hDlg);
    return;
  }
  size_t slash = target.dos.find_last_of('\\');
  // A backslash at index 2 belongs to the root and must stay: "C:\A.TXT" gives "C:\", whereas
  // "C:\DIR\A.TXT" gives "C:\DIR". A bare "C:" would mean the drive's current directory.
  std::string dir = target.dos.substr(0, slash == 2 ? 3 : slash);
  std::string file = target.dos.substr(slash + 1);
  win16::ResolvedPath dirPath;
  if (!win16::ResolveDosPath(dir, &dirPath) || !std::filesystem::is_directory(dirPath.host, ec)) {
    Warn(hDlg, name + "\nPath not found.\nPlease verify the correct path was given.");
    return;
  }
  // The directory must exist in every case, but the file itself only when the caller set this
  // flag; otherwise a new name is accepted.
  if ((ofn->Flags & OFN_FILEMUSTEXIST) && !std::filesystem::is_regular_file(target.host, ec)) {
    Warn(hDlg, Lower(file) + "\nFile not found.\nPlease verify the correct filename was given.");
    return;
  }

  // The platform's dialog hands back lower-case names.
  std::string full = Lower(target.dos);
  if (full.size() + 1 > ofn->nMaxFile) {
    // Too small: the first word of the buffer receives the size needed.
    if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
      // Low byte first, counting the NUL: a needed size of 300 (0x012C) is stored as 0x2C, 0x01.
      ofn->lpstrFile[0] = char(BYTE(full.size() + 1));
      ofn->lpstrFile[1] = char(BYTE((full.size() + 1) >> 8));
    }
    st->error = FNERR_BUFFERTOOSMALL;
    EndDialog(hDlg, 0);
    return;
  }
  CopyOut(ofn->lpstrFile, ofn->nMaxFile, full);
  // Both offsets index the returned path. For "c:\dir\a.txt" the name is at 7 and the extension at
  // 9, just past the dot; without a dot the extension offset points at the final NUL.
  size_t nameAt = full.find_last_of('\\') + 1;
  ofn->nFileOffset = UINT(nameAt);
  size_t dot = full.find('.', nameAt);
  ofn->nFileExtension = UINT(dot == std::string::npos ? full.size() : dot + 1);
  CopyOut(ofn->lpstrFileTitle, ofn->nMaxFileTitle, full.substr(nameAt));
  ChangeDir(dirPath.dos);
  EndDialog(hDlg, 1);
}

BOOL FileOpenDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (msg) {
    case WM_INITDIALOG: {
      LPOPENFILENAME ofn = g_open->ofn;
      if (ofn->lpstrTitle) SetWindowText(hDlg, ofn->lpstrTitle);
      // A name already in the caller's buffer takes precedence over the pattern, so the buffer
      // must hold a valid string, empty if there is no suggestion, before the call.
      std::string initial = ofn->lpstrFile && ofn->lpstrFile[0] ? std::string(ofn->lpstrFile) : g_open->pattern;
      SetDlgItemText(hDlg, kIdFileName, initial.c_str());
      ShowDirectory(hDlg);
      return TRUE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) {
        OnOk(hDlg);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(hDlg, 0);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// Builds the dialog in memory, so no resource is needed. The identifiers given here must match
// those used by OnOk and ShowDirectory; the label with -1 is never addressed.
std::vector<uint8_t> OpenDialogTemplate() {
  using namespace win16;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.x = 36;
  t.y = 24;
  t.cx = 200;
  t.cy = 70;
  t.caption = "Open";
  t.hasFont = true;
  t.pointSize = 8;
  t.faceName = "Helv";
  auto item = [](int16_t x, int16_t y, int16_t cx, int16_t cy, int16_t id, DWORD style, const char* cls,
                 const char* text) {
    DialogItemTemplate i;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy, i.id = uint16_t(id), i.style = style | WS_CHILD | WS_VISIBLE;
    i.className = cls;
    i.text.text = text;
    return i;
  };
  t.items = {
      item(6, 6, 76, 10, kIdFileLabel, SS_LEFT, "STATIC", "File &Name:"),
      item(6, 16, 130, 12, kIdFileName, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, "EDIT", ""),
      item(6, 34, 40, 10, -1, SS_LEFT, "STATIC", "Directory:"),
      item(48, 34, 146, 10, kIdDirectory, SS_LEFT, "STATIC", ""),
      item(144, 6, 50, 14, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, "BUTTON", "OK"),
      item(144, 24, 50, 14, IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, "BUTTON", "Cancel"),
  };
  return BuildDialogTemplate(t);
}

}  // namespace

BOOL GetOpenFileName(LPOPENFILENAME ofn) {
  g_lastError = 0;
  if (!ofn || ofn->lStructSize != OPENFILENAME_SIZE) {
    g_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // A non-null g_open means a dialog is already running. A nested call is refused, since the
  // dialog procedure can serve only one state at a time.
  if (!ofn->lpstrFile || ofn->nMaxFile == 0 || g_open) {
    g_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  // Taken before the initial directory is applied, so that a cancelled dialog can undo that change
  // too.
  std::string savedDir = CurrentDir();
  if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
    win16::ResolvedPath dir;
    if (win16::ResolveDosPath(ofn->lpstrInitialDir, &dir)) ChangeDir(dir.dos);
  }
  std::string startDir = CurrentDir();

  OpenState st;
  st.ofn = ofn;
  st.pattern = FirstPattern(ofn->lpstrFilter);
  // The dialog procedure reads this from its first message on, so it must be set before the dialog
  // is created and cleared before st goes out of scope.
  g_open = &st;
  std::vector<uint8_t> tmpl = OpenDialogTemplate();
  int16_t r = win16::DialogBoxFromTemplate(ofn->hInstance, tmpl, ofn->hwndOwner, FileOpenDlgProc, "FILEOPEN");
  g_open = nullptr;

  // OnOk ends the dialog with 1 for an accepted file and 0 for a buffer that is too small; Cancel
  // also gives 0, and a negative value means the dialog could not be run.
  BOOL chosen = r == 1;
  if (r < 0) st.error = CDERR_DIALOGFAILURE;
  g_lastError = st.error;
  if (!chosen || (ofn->Flags & OFN_NOCHANGEDIR)) ChangeDir(savedDir);
  // Logged after the directory was restored, so "cwd" is what the caller will find, while "dir" is
  // where the dialog began.
  win16::Transcript("GetOpenFileName", {{"title", ofn->lpstrTitle ? ofn->lpstrTitle : ""},
                                        {"dir", startDir},
                                        {"result", int(chosen)},
                                        {"file", chosen ? std::string(ofn->lpstrFile) : std::string()},
                                        {"cwd", CurrentDir()}});
  return chosen;
}

DWORD CommDlgExtendedError(void) { return g_lastError; }
