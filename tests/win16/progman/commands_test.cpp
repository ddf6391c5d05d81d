// Program Manager's command syntax: what the parser accepts, splits and refuses.
#include <gtest/gtest.h>

#include "win16host/progman.h"

using win16::progman::Command;
using win16::progman::ParseCommands;
using win16::progman::QuoteParameter;

namespace {

// Feeds command strings to the parser and compares the names and parameters it returns, then
// checks that quoting a value and parsing it again gives the value back. Parse is for strings that
// must be accepted: it reports a refusal but still returns, so the tests check the number of
// commands before they index the result. Strings that must be refused go to ParseCommands
// directly.
std::vector<Command> Parse(std::string_view text) {
  std::vector<Command> out;
  std::string error;
  EXPECT_TRUE(ParseCommands(text, &out, &error)) << text << ": " << error;
  return out;
}

TEST(ProgmanCommands, TheInstallersStringSplitsIntoThreeCommands) {
  auto c = Parse("[CreateGroup(Halcyras)][AddItem(C:\\DAZARUZI\\DAZARUZI.EXE,Halcyra Viewer)][ExitProgman(1)]");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].name, "CreateGroup");
  EXPECT_EQ(c[0].params, std::vector<std::string>{"Halcyras"});
  EXPECT_EQ(c[1].params, (std::vector<std::string>{"C:\\DAZARUZI\\DAZARUZI.EXE", "Halcyra Viewer"}));
  EXPECT_EQ(c[2].params, std::vector<std::string>{"1"});
}

// Blanks around a plain parameter are dropped and those inside it kept; quotes protect commas,
// brackets and parentheses, and a doubled quote stands for one. Empty parentheses give no
// parameter at all, while "(,x,)" gives three.
TEST(ProgmanCommands, ParametersQuotedOrPlain) {
  struct Case {
    const char* text;
    std::vector<std::string> params;
  } cases[] = {
      {"[AddItem( C:\\A.EXE , Two Words )]", {"C:\\A.EXE", "Two Words"}},
      {"[AddItem(\"C:\\APPS(1)\\A.EXE\",\"a, b [c]\")]", {"C:\\APPS(1)\\A.EXE", "a, b [c]"}},
      {"[AddItem(\"say \"\"hi\"\"\")]", {"say \"hi\""}},
      {"[AddItem(\"\",x)]", {"", "x"}},
      {"[AddItem(,x,)]", {"", "x", ""}},
      {"[ExitProgman()]", {}},
      {"[ExitProgman]", {}},
      {"  [ ExitProgman ( 1 ) ]  ", {"1"}},
  };
  for (const Case& k : cases) {
    auto c = Parse(k.text);
    ASSERT_EQ(c.size(), 1u) << k.text;
    EXPECT_EQ(c[0].params, k.params) << k.text;
  }
}

TEST(ProgmanCommands, MalformedStringsAreRefused) {
  const char* bad[] = {
      "CreateGroup(X)",           // no brackets
      "[CreateGroup(X)",          // unclosed
      "[CreateGroup(X]",          // unclosed parameter list
      "[(X)]",                    // no name
      "[AddItem(C:\\A(1).EXE)]",  // unquoted parenthesis
      "[AddItem(\"C:\\A.EXE)]",   // unterminated quote
      "[AddItem(\"a\"b)]",        // text after a quoted parameter
      "[AddItem(a\"b)]",          // quote inside a plain parameter
      "[AddItem(\"a\tb\")]",      // control character
      "[AddItem(a\r\nb)]",        // a line end inside a plain parameter
      "[CreateGroup(x\ny)]",
      "[X] junk",
  };
  for (const char* text : bad) {
    std::vector<Command> out;
    std::string error;
    EXPECT_FALSE(ParseCommands(text, &out, &error)) << text;
    // A refusal must carry a message as well.
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(ProgmanCommands, QuotingRoundTrips) {
  for (std::string p : {"C:\\DAZARUZI\\DAZARUZI.EXE", "C:\\APPS(1)\\X.EXE", "a,b", "[x]", "two words", "q\"q", ""}) {
    std::string quoted = QuoteParameter(p);
    auto c = Parse("[AddItem(" + quoted + ")]");
    ASSERT_EQ(c.size(), 1u);
    // Matters most for the empty string: unquoted it would leave "()", which parses to no
    // parameter, so it has to come back in quotes.
    ASSERT_EQ(c[0].params.size(), 1u) << quoted;
    EXPECT_EQ(c[0].params[0], p);
  }
  EXPECT_EQ(QuoteParameter("C:\\DAZARUZI\\DAZARUZI.EXE"), "C:\\DAZARUZI\\DAZARUZI.EXE");
  // A control character cannot be written even in quotes, and the empty result says so. It cannot
  // be mistaken for a quoted empty string, which is not empty.
  EXPECT_EQ(QuoteParameter("bad\x01"), "");
}

}  // namespace
