/*
 * Checks the kernel calls for starting programs, yielding, error mode and tick count. Machine
 * settings and planted files fix the results, which are read from return values, a yield hook and
 * the transcript.
 */
#include <gtest/gtest.h>

#include "test_machine.h"
#include "win16/kernel.h"

TEST(Tasks, WinExecIsRecordedNotRun) {
  TestMachine m("[Drives]\nC = c\n[Machine]\nProgram = C:\\INSTALL\\INSTALL.EXE\n", {"c/WINDOWS", "c/INSTALL"});
  ASSERT_TRUE(m.opened());
  m.Write("c/DAZARUZI/DAZARUZI.EXE", "MZ");
  m.Write("c/WINDOWS/NOTEPAD.EXE", "MZ");
  size_t mark = win16::TranscriptLines().size();
  // Results above 31 mean success. The two-byte files are enough, since the command is only
  // resolved and recorded. The bare "notepad" must gain its extension and be found in C:\WINDOWS.
  EXPECT_GT(WinExec("C:\\DAZARUZI\\DAZARUZI.EXE C:\\INSTALL\\INSTALL.HCV", 3), 31);
  EXPECT_GT(WinExec("notepad readme.txt", 1), 31);
  EXPECT_EQ(WinExec("C:\\NONE.EXE", 1), 2);
  EXPECT_EQ(TranscriptSince(mark),
            "{\"event\":\"WinExec\",\"cmdline\":\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE C:\\\\INSTALL\\\\INSTALL.HCV\","
            "\"show\":3,\"resolved\":\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE\",\"result\":33}\n"
            "{\"event\":\"WinExec\",\"cmdline\":\"notepad readme.txt\",\"show\":1,"
            "\"resolved\":\"C:\\\\WINDOWS\\\\NOTEPAD.EXE\",\"result\":33}\n"
            "{\"event\":\"WinExec\",\"cmdline\":\"C:\\\\NONE.EXE\",\"show\":1,\"resolved\":\"\",\"result\":2}\n");
}

TEST(Tasks, YieldErrorModeTicks) {
  TestMachine m("[Drives]\nC = c\n[Machine]\nClock = 1995-01-05 10:30:00\nClockStep = 5\n");
  ASSERT_TRUE(m.opened());
  int yields = 0;
  // The hook refers to the local counter, so it has to be cleared before the test returns. The
  // Yield after clearing must leave the count at 100.
  win16::SetYieldHook([&] { yields++; });
  for (int i = 0; i < 100; i++) Yield();
  win16::SetYieldHook(nullptr);
  Yield();
  EXPECT_EQ(yields, 100);
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0);
  // SetErrorMode returns the previous mode, so the second call both reads back the first and
  // restores 0.
  EXPECT_EQ(SetErrorMode(0), SEM_FAILCRITICALERRORS);
  DWORD a = GetTickCount(), b = GetTickCount();
  EXPECT_EQ(b - a, 50u);
}
