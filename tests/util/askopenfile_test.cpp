// The library's AskOpenFileName on the open-file dialog: the remembered
// directory, the current directory put back, cancelling, a long filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_fixture.h"
#include "util/util.h"
#include "win16/dos.h"

namespace {

class OpenFile : public hctest::OpenFileTest {
 protected:
  void SetUp() override {
    hctest::OpenFileTest::SetUp();
    szLastOpenDir[0] = 0;
  }
};

TEST_F(OpenFile, AskOpenFileNameRemembersTheDirectoryAndRestoresTheCurrentOne) {
  ASSERT_EQ(_chdir("C:\\WORK"), 0);
  std::string field;
  OnScreen([&](win16::ScreenEvent e, HWND hDlg) {
    if (e == win16::ScreenEvent::Dialog) field = hctest::ItemText(hDlg, 0x0480);
  });
  char out[300];
  Script("choose C:\\DOCS\\A.HCV");
  EXPECT_NE(AskOpenFileName(owner_, "Open", "Documents (*.HCV)\n*.HCV\nAll files\n*.*\n", out), 0);
  EXPECT_STREQ(out, "c:\\docs\\a.hcv");
  EXPECT_STREQ(szLastOpenDir, "C:\\DOCS");
  EXPECT_EQ(Cwd(), "C:\\WORK");
  EXPECT_EQ(field, "*.HCV") << "the first pattern of the converted filter";

  // The next dialog starts in the remembered directory.
  Script("choose B.HCV");
  EXPECT_NE(AskOpenFileName(owner_, "Open", "All\n*.*\n", out), 0);
  EXPECT_STREQ(out, "c:\\docs\\b.hcv");
  EXPECT_EQ(Cwd(), "C:\\WORK");

  // Cancelled: nothing written, the remembered directory kept.
  strcpy(out, "untouched");
  Script("cancel");
  EXPECT_EQ(AskOpenFileName(owner_, "Open", "All\n*.*\n", out), 0);
  EXPECT_STREQ(out, "untouched");
  EXPECT_STREQ(szLastOpenDir, "C:\\DOCS");
  EXPECT_EQ(Cwd(), "C:\\WORK");

  // Another drive: its directory is remembered with the drive, and C: made current again.
  Script("choose D:\\PICS\\P.HCV");
  EXPECT_NE(AskOpenFileName(owner_, "Open", "All\n*.*\n", out), 0);
  EXPECT_STREQ(out, "d:\\pics\\p.hcv");
  EXPECT_STREQ(szLastOpenDir, "D:\\PICS");
  EXPECT_EQ(Cwd(), "C:\\WORK");
  Script("choose P.HCV");
  EXPECT_NE(AskOpenFileName(owner_, "Open", "All\n*.*\n", out), 0);
  EXPECT_STREQ(out, "d:\\pics\\p.hcv");
  EXPECT_EQ(Cwd(), "C:\\WORK");
}

TEST_F(OpenFile, AFilterTooLongForTheBufferIsCut) {
  std::string filter = "Many\n" + std::string(300, 'x') + "\n";
  char out[300];
  Script("cancel");
  EXPECT_EQ(AskOpenFileName(owner_, "Open", filter.c_str(), out), 0);
}

}  // namespace
