/*
 * Drives C stdio streams over the simulated drives: buffering, disk-full errors, open modes,
 * sharing and text translation. Each test opens a TestMachine, works on DOS paths through _fsopen,
 * and then looks at the host file behind them. Data may still sit in the stream's buffer, so those
 * host checks come after fclose or after the machine is closed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "test_machine.h"
#include "win16/dos.h"

TEST(Streams, ByteByByteWriteIsBufferedAndRecordedOnce) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  ASSERT_EQ(_mkdir("C:\\DAZARUZI"), 0);
  size_t mark = win16::TranscriptLines().size();
  FILE* f = _fsopen("C:\\DAZARUZI\\DAZARUZI.EXE", "wb", 0x40);
  ASSERT_NE(f, nullptr);
  // The cast keeps i * 7 modulo 256, so byte 1000 is 7000 - 27 * 256 = 88. A lost or repeated byte
  // would shift the pattern or change the size.
  for (int i = 0; i < 117248; i++) {
    unsigned char b = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(std::fwrite(&b, 1, 1, f), 1u);
  }
  EXPECT_EQ(std::ferror(f), 0);
  EXPECT_EQ(std::fclose(f), 0);
  std::string bytes = m.Read("c/DAZARUZI/DAZARUZI.EXE");
  ASSERT_EQ(bytes.size(), 117248u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1000]), static_cast<unsigned char>(1000 * 7));
  EXPECT_EQ(TranscriptSince(mark),
            "{\"event\":\"FileCreate\",\"path\":\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE\",\"resolved\":"
            "\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE\",\"ok\":true}\n"
            "{\"event\":\"FileWrite\",\"path\":\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE\",\"resolved\":"
            "\"C:\\\\DAZARUZI\\\\DAZARUZI.EXE\",\"bytes\":117248,\"short\":false}\n");
}

TEST(Streams, FullDiskShowsInFwriteFerrorAndFclose) {
  TestMachine m("[Drives]\nC = c\n[DiskFree]\nC = 20000\n");
  ASSERT_TRUE(m.opened()) << m.error();
  FILE* f = _fsopen("C:\\OUT.BIN", "wb", _SH_DENYNO);
  ASSERT_NE(f, nullptr);
  // Buffered bytes count as written before they reach the disk, so the loop may pass 20000 before
  // fwrite returns 0. The test therefore only bounds the count by 100000.
  long written = 0;
  char b = 'x';
  while (written < 100000 && std::fwrite(&b, 1, 1, f) == 1) written++;
  EXPECT_LT(written, 100000);  // a write reported the failure before the end
  EXPECT_NE(std::ferror(f), 0);
  std::fclose(f);
  EXPECT_EQ(std::filesystem::file_size(m.Host("c/OUT.BIN")), 20000u);
  EXPECT_EQ(win16::DriveFreeBytes('C'), 0u);

  // A disk that fills while the last buffer is flushed: only fclose can tell.
  ASSERT_EQ(_unlink("C:\\OUT.BIN"), 0);
  f = _fsopen("C:\\OUT.BIN", "wb", _SH_DENYNO);
  ASSERT_NE(f, nullptr);
  // One byte more than the 20000 free, yet less than the 32768-byte buffer. fwrite can accept it
  // all, and the shortage first shows when fclose flushes. setvbuf has to come before the first
  // write.
  std::vector<char> data(20001, 'y');
  std::setvbuf(f, nullptr, _IOFBF, 32768);
  EXPECT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  EXPECT_EQ(std::fclose(f), EOF);
  EXPECT_EQ(std::filesystem::file_size(m.Host("c/OUT.BIN")), 20000u);
}

TEST(Streams, ModesAndRefusals) {
  TestMachine m("[Drives]\nC = c\nA = a, readonly\n[Locked]\nC:\\RUN.EXE = 1\n", {"c", "a"});
  ASSERT_TRUE(m.opened()) << m.error();
  m.Write("c/RUN.EXE", "running");
  m.Write("a/DISK.TXT", "floppy");
  // The content check that follows proves that the refused "wb" did not truncate the locked file.
  EXPECT_EQ(_fsopen("C:\\RUN.EXE", "wb", 0x40), nullptr);
  EXPECT_EQ(m.Read("c/RUN.EXE"), "running");
  EXPECT_EQ(_fsopen("A:\\NEW.TXT", "wb", 0x40), nullptr);
  EXPECT_EQ(_fsopen("C:\\NODIR\\X.BIN", "wb", 0x40), nullptr);
  EXPECT_EQ(_fsopen("C:\\MISSING.TXT", "rb", 0x40), nullptr);
  EXPECT_EQ(_fsopen("C:\\X.BIN", "q", 0x40), nullptr);

  FILE* r = _fsopen("A:\\DISK.TXT", "rb", _SH_DENYWR);
  ASSERT_NE(r, nullptr);
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, r), 6u);
  EXPECT_STREQ(buf, "floppy");
  std::fclose(r);

  FILE* a = _fsopen("C:\\LOG.TXT", "ab", 0x40);
  ASSERT_NE(a, nullptr);
  std::fputs("one", a);
  std::fclose(a);
  a = _fsopen("C:\\LOG.TXT", "ab", 0x40);
  std::fputs("two", a);
  std::fseek(a, 0, SEEK_SET);
  std::fputs("!", a);  // appends whatever the position
  std::fclose(a);
  EXPECT_EQ(m.Read("c/LOG.TXT"), "onetwo!");

  // "r+b" keeps the old content. Three bytes written at offset 3 replace "two" and leave the
  // position at 6.
  FILE* rw = _fsopen("C:\\LOG.TXT", "r+b", 0x40);
  ASSERT_NE(rw, nullptr);
  std::fseek(rw, 3, SEEK_SET);
  std::fputs("TWO", rw);
  EXPECT_EQ(std::ftell(rw), 6);
  std::fclose(rw);
  EXPECT_EQ(m.Read("c/LOG.TXT"), "oneTWO!");

  FILE* x = _fsopen("C:\\LOG.TXT", "rb", _SH_DENYRW);
  ASSERT_NE(x, nullptr);
  // The second open asks for no exclusion itself; it fails because x still denies both reading and
  // writing.
  EXPECT_EQ(_fsopen("C:\\LOG.TXT", "rb", _SH_DENYNO), nullptr);
  std::fclose(x);
}

TEST(Streams, TextModeTranslatesLineEnds) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  FILE* f = _fsopen("C:\\T.TXT", "w", 0x40);
  ASSERT_NE(f, nullptr);
  std::fputs("a\nbb\n", f);
  std::fclose(f);
  EXPECT_EQ(m.Read("c/T.TXT"), "a\r\nbb\r\n");
  // CR LF becomes LF, the lone CR stays, and 0x1A ends the text, so six characters remain: x, LF,
  // y, CR, z, LF.
  m.Write("c/T.TXT", "x\r\ny\rz\r\n\x1Atrailing");
  f = _fsopen("C:\\T.TXT", "rt", 0x40);
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 6u);
  EXPECT_STREQ(buf, "x\ny\rz\n");
  std::fclose(f);
  // A CR LF split across reads still comes out as one LF.
  std::string lines;
  for (int i = 0; i < 3000; i++) lines += "line\r\n";
  m.Write("c/T.TXT", lines);
  f = _fsopen("C:\\T.TXT", "r", 0x40);
  std::string got;
  int c;
  while ((c = std::fgetc(f)) != EOF) got += static_cast<char>(c);
  std::fclose(f);
  std::string want;
  for (int i = 0; i < 3000; i++) want += "line\n";
  EXPECT_EQ(got, want);
}

TEST(Streams, OutliveTheMachine) {
  FILE* f;
  {
    TestMachine m;
    ASSERT_TRUE(m.opened());
    f = _fsopen("C:\\KEEP.TXT", "wb", 0x40);
    ASSERT_NE(f, nullptr);
    std::fputs("buffered", f);
    // Closed by hand while m is alive, because the destructor removes the folder and the file
    // could no longer be read.
    win16::CloseMachine();
    EXPECT_EQ(m.Read("c/KEEP.TXT"), "buffered");  // flushed when the machine closed
  }
  // The failure may show in fputs or only in fflush, so the test rejects just the case where both
  // succeed.
  EXPECT_EQ(std::fputs("more", f) >= 0 && std::fflush(f) == 0, false);
  std::fclose(f);
}
