// Date values: text form, typed dates, day numbers, and the operations that
// read today's date from the simulated machine's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "machine_fixture.h"
#include "util/util.h"

namespace {

// Checks date formatting, parsing, day numbers and comparison with today against tables of
// expected values. Dates are turned into text before many of the comparisons, so a failure prints
// the raw year byte, in which 2000 may appear as 0 or as 100 depending on where the date came
// from. The conversion tests work on plain values alone. The tests that need today's date first
// open a simulated machine, because its clock supplies the day, and may open another to move to a
// different year.
std::string Show(const SHORTDATE& d) {
  return std::to_string(d.year) + "/" + std::to_string(d.month) + "/" + std::to_string(d.day);
}

// The casts keep the low eight bits, so 256 would be stored as 0. Month and day are not checked,
// which lets the tables hold dates such as month 13.
SHORTDATE D(int y, int m, int d) { return SHORTDATE{BYTE(y), BYTE(m), BYTE(d)}; }

TEST(FormatDate, DayMonthAbbreviationAndTwoDigitYear) {
  struct Case {
    SHORTDATE date;
    const char* text;
  } cases[] = {
      {D(95, 1, 5), "05-Jan-95"}, {D(0, 12, 31), "31-Dec-00"},  {D(100, 2, 29), "29-Feb-00"},  {D(95, 0, 5), "05--95"},
      {D(95, 13, 5), "05--95"},   {D(207, 9, 30), "30-Sep-07"}, {D(95, 1, 255), "255-Jan-95"},
  };
  for (const Case& c : cases) {
    // Filling the buffer with x makes a missing terminator show up as trailing text. A month
    // outside 1 to 12 leaves nothing between the hyphens, and the year is cut to its last two
    // digits, so 207 prints as 07.
    char text[16];
    memset(text, 'x', sizeof text);
    FormatDate(&c.date, text);
    EXPECT_STREQ(text, c.text) << Show(c.date);
  }
}

TEST(GetMonthName, OutOfRangeGivesEmptyName) {
  EXPECT_STREQ(GetMonthName(1), "January");
  EXPECT_STREQ(GetMonthName(12), "December");
  for (int16_t m : {0, 13, -1, 256, INT16_MIN}) EXPECT_STREQ(GetMonthName(m), "") << m;
}

TEST(ParseMonth, PrefixOfUpperCaseNameInCalendarOrderElseNumber) {
  // The first name in calendar order that starts with the token wins: JU gives June, not July. A
  // word that starts no name gives 1, and so does lower-case feb, so text has to be in upper case
  // before it gets here. Numbers are cut to 16 bits: 70000 - 65536 = 4464.
  struct Case {
    const char* token;
    int month;
  } cases[] = {
      {"J", 1},         {"JU", 6},  {"JUL", 7},        {"MA", 3},  {"A", 4},        {"AU", 8},
      {"DECEMBER", 12}, {"XYZ", 1}, {"SEPTEMBERS", 1}, {"jan", 1}, {"feb", 1},      {"12", 12},
      {"07", 7},        {"5X", 5},  {" -3", -3},       {"", 0},    {"70000", 4464},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMonth(c.token), c.month) << c.token;
}

TEST(ParseDate, TokenOrdersAndFailures) {
  // With three tokens the year comes last and a word in either earlier place is the month; two
  // numbers are month, then day. A missing month or day becomes 1. Values are cut to a byte: 1995
  // - 7 * 256 = 203. In the last row 1234567890 is the month and leaves 210, and the remaining 123
  // is the year.
  struct Case {
    const char* text;
    SHORTDATE date;
  } cases[] = {
      {"5 jan 95", D(95, 1, 5)},
      {"12/25/95", D(95, 12, 25)},
      {"25-DEC-95", D(95, 12, 25)},
      {"DEC 95", D(95, 12, 1)},
      {"95", D(95, 1, 1)},
      {"JAN", D(0, 0, 0)},
      {"", D(0, 0, 0)},
      {" ;-/ ", D(0, 0, 0)},
      {"1/2/3/4", D(3, 1, 2)},
      {"XYZ 5 95", D(95, 1, 5)},
      {"1995", D(203, 1, 1)},
      {"05-Jan-95", D(95, 1, 5)},
      {"5 JAN 95 X", D(95, 1, 5)},  // the fourth token is never read
      {"12 25 JAN", D(0, 0, 0)},    // last token begins with a letter
      {"40/40/95", D(95, 40, 40)},  // numbers are stored unchecked
      {"5\xE9JAN\xA0"
       "95",
       D(95, 1, 5)},                      // bytes from 0x80 up separate tokens
      {"1234567890123", D(123, 210, 1)},  // a run over 10 characters goes on as a new token
  };
  for (const Case& c : cases) {
    char text[64];
    strcpy(text, c.text);
    // Starting from 9/9/9 shows that a failed parse stores zeros and does not leave the old value.
    SHORTDATE out = D(9, 9, 9);
    ParseDate(text, &out);
    EXPECT_EQ(Show(out), Show(c.date)) << '"' << c.text << '"';
  }
}

TEST(ParseDate, UpperCasesTheTextInPlace) {
  char text[] = "5 jan 95";
  SHORTDATE out;
  ParseDate(text, &out);
  EXPECT_STREQ(text, "5 JAN 95");
}

TEST(ParseDate, ReadsBackWhatFormatDateWrote) {
  for (int m = 1; m <= 12; m++)
    for (int d : {1, 9, 10, 28, 31})
      for (int y : {0, 9, 10, 95, 99}) {
        // The years stay below 100 because the text has no century: a year byte of 100 would be
        // written as 00 and come back as 0.
        SHORTDATE in = D(y, m, d), out;
        char text[16];
        FormatDate(&in, text);
        ParseDate(text, &out);
        EXPECT_EQ(Show(out), Show(in)) << text;
      }
}

TEST(DayNumber, TableValues) {
  // Year 10 is split at the end of February: 1 March 1910 is 3713, while 28 February 2010 is
  // 40237.
  struct Case {
    SHORTDATE date;
    unsigned number;
  } cases[] = {
      {D(95, 1, 1), 34700}, {D(99, 12, 31), 36525}, {D(0, 1, 1), 36526},
      {D(0, 3, 1), 36586},  {D(10, 3, 1), 3713},    {D(10, 2, 28), 40237},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToDayNumber(&c.date), c.number) << Show(c.date);
    SHORTDATE back;
    DayNumberToDate(WORD(c.number), &back);
    EXPECT_EQ(Show(back), Show(c.date)) << c.number;
  }
}

// Every day of the covered century: the number counts days since 30 December
// 1899 and converts back to the same date.
TEST(DayNumber, MatchesTheCalendarFrom1910To2010) {
  using namespace std::chrono;
  const sys_days epoch = year{1899} / December / 30;
  const sys_days first = year{1910} / March / 1;
  const sys_days last = year{2010} / February / 28;
  // Stopping after five mismatches keeps one wrong rule from reporting tens of thousands of days.
  int failures = 0;
  for (sys_days day = first; day <= last && failures < 5; day += days{1}) {
    year_month_day ymd{day};
    // Only two digits of the year are passed on, 9 for 2009, so the conversion has to find the
    // century itself.
    SHORTDATE date = D(int(ymd.year()) % 100, unsigned(ymd.month()), unsigned(ymd.day()));
    unsigned expected = unsigned((day - epoch).count());
    WORD number = DateToDayNumber(&date);
    SHORTDATE back;
    DayNumberToDate(number, &back);
    if (number != expected || Show(back) != Show(date)) {
      ADD_FAILURE() << Show(date) << ": " << number << " want " << expected << ", back " << Show(back);
      failures++;
    }
  }
}

TEST(DayNumber, OutsideTheRangeStaysDefined) {
  SHORTDATE out;
  // These numbers lie outside the century that converts exactly, so only a two-digit year is
  // required of the result.
  for (unsigned n : {0u, 1u, 59u, 60u, 61u, 65535u}) {
    DayNumberToDate(WORD(n), &out);
    EXPECT_LE(out.year, 99) << n;
  }
  // Year bytes over 200 (such as 0 minus one) stand for 1999.
  SHORTDATE y255 = D(255, 12, 31), jan2000 = D(0, 1, 31);
  EXPECT_EQ(DateToDayNumber(&y255), 36525);
  EXPECT_EQ(DateToDayNumber(&jan2000), 36556);
}

TEST(FoundFile, DateAndTimeFromPackedWords) {
  struct find_t found;
  memset(&found, 0, sizeof found);
  // The year field counts from 1980 and the result from 1900: 15 + 80 = 95. The largest value the
  // seven bits hold, 127, gives 207.
  found.wr_date = uint16_t((15 << 9) | (1 << 5) | 5);  // 5 January 1995
  // Seconds are stored halved, so 29 stands for 58; the test looks at hour and minute only.
  found.wr_time = uint16_t((23 << 11) | (59 << 5) | 29);
  SHORTDATE date;
  SHORTTIME time;
  GetFoundFileDate(&found, &date);
  GetFoundFileTime(&found, &time);
  EXPECT_EQ(Show(date), "95/1/5");
  EXPECT_EQ(time.hour, 23);
  EXPECT_EQ(time.minute, 59);
  found.wr_date = uint16_t((127 << 9) | (12 << 5) | 31);  // 31 December 2107
  GetFoundFileDate(&found, &date);
  EXPECT_EQ(Show(date), "207/12/31");
}

class TodayTest : public hctest::MachineTest {};

TEST_F(TodayTest, TodayAndTimeComeFromTheClock) {
  Open("1995-01-05 10:30:00");
  SHORTDATE today;
  SHORTTIME now;
  GetToday(&today);
  GetTimeOfDay(&now);
  EXPECT_EQ(Show(today), "95/1/5");
  EXPECT_EQ(now.hour, 10);
  EXPECT_EQ(now.minute, 30);
  // The clock's year is reduced to two digits, so 2001 gives 1, unlike a file's date, which keeps
  // counting past 99.
  Open("2001-01-01 00:00:00");
  GetToday(&today);
  EXPECT_EQ(Show(today), "1/1/1");
}

TEST_F(TodayTest, IsDateBeforeTodayComparesTheStoredBytes) {
  Open("1995-01-05 10:30:00");
  // Year, month and day are compared in that order with no idea of a century, so year byte 0
  // counts as before 95.
  struct Case {
    SHORTDATE date;
    int before;
  } cases[] = {
      {D(95, 1, 5), 0}, {D(95, 1, 4), 1}, {D(95, 1, 6), 0}, {D(94, 12, 31), 1}, {D(95, 2, 1), 0},
      {D(96, 1, 1), 0}, {D(99, 1, 1), 0}, {D(0, 1, 1), 1},  {D(95, 0, 0), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDateBeforeToday(&c.date), c.before) << Show(c.date);
  Open("2000-06-15 12:00:00");
  SHORTDATE fileDate2000 = D(100, 1, 1), typed99 = D(99, 12, 31);
  EXPECT_EQ(IsDateBeforeToday(&fileDate2000), 0);  // year byte 100 is later than today's 0
  EXPECT_EQ(IsDateBeforeToday(&typed99), 0);
}

// The year has to lie between 1980 and 2107, or it does not fit the seven bits above the month.
struct find_t FileDated(int year, int month, int day) {
  struct find_t found;
  memset(&found, 0, sizeof found);
  found.wr_date = uint16_t(((year - 1980) << 9) | (month << 5) | day);
  return found;
}

TEST_F(TodayTest, DaysSinceFileDateCountsYearsOf365AndMonthsOf31) {
  Open("1995-01-05 10:30:00");
  // The difference is summed field by field, not by the calendar. For 5 December 1994 that is 365
  // + (1 - 12) * 31 = 24, although 31 days have passed. A file dated later than today gives a
  // negative count.
  struct Case {
    int y, m, d;
    int32_t days;
  } cases[] = {
      {1995, 1, 5, 0},
      {1995, 1, 4, 1},
      {1994, 1, 5, 365},
      {1994, 12, 5, 365 - 11 * 31},
      {1995, 1, 6, -1},
      {1996, 2, 7, -365 - 31 - 2},
      {1980, 1, 1, 15 * 365 + 4},
  };
  for (const Case& c : cases) {
    struct find_t found = FileDated(c.y, c.m, c.d);
    EXPECT_EQ(DaysSinceFileDate(&found), c.days) << c.y << "-" << c.m << "-" << c.d;
  }
}

// From 2000 on today's two-digit year and a file's years since 1900 disagree by
// a century; both are taken as years since 1900, so a file dated today is new.
TEST_F(TodayTest, DaysSinceFileDateAfter2000) {
  Open("2001-01-01 09:00:00");
  struct find_t today = FileDated(2001, 1, 1), lastYear = FileDated(2000, 1, 1), old = FileDated(1999, 12, 31);
  EXPECT_EQ(DaysSinceFileDate(&today), 0);
  EXPECT_EQ(DaysSinceFileDate(&lastYear), 365);
  // This comes to 730 - 341 - 30 = 359, against 367 days by the calendar.
  EXPECT_EQ(DaysSinceFileDate(&old), 2 * 365 - 11 * 31 - 30);
}

}  // namespace
