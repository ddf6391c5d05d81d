/*
 * Checks the global atom table: names are matched without regard to case, each add is paired with
 * one delete, and small numbers are atoms without being stored as names. Each test opens its own
 * TestMachine before the first call.
 */
#include <gtest/gtest.h>

#include "test_machine.h"
#include "win16/kernel.h"

TEST(Atoms, CaseInsensitiveAndCounted) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  ATOM a = GlobalAddAtom("PROGMAN");
  // Atoms for names start at 0xC000; the numbers below belong to integer atoms.
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtom("progman"), a);
  EXPECT_EQ(GlobalFindAtom("ProgMan"), a);
  ATOM other = GlobalAddAtom("Halcyras");
  EXPECT_NE(other, a);
  char name[32];
  EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 7);
  EXPECT_STREQ(name, "PROGMAN");  // the first spelling stays
  // The size includes the ending null, so 4 leaves room for three characters.
  EXPECT_EQ(GlobalGetAtomName(a, name, 4), 3);
  EXPECT_STREQ(name, "PRO");
  // Added twice: the first delete leaves it, the second removes it.
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), a);
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0);
  // Zero means success; a failed delete returns the atom itself.
  EXPECT_EQ(GlobalDeleteAtom(a), a);
  EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 0);
  EXPECT_EQ(GlobalFindAtom("Halcyras"), other);
}

TEST(Atoms, IntegerAtomsAndBadNames) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  EXPECT_EQ(GlobalAddAtom("#123"), 123);
  EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(77)), 77);
  EXPECT_EQ(GlobalDeleteAtom(123), 0);
  char name[8];
  EXPECT_EQ(GlobalGetAtomName(123, name, sizeof name), 4);
  EXPECT_STREQ(name, "#123");
  // 49152 is 0xC000, the first value past the integer atoms.
  EXPECT_EQ(GlobalAddAtom("#49152"), 0);  // not an integer atom
  EXPECT_EQ(GlobalAddAtom(""), 0);
  // A name may have at most 255 characters.
  EXPECT_EQ(GlobalAddAtom(std::string(256, 'x').c_str()), 0);
  EXPECT_NE(GlobalAddAtom(std::string(255, 'x').c_str()), 0);
  EXPECT_EQ(GlobalAddAtom(nullptr), 0);
}
