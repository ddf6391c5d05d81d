// Block search and string scrambler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/util.h"

namespace {

std::vector<BYTE> Block(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

TEST(FindStringInBlock, ModesGiveTwoBeforeOrJustAfterTheMatch) {
  // The explicit length keeps the embedded NUL and what follows it. The match starts at offset 2,
  // so mode 0 gives 2 - 2 = 0 and mode 1 gives 2 + 4 = 6, the pattern's NUL included.
  std::vector<BYTE> b = Block(std::string("xyABC\0data", 10));
  char text[] = "ABC";
  HPBYTE result = nullptr;
  EXPECT_EQ(FindStringInBlock(0, text, b.data(), b.data() + b.size(), &result), 1);
  EXPECT_EQ(result, b.data());
  EXPECT_EQ(FindStringInBlock(1, text, b.data(), b.data() + b.size(), &result), 1);
  EXPECT_EQ(result, b.data() + 6);
}

TEST(FindStringInBlock, MatchAtTheStartGivesAnAddressBeforeTheBlock) {
  std::vector<BYTE> b = Block(std::string("ABC\0rest", 8));
  char text[] = "ABC";
  HPBYTE result = nullptr;
  EXPECT_EQ(FindStringInBlock(0, text, b.data(), b.data() + b.size(), &result), 1);
  // Compared as integers because the result lies two bytes before the buffer and must not be
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(result), reinterpret_cast<uintptr_t>(b.data()) - 2);
}

// In the first row the lower-case copy at offset 2 is passed over: the pattern is upper-cased but
// the block is not. The copy at 8 matches, giving 8 + 4 = 12. The fourth and fifth rows differ by
// one trailing byte, which decides whether a match is accepted.
TEST(FindStringInBlock, CaseTerminatorAndBlockEnd) {
  struct Case {
    std::string block;
    const char* text;
    int found;
    int offsetAfter;  // mode 1 result, from the block start
  } cases[] = {
      {std::string("..abc\0..ABC\0..", 15), "abc", 1, 12},  // upper-case copy only
      {std::string("..abc\0..", 8), "abc", 0, 0},
      {std::string("ABCD\0..", 7), "ABC", 0, 0},  // the pattern includes its NUL
      {std::string("..ABC\0", 6), "ABC", 0, 0},   // would end on the last byte
      {std::string("..ABC\0.", 7), "ABC", 1, 6},
      {std::string("ABC\0.ABC\0.", 10), "ABC", 1, 4},  // the first match wins
      {std::string("\0.", 2), "", 1, 1},               // an empty name matches a NUL
      {std::string(""), "A", 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = Block(c.block);
    char text[16];
    // The search upper-cases its pattern in place, so it needs a writable copy rather than the
    // literal.
    strcpy(text, c.text);
    // An address outside the block, so a result written without a match would show.
    HPBYTE sentinel = reinterpret_cast<HPBYTE>(&text);
    HPBYTE result = sentinel;
    EXPECT_EQ(FindStringInBlock(1, text, b.data(), b.data() + b.size(), &result), c.found) << c.text;
    if (c.found)
      EXPECT_EQ(result - b.data(), c.offsetAfter) << c.text;
    else
      EXPECT_EQ(result, sentinel) << "result written without a match: " << c.text;
  }
}

TEST(FindStringInBlock, UpperCasesTheCallersText) {
  std::vector<BYTE> b(8, 0);
  char text[] = "Dazaruzi.exe";
  HPBYTE result;
  // A block of zeros cannot contain the name, so the text is upper-cased even when the search
  // fails.
  FindStringInBlock(0, text, b.data(), b.data() + b.size(), &result);
  EXPECT_STREQ(text, "DAZARUZI.EXE");
}

TEST(FindStringInBlock, CrossesSixtyFourKilobyteBoundaries) {
  std::vector<BYTE> b(200000, 'Z');
  // The seven pattern bytes occupy offsets 65534 to 65540, on both sides of the 65536 boundary.
  const size_t at = 65536 - 2;
  memcpy(b.data() + at, "VIEWER\0", 7);
  char text[] = "viewer";
  HPBYTE result;
  ASSERT_EQ(FindStringInBlock(1, text, b.data(), b.data() + b.size(), &result), 1);
  EXPECT_EQ(size_t(result - b.data()), at + 7);
}

TEST(ScrambleString, SecondApplicationRestores) {
  for (std::string s :
       {std::string("Halcyra"), std::string("a text much longer than the scrambled part"), std::string("x")}) {
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back(0);
    ScrambleString(buf.data());
    EXPECT_NE(std::string(buf.data()), s);
    ScrambleString(buf.data());
    EXPECT_EQ(std::string(buf.data()), s);
  }
}

TEST(ScrambleString, ChangesOnlyAFixedNumberOfLeadingBytes) {
  std::string s(100, 'q');
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back(0);
  ScrambleString(buf.data());
  // Counts bytes up to the first one still 'q'. The comparison below then proves that everything
  // after it is unchanged.
  size_t changed = 0;
  while (changed < s.size() && buf[changed] != 'q') changed++;
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, 40u);
  EXPECT_EQ(std::string(buf.data() + changed), s.substr(changed));
  // The 'k' behind the terminator shows that an empty string is not scrambled past its NUL.
  char empty[2] = {0, 'k'};
  ScrambleString(empty);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty[1], 'k');
}

TEST(ScrambleString, AByteThatBecomesNulEndsTheSecondPass) {
  // The first byte equals the starting key, so it turns into NUL.
  char buf[8] = {0};
  char key = 0;
  {
    // Scrambling a known byte and XORing it with its old value yields the key for the first
    // position, so the test need not hard-code it.
    char probe[2] = {'\x01', 0};
    ScrambleString(probe);
    key = char(probe[0] ^ 0x01);
  }
  buf[0] = key;
  buf[1] = 'm';
  ScrambleString(buf);
  EXPECT_EQ(buf[0], 0);
  char second[8];
  memcpy(second, buf, sizeof buf);
  ScrambleString(second);
  // The second pass stops at the leading NUL, so the original is not restored: applying it twice
  // is reversible only if no byte turns into NUL. memcmp also covers the bytes behind that NUL,
  // which a string comparison would ignore.
  EXPECT_EQ(memcmp(second, buf, sizeof buf), 0);
}

}  // namespace
