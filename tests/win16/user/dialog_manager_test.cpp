// The dialog manager driven by the scripted user: keys, typing, clicks, the
// typing limit, dialog units and the state the screen reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace {

using hctest::ItemText;

struct Recorder {
  std::string initial = "C:\\DAZARUZI";
  int limit = 149;
  std::vector<int> commands;
  std::string field;  // the edit control's text at the first command
} g_rec;

BOOL RecordingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemText(hDlg, 5, g_rec.initial.c_str());
    SendDlgItemMessage(hDlg, 5, EM_LIMITTEXT, WPARAM(g_rec.limit), 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && (wParam == 1 || wParam == 2 || wParam == 3)) {
    if (g_rec.commands.empty()) g_rec.field = ItemText(hDlg, 5);
    g_rec.commands.push_back(wParam);
    EndDialog(hDlg, int16_t(wParam));
    return TRUE;
  }
  return FALSE;
}

class DialogManager : public hctest::DialogTest {
 protected:
  void SetUp() override {
    hctest::DialogTest::SetUp();
    g_rec = Recorder();
  }
  int16_t Run(const win16::DialogTemplate& t = hctest::NameBoxTemplate()) {
    std::vector<uint8_t> bytes = win16::BuildDialogTemplate(t);
    return win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, owner_, RecordingProc,
                                        "TEST");
  }
};

TEST_F(DialogManager, KeysAndClicksSendTheirCommands) {
  struct Case {
    const char* script;
    int command;
  } cases[] = {
      {"key enter", 2},                             // the default push button, Install
      {"key escape", 2},                            // Escape is command 2, whatever button has it
      {"key tab; key enter", 2},                    // the focus on Install
      {"key tab; key tab; key enter", 3},           // the focus on Do Not Install: Enter presses it
      {"key tab; key tab; key tab; key enter", 2},  // round to the edit control
      {"key tab; key tab; key escape", 2},
      {"click Do Not Install", 3},
      {"click \"do not install\"", 3},
      {"click Install", 2},
      {"click Nowhere; key escape", 2},     // no such button: the action is ignored
      {"key tab; key tab; type \" \"", 3},  // the space bar presses the focused button
      {"close; click Do Not Install", 3},   // no system menu: Close is not there
      {"", 2},                              // unscripted: the default button
  };
  for (const Case& c : cases) {
    g_rec = Recorder();
    Script(c.script);
    EXPECT_EQ(Run(), c.command) << c.script;
    ASSERT_EQ(g_rec.commands.size(), 1u) << c.script;
    EXPECT_EQ(g_rec.commands[0], c.command) << c.script;
  }
}

TEST_F(DialogManager, TypingReplacesTheTextSelectedWhenTheFocusCame) {
  struct Case {
    const char* script;
    const char* field;
  } cases[] = {
      {"type \"D:\\LEAD\"; key enter", "D:\\LEAD"},
      {"type D; type :\\X; key enter", "D:\\X"},                        // later typing goes on at the caret
      {"type abc; key tab; key tab; key tab; type Z; key enter", "Z"},  // tabbing back selects all again
      {"key enter", "C:\\DAZARUZI"},
  };
  for (const Case& c : cases) {
    g_rec = Recorder();
    Script(c.script);
    Run();
    EXPECT_EQ(g_rec.field, c.field) << c.script;
  }
}

// A box over the dialog takes the activation and the focus; when it closes the
// dialog is active again with the focus on the control that had it, an edit
// control with its text selected, so the user types on at once.
TEST_F(DialogManager, ABoxOverTheDialogGivesActivationAndFocusBack) {
  static UINT s_boxStyle;
  static HWND s_activeAfter, s_dlg;
  static int16_t s_focusIdAfter;
  static int s_boxes;
  struct Case {
    const char* script;
    UINT style;
    int16_t focusId;    // the control focused when the box has gone
    const char* field;  // the edit control's text at the next command
  } cases[] = {
      {"type abc; key enter; ok; type Z; key enter", MB_OK, 5, "Z"},
      {"type abc; key enter; ok; type Z; key enter", MB_OK | MB_TASKMODAL, 5, "Z"},
      // The clicked button keeps the focus: Enter then presses it, typing goes nowhere.
      {"type abc; click Install; ok; type Z; key enter", MB_OK | MB_TASKMODAL, 2, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    s_boxStyle = c.style;
    s_activeAfter = s_dlg = 0;
    s_focusIdAfter = 0;
    s_boxes = 0;
    g_rec = Recorder();
    auto proc = [](HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
      if (msg == WM_COMMAND && wParam == 2 && s_boxes == 0) {
        s_boxes++;
        MessageBox((s_boxStyle & MB_TASKMODAL) ? HWND(0) : hDlg, "refused", "Test", s_boxStyle);
        s_dlg = hDlg;
        s_activeAfter = GetActiveWindow();
        if (GetParent(GetFocus()) == hDlg) s_focusIdAfter = int16_t(GetWindowWord(GetFocus(), GWW_ID));
        return TRUE;
      }
      return RecordingProc(hDlg, msg, wParam, lParam);
    };
    Script(c.script);
    std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
    EXPECT_EQ(win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, owner_, proc), 2);
    ASSERT_NE(s_dlg, 0);
    EXPECT_EQ(s_activeAfter, s_dlg);
    EXPECT_EQ(s_focusIdAfter, c.focusId);
    EXPECT_EQ(g_rec.field, c.field);
  }
}

TEST_F(DialogManager, TheLimitRefusesFurtherCharacters) {
  Script("type \"" + std::string(160, 'a') + "\"; key enter");
  Run();
  EXPECT_EQ(g_rec.field, std::string(149, 'a'));

  // Text the program sets is not cut to the limit; typing then only replaces.
  g_rec = Recorder();
  g_rec.initial = std::string(20, 'x');
  g_rec.limit = 10;
  Script("type \"" + std::string(12, 'b') + "\"; key enter");
  Run();
  EXPECT_EQ(g_rec.field, std::string(10, 'b'));
}

TEST_F(DialogManager, DialogUnitsFollowTheTemplateFont) {
  // The fixed test font for 8 points (11 pixels) has 12-pixel cells, 6 wide:
  // a dialog unit is 6/4 pixels across and 12/8 down.
  win16::WindowInfo dlg, edit, ownerInfo;
  win16::DialogState st;
  win16::EditState es;
  HWND focus = 0;
  OnScreen([&](win16::ScreenEvent e, HWND hDlg) {
    if (e != win16::ScreenEvent::Dialog) return;
    win16::GetWindowInfo(hDlg, &dlg);
    win16::GetWindowInfo(GetDlgItem(hDlg, 5), &edit);
    win16::GetDialogState(hDlg, &st);
    win16::GetEditState(GetDlgItem(hDlg, 5), &es);
    focus = GetFocus();
    RECT units{4, 8, 240, 97};
    MapDialogRect(hDlg, &units);
    EXPECT_EQ(units.left, 6);
    EXPECT_EQ(units.top, 12);
    EXPECT_EQ(units.right, 360);
    EXPECT_EQ(units.bottom, 146);
    EXPECT_FALSE(IsWindowEnabled(owner_)) << "the owner is disabled while the dialog runs";
    EXPECT_EQ(win16::ActiveDialog(), hDlg);
  });
  win16::GetWindowInfo(owner_, &ownerInfo);
  Script("key enter");
  Run();
  EXPECT_EQ(st.cxChar, 6);
  EXPECT_EQ(st.cyChar, 12);
  EXPECT_EQ(st.defId, 2);
  EXPECT_EQ(dlg.client.right - dlg.client.left, 360);
  EXPECT_EQ(dlg.client.bottom - dlg.client.top, 146);
  EXPECT_EQ(dlg.client.left - ownerInfo.client.left, 15);
  EXPECT_EQ(dlg.client.top - ownerInfo.client.top, 15);
  EXPECT_EQ(edit.rect.left - dlg.client.left, 90);
  EXPECT_EQ(edit.rect.top - dlg.client.top, 60);
  EXPECT_EQ(edit.rect.right - edit.rect.left, 255);
  EXPECT_EQ(edit.rect.bottom - edit.rect.top, 18);
  EXPECT_EQ(dlg.className, win16::kDialogClass);
  EXPECT_EQ(dlg.text, "Installation Directory");
  EXPECT_EQ(edit.className, "EDIT");
  EXPECT_EQ(focus, edit.hwnd);
  EXPECT_EQ(es.selStart, 0);
  EXPECT_EQ(es.selEnd, 11) << "the whole text is selected";
  EXPECT_EQ(es.limit, 149);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_FALSE(IsWindow(dlg.hwnd)) << "the dialog is gone once DialogBox returns";
  EXPECT_EQ(win16::ActiveDialog(), 0);
}

TEST_F(DialogManager, TheFocusedPushButtonShowsAsTheDefault) {
  // Read the styles when Do Not Install has the focus, from its own command.
  static DWORD installStyle, otherStyle;
  auto proc = [](HWND hDlg, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_COMMAND && wParam == 3) {
      installStyle = DWORD(GetWindowLong(GetDlgItem(hDlg, 2), GWL_STYLE));
      otherStyle = DWORD(GetWindowLong(GetDlgItem(hDlg, 3), GWL_STYLE));
      EndDialog(hDlg, 3);
      return TRUE;
    }
    return msg == WM_INITDIALOG;
  };
  // Tabbed to or clicked, the button takes the heavy border.
  for (const char* script : {"key tab; key tab; key enter", "click Do Not Install"}) {
    installStyle = otherStyle = 0;
    Script(script);
    std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
    EXPECT_EQ(win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, owner_, proc), 3);
    EXPECT_EQ(otherStyle & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON)) << script;
    EXPECT_EQ(installStyle & BS_TYPEMASK, DWORD(BS_PUSHBUTTON)) << script;
  }
}

TEST_F(DialogManager, DialogItemCallsOnMissingItems) {
  auto proc = [](HWND hDlg, UINT msg, WPARAM, LPARAM) -> BOOL {
    if (msg != WM_INITDIALOG) return FALSE;
    EXPECT_EQ(GetDlgItem(hDlg, 99), 0);
    char buf[8] = "junk";
    EXPECT_EQ(GetDlgItemText(hDlg, 99, buf, int16_t(sizeof buf)), 0);
    EXPECT_STREQ(buf, "");
    SetDlgItemText(hDlg, 99, "x");
    EXPECT_EQ(SendDlgItemMessage(hDlg, 99, EM_LIMITTEXT, 5, 0), 0);
    SetDlgItemText(hDlg, 5, "abcdef");
    EXPECT_EQ(GetDlgItemText(hDlg, 5, buf, 4), 3) << "cut to the buffer";
    EXPECT_STREQ(buf, "abc");
    EXPECT_NE(GetDlgItem(hDlg, 3), 0);
    EndDialog(hDlg, 7);
    return TRUE;
  };
  Script("");
  std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
  EXPECT_EQ(win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, owner_, proc), 7);
}

TEST_F(DialogManager, AnUnusableTemplateGivesMinusOne) {
  std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
  bytes.resize(bytes.size() - 5);
  size_t before = win16::TopLevelWindows().size();
  EXPECT_EQ(win16::DialogBoxFromTemplate(0, bytes, owner_, RecordingProc), -1);
  EXPECT_EQ(win16::TopLevelWindows().size(), before);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  win16::DialogTemplate t = hctest::NameBoxTemplate();
  t.items[0].className = "NOSUCHCLASS";
  EXPECT_EQ(Run(t), -1);
  EXPECT_EQ(win16::TopLevelWindows().size(), before);
}

TEST(DialogTemplate, ReadsWhatItWritesAndRefusesCutBytes) {
  win16::DialogTemplate t = hctest::NameBoxTemplate();
  std::vector<uint8_t> bytes = win16::BuildDialogTemplate(t);
  win16::DialogTemplate back;
  std::string error;
  ASSERT_TRUE(win16::ParseDialogTemplate(bytes, &back, &error)) << error;
  EXPECT_EQ(back.style, 0x00C000C0u);
  EXPECT_EQ(back.caption, "Installation Directory");
  EXPECT_EQ(back.faceName, "MS Sans Serif");
  EXPECT_EQ(back.pointSize, 8);
  ASSERT_EQ(back.items.size(), 7u);
  EXPECT_EQ(back.items[3].className, "EDIT");
  EXPECT_EQ(back.items[3].style, 0x50810080u);
  EXPECT_EQ(back.items[6].text.text, "Do Not Install");
  EXPECT_EQ(int16_t(back.items[0].id), -1);
  // Every shorter prefix is refused with a reason.
  for (size_t n = 0; n < bytes.size(); n++) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    error.clear();
    EXPECT_FALSE(win16::ParseDialogTemplate(cut, &back, &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
}

}  // namespace
