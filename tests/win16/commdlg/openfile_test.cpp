// The open-file dialog on the simulated machine: the starting directory, the
// directory left current, cancelling, the flags and the dialog's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_fixture.h"
#include "win16/commdlg.h"
#include "win16/dos.h"

namespace {

// Runs the open-file dialog from scripts and checks what it returns and which directory it leaves
// current. One helper queues the script, fills the request, calls the dialog and gathers its
// outputs, so the tests only compare results. The current directory outlives a call, so the table
// test sets it again before each row. Cancelling is told apart from failure by the extended error
// code, which is zero after a cancel.
class OpenFile : public hctest::OpenFileTest {
 protected:
  // Both offsets are indexes into the full path, and a successful call is expected to return a
  // path with a backslash and a dot.
  struct Result {
    BOOL ok;
    std::string file, title;
    UINT offset = 0, extension = 0;
    DWORD error = 0;
  };
  // The script has to be in place before the dialog opens. cbFile is only the size reported to the
  // dialog; the real buffer stays 150 bytes, so a small limit can be tried but a larger one must
  // not be passed.
  Result Open(const std::string& script, DWORD flags = OFN_HIDEREADONLY, DWORD cbFile = 150,
              const char* initialDir = nullptr) {
    Script(script);
    char file[150] = {0}, title[150] = {0};
    OPENFILENAME ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OPENFILENAME_SIZE;
    ofn.hwndOwner = owner_;
    // The list holds pairs of description and pattern and ends with an empty string, made by the
    // written \0 and the literal's own terminator.
    ofn.lpstrFilter = "Documents\0*.HCV\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = cbFile;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = initialDir;
    ofn.lpstrTitle = "Open Document";
    ofn.Flags = flags;
    Result r;
    r.ok = GetOpenFileName(&ofn);
    // Read straight after the call, because the code describes the latest dialog only.
    r.error = CommDlgExtendedError();
    // After a buffer-too-small failure the buffer holds a number, not text, so the length is
    // bounded by the array.
    r.file = std::string(file, strnlen(file, sizeof file));
    r.title = title;
    r.offset = ofn.nFileOffset;
    r.extension = ofn.nFileExtension;
    return r;
  }
};

TEST_F(OpenFile, StartsInTheCurrentDirectoryAndLeavesTheFilesDirectoryCurrent) {
  struct Case {
    const char* script;
    const char* file;  // empty: cancelled
    const char* cwdAfter;
  } cases[] = {
      {"choose LETTER.HCV", "c:\\data\\letter.hcv", "C:\\DATA"},
      {"choose C:\\DOCS\\A.HCV", "c:\\docs\\a.hcv", "C:\\DOCS"},
      {"choose ..\\DOCS\\B.HCV", "c:\\docs\\b.hcv", "C:\\DOCS"},
      {"choose D:\\PICS\\P.HCV", "d:\\pics\\p.hcv", "D:\\PICS"},
      {"choose C:\\DOCS; choose A.HCV", "c:\\docs\\a.hcv", "C:\\DOCS"},        // into a directory, then a file
      {"type \"C:\\DOCS\\A.HCV\"; key enter", "c:\\docs\\a.hcv", "C:\\DOCS"},  // as typed by hand
      {"choose NEW.HCV", "c:\\data\\new.hcv", "C:\\DATA"},                     // need not exist without the flag
      {"cancel", "", "C:\\DATA"},
      {"close", "", "C:\\DATA"},  // the system menu's Close is Cancel
      {"choose C:\\DOCS; cancel", "", "C:\\DATA"},
      {"choose C:\\NOPE\\A.HCV; ok; cancel", "", "C:\\DATA"},  // path not found: a box, the dialog stays
      {"", "", "C:\\DATA"},                                    // unscripted: OK does nothing, then Escape
  };
  for (const Case& c : cases) {
    // Drive 3 is C. Each drive keeps its own current directory, so D is reset too, or an earlier
    // row that chose a file there would affect later ones.
    ASSERT_EQ(_chdrive(3), 0);
    ASSERT_EQ(_chdir("C:\\DATA"), 0);
    ASSERT_EQ(_chdir("D:\\"), 0);
    Result r = Open(c.script);
    EXPECT_EQ(r.ok != 0, *c.file != 0) << c.script;
    if (*c.file) {
      EXPECT_EQ(r.file, c.file) << c.script;
      EXPECT_EQ(r.title, r.file.substr(r.file.rfind('\\') + 1)) << c.script;
      // For c:\data\letter.hcv the name starts at index 8 and the extension at 15, just past the
      // dot.
      EXPECT_EQ(r.offset, r.file.rfind('\\') + 1) << c.script;
      EXPECT_EQ(r.extension, r.file.rfind('.') + 1) << c.script;
    } else {
      EXPECT_EQ(r.error, 0u) << c.script;
    }
    EXPECT_EQ(Cwd(), c.cwdAfter) << c.script;
  }
}

TEST_F(OpenFile, FlagsAndErrors) {
  ASSERT_EQ(_chdir("C:\\DATA"), 0);
  // The missing file brings up a message box: ok closes that box, and cancel then ends the dialog
  // that is still open.
  Result missing = Open("choose NEW.HCV; ok; cancel", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(Cwd(), "C:\\DATA");

  Result nochange = Open("choose C:\\DOCS\\A.HCV", OFN_NOCHANGEDIR);
  EXPECT_TRUE(nochange.ok);
  EXPECT_EQ(Cwd(), "C:\\DATA");

  Result small = Open("choose C:\\DOCS\\A.HCV", OFN_HIDEREADONLY, 8);
  EXPECT_FALSE(small.ok);
  EXPECT_EQ(small.error, DWORD(FNERR_BUFFERTOOSMALL));
  // The first two bytes of the buffer hold the needed size, low byte first: c:\docs\a.hcv has 13
  // characters, 14 with the NUL. The high byte is zero, so the copied string ends after one
  // character and index 1 reads its terminator.
  EXPECT_EQ(BYTE(small.file[0]) | BYTE(small.file[1]) << 8, 14) << "the size needed, NUL included";

  Result initial = Open("choose A.HCV", OFN_HIDEREADONLY, 150, "C:\\DOCS");
  EXPECT_EQ(initial.file, "c:\\docs\\a.hcv");

  OPENFILENAME bad;
  memset(&bad, 0, sizeof bad);
  // Any size other than the expected one is refused; the remaining fields are zero.
  bad.lStructSize = 76;
  EXPECT_FALSE(GetOpenFileName(&bad));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

}  // namespace
