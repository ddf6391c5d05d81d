// The installer's window and edit-control helpers, and the date fields of the
// utility library built on them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_fixture.h"
#include "install/install.h"
#include "util/util.h"

namespace {

class Helpers : public hctest::DialogTest {
 protected:
  HWND Popup(int16_t x, int16_t y, int16_t w, int16_t h) {
    HWND p = CreateWindow("TESTOWNER", "Popup", WS_POPUP | WS_VISIBLE, x, y, w, h, owner_, 0,
                          win16::TaskInstance(win16::CurrentTask()), nullptr);
    EXPECT_NE(p, 0);
    return p;
  }
};

TEST_F(Helpers, PlaceAndCentreOnTheMainWindow) {
  // The placing helpers are given only the popup and a code, so the main window has to be set in
  // this global before they are called.
  hwndMain = owner_;
  SetWindowPos(hwndMain, 0, 100, 50, 300, 250, SWP_NOZORDER);  // 100,50 to 400,300
  // Expected positions follow from the edges 400 and 300: a 60x40 popup at the bottom right lands
  // at 400 - 60 = 340 and 300 - 40 = 260, and the inset forms stay 10 further in. A 400x300 popup
  // would land at 0,0, so it is held at the main window's corner 100,50.
  struct Case {
    int16_t code, w, h;
    int16_t x, y;  // -1: centred instead of placed
  } cases[] = {
      {PLACE_BOTTOMLEFT, 60, 40, 100, 260},
      {PLACE_BOTTOMRIGHT, 60, 40, 340, 260},
      {PLACE_BOTTOMRIGHT_INSET, 60, 40, 330, 250},
      {PLACE_BOTTOMCENTER_INSET, 60, 40, 220, 250},
      {7, 60, 40, 340, 260},  // any other code: bottom right
      {-1, 60, 40, 340, 260},
      {PLACE_BOTTOMRIGHT, 400, 300, 100, 50},        // larger than the main window: its top left
      {PLACE_BOTTOMCENTER_INSET, 61, 41, 219, 249},  // half of 61 is 30
  };
  for (const Case& c : cases) {
    HWND p = Popup(5, 5, c.w, c.h);
    PlaceOnMainWindow(p, c.code);
    RECT r;
    GetWindowRect(p, &r);
    EXPECT_EQ(r.left, c.x) << "code " << c.code << " " << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.y) << "code " << c.code << " " << c.w << "x" << c.h;
    EXPECT_EQ(r.right - r.left, c.w) << "the size is kept";
    DestroyWindow(p);
  }
  // Half the spare room is rounded down: width 201 leaves 99, so x is 100 + 49 = 149. A popup
  // larger in one direction is held at the main window's edge in that direction only, as with
  // width 401, where x stays 100 while y is still centred.
  struct Centre {
    int16_t w, h, x, y;
  } centres[] = {{200, 100, 150, 125}, {201, 101, 149, 124}, {401, 100, 100, 125}, {200, 260, 150, 50}};
  for (const Centre& c : centres) {
    HWND p = Popup(0, 0, c.w, c.h);
    CenterOnMainWindow(p);
    RECT r;
    GetWindowRect(p, &r);
    EXPECT_EQ(r.left, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.y) << c.w << "x" << c.h;
    DestroyWindow(p);
  }
  ResetInstallerState();
}

struct EditCase {
  const char* text;
  int16_t cchMax;
  const char* read;
};

// The checks run while the dialog is being initialised, when control 5 already exists, and
// EndDialog closes it without any input. Its value 1 is what the test expects back, so a dialog
// that never got here fails the test.
BOOL EditHelpersProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  // Only trailing spaces are removed; a tab, leading blanks and inner blanks stay. The size
  // includes the terminator, so 5 leaves room for "ABCD".
  const EditCase cases[] = {
      {"C:\\X   ", 150, "C:\\X"}, {"  A  ", 150, "  A"}, {"A\t ", 150, "A\t"},       {"   ", 150, ""},
      {"ABCDEFG", 5, "ABCD"},     {"ABC  ", 4, "ABC"},   {"AB  CD ", 150, "AB  CD"},
  };
  for (const EditCase& c : cases) {
    SetEditText(hDlg, 5, c.text, 150);
    char buf[160];
    // The fill makes untouched bytes visible: everything from the end of the text up to cchMax
    // must be zeroed, and the byte at cchMax must still be 'z'.
    memset(buf, 'z', sizeof buf);
    GetEditText(hDlg, 5, buf, c.cchMax);
    EXPECT_STREQ(buf, c.read) << '"' << c.text << "\" into " << c.cchMax;
    for (int i = int(strlen(buf)); i < c.cchMax; i++) EXPECT_EQ(buf[i], 0) << "byte " << i;
    EXPECT_EQ(buf[c.cchMax], 'z') << "nothing written past cchMax";
  }
  // A size of 11 sets a limit of 10 characters, one being kept for the terminator. Had the null
  // call applied its size of 3, the limit would now read 2.
  SetEditText(hDlg, 5, "KEEP", 11);
  SetEditText(hDlg, 5, nullptr, 3);  // nothing changes, not even the limit
  win16::EditState es;
  win16::GetEditState(GetDlgItem(hDlg, 5), &es);
  EXPECT_EQ(es.limit, 10);
  EXPECT_EQ(hctest::ItemText(hDlg, 5), "KEEP");
  EndDialog(hDlg, 1);
  return TRUE;
}

TEST_F(Helpers, EditTextIsLimitedAndReadBackWithoutTrailingBlanks) {
  std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
  EXPECT_EQ(win16::DialogBoxFromTemplate(0, bytes, owner_, EditHelpersProc), 1);
}

// The dialog procedure and the test exchange dates through these globals, which are set before
// each dialog opens.
SHORTDATE g_shown, g_read;

BOOL DateFieldProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // This may also write to g_shown: a date that is not set is replaced by today's, which the
    // test checks afterwards.
    ShowDateField(hDlg, 5, &g_shown);
    return TRUE;
  }
  if (msg == WM_COMMAND && wParam == 2) {
    ReadDateField(hDlg, 5, &g_read);
    EndDialog(hDlg, 2);
    return TRUE;
  }
  return FALSE;
}

// A year counts from 1900, so 100 is the year 2000, and it reads back as 0. The long entry is cut
// to "12/25/1995", and its expected year 203 is 1995 modulo 256. Text that gives no date reads as
// 0/0/0.
TEST_F(Helpers, DateFieldsShowAndReadDates) {
  struct Case {
    SHORTDATE shown;
    const char* script;
    const char* shownAfter;  // the caller's date after ShowDateField
    const char* read;
  } cases[] = {
      {{95, 1, 5}, "key enter", "95/1/5", "95/1/5"},
      {{0, 0, 0}, "key enter", "95/1/5", "95/1/5"},    // not set: today
      {{99, 12, 0}, "key enter", "95/1/5", "95/1/5"},  // a day of 0 is not set either
      {{100, 2, 29}, "key enter", "100/2/29", "0/2/29"},
      {{95, 1, 5}, "type \"25 dec 95\"; key enter", "95/1/5", "95/12/25"},
      {{95, 1, 5}, "type \"12/25/1995XYZ\"; key enter", "95/1/5", "203/12/25"},  // 10 characters at most
      {{95, 1, 5}, "type \"JAN\"; key enter", "95/1/5", "0/0/0"},
  };
  auto show = [](const SHORTDATE& d) {
    return std::to_string(d.year) + "/" + std::to_string(d.month) + "/" + std::to_string(d.day);
  };
  std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
  for (const Case& c : cases) {
    g_shown = c.shown;
    // No case expects 9/9/9, so a read that stored nothing would show.
    g_read = SHORTDATE{9, 9, 9};
    // The script has to be in place first, because the dialog call returns only once the dialog
    // has ended.
    Script(c.script);
    win16::DialogBoxFromTemplate(0, bytes, owner_, DateFieldProc);
    EXPECT_EQ(show(g_shown), c.shownAfter) << c.script;
    EXPECT_EQ(show(g_read), c.read) << c.script;
  }
}

}  // namespace
