// USER: window classes and windows, messages and tasks, painting, message
// boxes, cursors and icons, menus, dialogs, DDE message numbers.
#pragma once

#include "win16/types.h"

// --- Messages -------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
// DefWindowProc answers this by filling with the class brush, so a window that paints its whole
// client area can handle it and return nonzero to avoid flicker.
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSCOMMAND 0x0112
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// Private messages start here, and a number at or above it means something only to the class that
// defines it. The edit control's messages below begin at this same value, so sending them to
// another class of window triggers whatever that class put there.
#define WM_USER 0x0400

// Equal to WM_DDE_INITIATE, so that a range test can run from here to WM_DDE_EXECUTE, 0x03E0 to
// 0x03E8.
#define WM_DDE_FIRST 0x03E0
// In the DDE protocol this message is sent, not posted, and so is the WM_DDE_ACK that answers it.
// The later messages of a conversation are posted.
#define WM_DDE_INITIATE 0x03E0
#define WM_DDE_TERMINATE 0x03E1
#define WM_DDE_ADVISE 0x03E2
#define WM_DDE_UNADVISE 0x03E3
#define WM_DDE_ACK 0x03E4
#define WM_DDE_DATA 0x03E5
#define WM_DDE_REQUEST 0x03E6
#define WM_DDE_POKE 0x03E7
#define WM_DDE_EXECUTE 0x03E8

// The platform uses the low four bits of WM_SYSCOMMAND's wParam itself, so mask before comparing:
// 0xF063 & 0xFFF0 gives 0xF060.
#define SC_CLOSE 0xF060

// WM_ACTIVATE wParam; WM_SIZE wParam.
#define WA_INACTIVE 0
// Both activating values are nonzero, so code that only asks whether the window became active
// should compare with WA_INACTIVE and not with this one.
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

// Edit control messages (WM_USER based in this version of the platform).
#define EM_GETSEL (WM_USER + 0)
// The selection travels in lParam, start in the low word and end in the high word: MAKELPARAM(2,
// 5) selects the characters at 2, 3 and 4.
#define EM_SETSEL (WM_USER + 1)
#define EM_LIMITTEXT (WM_USER + 21)

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // A 32-bit millisecond count that wraps after about 49.7 days. Subtract two times as DWORDs
  // instead of comparing them, so that the interval stays right across the wrap.
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

// The cast keeps the value in the 16-bit handle type. It is a destination for messages, not a
// window that can be queried.
#define HWND_BROADCAST ((HWND)0xFFFF)

// --- Window classes and windows -------------------------------------------
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_GLOBALCLASS 0x4000

// Pointer fields are ordinary host pointers here, so fill the structure field by field; bytes laid
// out for the 16-bit platform don't map onto it.
typedef struct tagWNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int16_t cbClsExtra;
  // Bytes reserved for each window, reached through the window word and long calls. A value of 4
  // leaves room for one long at offset 0, or for two words at offsets 0 and 2.
  int16_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASS;

// Test the result against 0 and not for being positive: an atom from 0xC000 up turns negative in
// the 16-bit signed BOOL, 0xC000 itself being -16384.
BOOL RegisterClass(const WNDCLASS* lpwc);  // returns the class atom, 0 on failure
BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hinst);
BOOL GetClassInfo(HINSTANCE hinst, LPCSTR lpszClassName, WNDCLASS* lpwc);
int16_t GetClassName(HWND hwnd, LPSTR lpszClassName, int16_t cchClassName);

// Zero, so no bit test can detect it; an overlapped window is one with neither WS_POPUP nor
// WS_CHILD.
#define WS_OVERLAPPED 0x00000000L
// This is the sign bit of a 32-bit LONG, so a style read through GetWindowLong is negative for a
// popup. Test it with a mask and not by comparing the whole value, which can fail where the host's
// long is wider than 32 bits.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// The union of WS_BORDER and WS_DLGFRAME (0x00800000 | 0x00400000). A test for a caption must find
// both bits set, since a plain border already gives a nonzero result.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// Shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX. Controls in a dialog
// read the bits as group and tab stop, framed top-level windows as the caption's boxes, so check
// the kind of window first.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Works out to 0x00CF0000.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

// The cast makes this -32768, the value an int16_t coordinate really holds. Without it 0x8000
// would be the int 32768, which no int16_t can equal.
#define CW_USEDEFAULT ((int16_t)0x8000)

// lParam of WM_NCCREATE and WM_CREATE (passed as a pointer parameter, see usersim.h).
typedef struct tagCREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Sizes and positions run in the reverse of CreateWindowEx's argument order (cy, cx, y, x), so
  // assign them by name; a positional initializer in the usual order would swap them.
  int16_t cy;
  int16_t cx;
  int16_t y;
  int16_t x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCT;

#define WS_EX_DLGMODALFRAME 0x00000001L
// The window procedure runs before this returns, handling WM_NCCREATE and WM_CREATE, so it can't
// rely on a variable that the caller assigns from the result. For a WS_CHILD window hmenu carries
// the child's identifier instead of a menu.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int16_t x, int16_t y,
                    int16_t nWidth, int16_t nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* lpvParam);
HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int16_t x, int16_t y, int16_t nWidth,
                  int16_t nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* lpvParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
HWND GetParent(HWND hwnd);
BOOL IsChild(HWND hwndParent, HWND hwnd);
HWND GetDesktopWindow(void);
HWND FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindow);
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
HWND GetWindow(HWND hwnd, UINT fuRel);
int16_t GetWindowTextLength(HWND hwnd);
// cbMax counts the terminating zero: a buffer of 10 receives at most 9 characters.
int16_t GetWindowText(HWND hwnd, LPSTR lpsz, int16_t cbMax);
void SetWindowText(HWND hwnd, LPCSTR lpsz);
// A window procedure passes on what it doesn't handle. WM_CLOSE arriving here destroys the window,
// so a procedure that wants to refuse closing must keep that message to itself.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
// The result tells whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int16_t nCmdShow);
void UpdateWindow(HWND hwnd);
// A null rectangle means the whole client area. This only marks the area; WM_PAINT follows when
// the queue has nothing more urgent, or at once through UpdateWindow.
void InvalidateRect(HWND hwnd, const RECT* lprc, BOOL fErase);
void ValidateRect(HWND hwnd, const RECT* lprc);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

// Window words and longs: offsets >= 0 address the class's window extra bytes.
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
WORD GetWindowWord(HWND hwnd, int16_t nOffset);
WORD SetWindowWord(HWND hwnd, int16_t nOffset, WORD nVal);
LONG GetWindowLong(HWND hwnd, int16_t nOffset);
// Returns the previous value, so 0 may be an old value and not a failure. LONG has 32 bits, so a
// 64-bit host pointer can't be stored this way without losing its upper half.
LONG SetWindowLong(HWND hwnd, int16_t nOffset, LONG nVal);
LRESULT CallWindowProc(WNDPROC wndprcPrev, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

void GetWindowRect(HWND hwnd, RECT* lprc);
// Client coordinates start at the client area's own corner, so left and top are 0 and right and
// bottom are its size. GetWindowRect gives screen coordinates; convert before mixing the two.
void GetClientRect(HWND hwnd, RECT* lprc);
// The SWP_NO flags switch parts of SetWindowPos off, so passing 0 applies position, size and order
// together, and the matching arguments are ignored only when their flag is set.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT fuFlags);
void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t cx, int16_t cy, BOOL fRepaint);
int16_t GetSystemMetrics(int16_t nIndex);
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33

HWND SetFocus(HWND hwnd);
HWND GetFocus(void);
HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND hwnd);

// --- Messages and tasks ---------------------------------------------------
BOOL GetMessage(MSG* lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
BOOL WaitMessage(void);
// Returns at once even with no message waiting. PM_REMOVE must be in fuRemove, or the same message
// is found again on the next call; a filter of 0 and 0 lets every message through.
BOOL PeekMessage(MSG* lpmsg, HWND hwnd, UINT uFilterFirst, UINT uFilterLast, UINT fuRemove);
// Call it before DispatchMessage: the WM_CHAR it makes from a WM_KEYDOWN goes into the queue as a
// message of its own, and the one passed in stays unchanged.
BOOL TranslateMessage(const MSG* lpmsg);
LONG DispatchMessage(const MSG* lpmsg);
// Returns before the message is handled, so parameters must not refer to the caller's locals.
// SendMessage waits for the window procedure and gives back its result.
BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int16_t nExitCode);
// Such a message arrives with a hwnd of 0, so the receiving loop must act on it itself;
// DispatchMessage has no window to deliver it to.
BOOL PostAppMessage(HTASK htask, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL InSendMessage(void);
HTASK GetWindowTask(HWND hwnd);
// A nonzero result means the message has been dealt with, so the loop must not translate or
// dispatch it as well.
BOOL IsDialogMessage(HWND hwndDlg, MSG* lpmsg);

// --- Painting -------------------------------------------------------------
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
} PAINTSTRUCT;
// Marks the update region as valid. A WM_PAINT handler that neither calls it nor passes the
// message on gets WM_PAINT again and again; each call needs its EndPaint.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* lpps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* lpps);
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC hdc);

// --- Message boxes --------------------------------------------------------
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
// The masks split a style into a button set, an icon and a default button. 0x0124 gives 4
// (MB_YESNO), 0x0020 (MB_ICONQUESTION) and 0x0100 (MB_DEFBUTTON2). The button set is a number and
// not flags, so compare the masked value.
#define MB_TYPEMASK 0x000F
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION 0x0040
#define MB_ICONMASK 0x00F0
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_DEFMASK 0x0F00
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);

// --- Cursors and icons ----------------------------------------------------
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
// Same number as IDC_ARROW; the call, LoadIcon or LoadCursor, decides which kind is meant. The
// predefined ones are loaded with a hinst of 0.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
HCURSOR LoadCursor(HINSTANCE hinst, LPCSTR lpszCursor);
HCURSOR SetCursor(HCURSOR hcur);  // the previous cursor
HCURSOR GetCursor(void);
HICON LoadIcon(HINSTANCE hinst, LPCSTR lpszIcon);
BOOL DestroyCursor(HCURSOR hcur);
BOOL DestroyIcon(HICON hicon);

// --- Menus ----------------------------------------------------------------
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_UNHILITE 0x0000
#define MF_HILITE 0x0080
#define MF_STRING 0x0000
#define MF_SEPARATOR 0x0800
#define MF_POPUP 0x0010
// Compare the result with -1: a previous state of 0 is a valid answer for an unchecked item, while
// -1 counts as true.
BOOL CheckMenuItem(HMENU hmenu, UINT idCheckItem, UINT uCheck);     // previous state, or -1
BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable);  // previous state, or -1
BOOL HiliteMenuItem(HWND hwnd, HMENU hmenu, UINT idHiliteItem, UINT fuHilite);
HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU hmenu);
// With MF_POPUP, idNewItem carries the submenu's handle instead of a command identifier, which
// fits because both are 16 bits wide.
BOOL AppendMenu(HMENU hmenu, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem);
// The result is unsigned, so failure reads as 0xFFFF. Compare with (UINT)-1, because a plain -1
// never equals a UINT.
UINT GetMenuState(HMENU hmenu, UINT idItem, UINT fuFlags);  // item flags, or -1
int16_t GetMenuItemCount(HMENU hmenu);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU hmenu);
HMENU LoadMenu(HINSTANCE hinst, LPCSTR lpszMenuName);
BOOL IsMenu(HMENU hmenu);

// --- Procedure instances and dialogs --------------------------------------
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hinst);
void FreeProcInstance(FARPROC lpProc);

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L

#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define SS_LEFT 0x00000000L

// Runs its own message loop and returns only once the dialog has ended, with the value given to
// EndDialog.
int16_t DialogBox(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc);
// The dialog isn't gone when this returns; it closes after the dialog procedure has returned, so
// the code after the call still runs.
void EndDialog(HWND hwndDlg, int16_t nResult);
HWND GetDlgItem(HWND hwndDlg, int16_t idDlgItem);
void SetDlgItemText(HWND hwndDlg, int16_t idDlgItem, LPCSTR lpsz);
int16_t GetDlgItemText(HWND hwndDlg, int16_t idDlgItem, LPSTR lpsz, int16_t cbMax);
LRESULT SendDlgItemMessage(HWND hwndDlg, int16_t idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam);

#include "win16/userinput.h"
