// USER's input: mouse and keyboard messages, hit-test codes, virtual keys, the
// capture, points between screen and client coordinates, and the system menu.
#pragma once

#include "win16/types.h"

#define WM_NCHITTEST 0x0084
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITMENU 0x0116
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDBLCLK 0x0203

// WM_NCHITTEST results.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18

// Mouse message wParam.
#define MK_LBUTTON 0x0001
#define MK_SHIFT 0x0004

// WM_SYSCOMMAND commands besides SC_CLOSE.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130

#define VK_BACK 0x08
#define VK_SHIFT 0x10
#define VK_MENU 0x12
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F4 0x73

HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND hwndParent, POINT pt);
void ScreenToClient(HWND hwnd, POINT* lppt);
void ClientToScreen(HWND hwnd, POINT* lppt);
HWND SetCapture(HWND hwnd);  // the window that had the capture
void ReleaseCapture(void);
HWND GetCapture(void);
int16_t GetKeyState(int16_t nVirtKey);  // high bit: the key is down

// The window's own copy of the system menu (made on first use); fRevert drops
// the copy and returns 0.
HMENU GetSystemMenu(HWND hwnd, BOOL fRevert);
BOOL DeleteMenu(HMENU hmenu, UINT idItem, UINT fuFlags);
BOOL RemoveMenu(HMENU hmenu, UINT idItem, UINT fuFlags);
BOOL ModifyMenu(HMENU hmenu, UINT idItem, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem);
