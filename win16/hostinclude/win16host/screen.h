// Host side of the GDI layer: the simulated 640x480 screen, memory contexts
// for tests and tools, window contexts for USER, PNG output and the choice of
// fonts. The installer's own code never includes this header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "win16/gdi.h"

namespace win16 {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// --- Fonts ----------------------------------------------------------------------
// Real: CreateFont is matched through fontconfig and rendered with FreeType,
// antialiased. Fixed: every font is the built-in test font, whose metrics for a
// requested cell height h (0 counts as 16; a negative height asks for the
// character height, so the cell is -h + (-h)/7) are
//   tmHeight = h, tmInternalLeading = h / 8, tmExternalLeading = 0,
//   tmDescent = h / 4, tmAscent = h - h / 4,
//   every character h / 2 pixels wide (at least 1): tmAveCharWidth = tmMaxCharWidth,
// whatever the weight, italic flag or family. A character from 0x21 up is drawn
// as a solid block of the text colour filling its advance less the rightmost
// column, from row tmInternalLeading to row tmAscent - 1 of the cell; the blank
// and the control characters draw nothing. Thus for h = 16 the text "AB" at
// (x, y) covers x..x+6 and x+8..x+14 on rows y+2..y+11.
enum class FontMode { Real, Fixed };
// The mode that fonts realised from now on use. Until it is called, the open
// machine's [Display] Fonts= setting decides ("fixed" or "real", default real).
void SetFontMode(FontMode mode);
FontMode GetFontMode();
// Forget SetFontMode and go back to the machine's setting.
void ResetFontMode();
// The cell height of the stock system font: 16 (a VGA display, the default);
// a display with larger fonts has another. Every context sees the change at
// once; fonts created before keep their own heights.
void SetSystemFontHeight(int16_t height);
// Describes the face a font handle is realised with ("DejaVu Sans Bold 16", or
// "fixed 16"); empty for a handle that is not a font.
std::string DescribeFont(HFONT font);

// --- Contexts ---------------------------------------------------------------------
// A memory context on its own 24-bit picture of w x h pixels, filled with `fill`.
// Deleted with DeleteDC. Returns 0 for sizes outside 1..4096.
HDC CreateMemoryDC(int width, int height, COLORREF fill = 0xFFFFFF);
// A context on the screen whose origin is the screen point (originX, originY) and
// which draws only inside `clip` (screen coordinates, exclusive right and bottom).
// USER hands these out from GetDC and BeginPaint and gives them back here.
HDC CreateScreenDC(int originX, int originY, const RECT& clip);
bool ReleaseScreenDC(HDC hdc);
// The picture behind a context, three bytes R, G, B per pixel, rows top down.
std::vector<uint8_t> DCPixels(HDC hdc);
// True for a live context of either kind.
bool IsDC(HDC hdc);
// The picture size of a context (the screen's for a screen context).
bool GetDCSize(HDC hdc, int* width, int* height);

// --- The screen ---------------------------------------------------------------------
// Fills the whole screen with the desktop colour and forgets every drawing.
void ResetScreen();
// Direct screen access for USER's window drawing and for tests.
COLORREF ScreenPixel(int x, int y);  // CLR_INVALID outside the screen
void FillScreenRect(const RECT& rc, COLORREF colour);

// --- USER's screen ------------------------------------------------------------------
// Plugs GDI into USER: window contexts for GetDC (GetDC(0) is the whole screen),
// BeginPaint and erasing, and the screen hook that draws windows and message
// boxes. The hooks outlive a reset of USER, so one call serves a whole process.
void AttachScreen();
// Draws the desktop, every visible top-level window (frame, caption, menu bar,
// client area in its class brush, static, edit and button controls) and the open
// message boxes, as Windows 3.1 draws them. Client areas are repainted from
// their class brush, so what a program painted there itself is not kept.
void RenderScreen();
// From now on, each time a message box or dialog appears and when a run ends,
// render the screen and write it to DIR as NNNN-messagebox.png, NNNN-dialog.png
// or NNNN-end.png (NNNN counting from 0001, so the names sort in time order).
// An empty path stops. False with a reason when DIR cannot be created.
bool SetScreenshotDir(const std::filesystem::path& dir, std::string* error);
// The files written since SetScreenshotDir.
const std::vector<std::filesystem::path>& Screenshots();
// The screenshots that could not be written since SetScreenshotDir, each as
// the file and the reason.
const std::vector<std::string>& ScreenshotFailures();

// --- PNG output ---------------------------------------------------------------------
bool WriteScreenPng(const std::filesystem::path& file, std::string* error);
bool WriteDCPng(HDC hdc, const std::filesystem::path& file, std::string* error);
// The PNG file's bytes, for a caller that writes them itself.
bool EncodeDCPng(HDC hdc, std::vector<uint8_t>* png, std::string* error);
bool EncodeScreenPng(std::vector<uint8_t>* png, std::string* error);

}  // namespace win16
