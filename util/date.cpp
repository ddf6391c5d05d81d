// Date values: three-byte dates with two-digit years, their text form DD-Mon-YY,
// typed dates, DOS file dates and a serial day number.
#include <cstdio>
#include <cstring>

#include "util/util.h"

// Converts dates between a three-byte form, text, DOS file stamps and a serial number. Typed text
// is cut into tokens whose order and kind decide which is day, month and year. Nothing here
// returns an error: unusable text leaves a zero date, which ShowDateField replaces with today, and
// an unknown month name becomes January. The table is indexed by month number, with slot 0 as the
// empty name for months out of range.
const char* const MonthNames[13] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                    "July", "August",  "September", "October", "November", "December"};

#define MAX_TOKEN 10  // characters of one date token
#define MAX_TOKENS 3

static int IsUpperOrDigit(BYTE c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

static int IsLetter(BYTE c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The runtime's atoi on a 16-bit int: leading white space, a sign, then digits;
// overflow wraps as it does there.
static int16_t DecimalValue(LPCSTR text) {
  const BYTE* p = (const BYTE*)text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  int negative = 0;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // Unsigned arithmetic makes the wrap well defined: "70000" gives 4464.
  uint16_t value = 0;
  while (*p >= '0' && *p <= '9') value = (uint16_t)(value * 10u + (uint16_t)(*p++ - '0'));
  if (negative) value = (uint16_t)(0u - value);
  return (int16_t)value;
}

LPCSTR GetMonthName(int16_t month) {
  if (month < 1 || month > 12) return MonthNames[0];
  return MonthNames[month];
}

void GetToday(LPSHORTDATE date) {
  struct dosdate_t today;
  _dos_getdate(&today);
  date->year = (BYTE)(today.year % 100);
  date->month = today.month;
  date->day = today.day;
}

void GetTimeOfDay(LPSHORTTIME time) {
  struct dostime_t now;
  _dos_gettime(&now);
  time->hour = now.hour;
  time->minute = now.minute;
}

// The first field that differs decides, and today itself gives 0.
int16_t IsDateBeforeToday(const SHORTDATE* date) {
  SHORTDATE today;
  GetToday(&today);
  if (date->year != today.year) return date->year < today.year;
  if (date->month != today.month) return date->month < today.month;
  return date->day < today.day;
}

// The buffer needs 11 bytes, since a day above 99 prints three digits. Year 105 prints as 05.
void FormatDate(const SHORTDATE* date, LPSTR text) {
  sprintf(text, "%02d-%.3s-%02d", date->day, GetMonthName(date->month), date->year % 100);
}

// Letters must already be upper case and match as a prefix, the first month winning: "MA" is
// March, "JU" is June. Numbers are returned without a range check.
int16_t ParseMonth(LPCSTR token) {
  if (!IsLetter((BYTE)token[0])) return DecimalValue(token);
  for (int16_t i = 1; i <= 12; i++) {
    char upper[16];
    const char* name = MonthNames[i];
    size_t k = 0;
    for (; name[k]; k++) upper[k] = (char)((name[k] >= 'a' && name[k] <= 'z') ? name[k] - 'a' + 'A' : name[k]);
    upper[k] = 0;
    if (strncmp(upper, token, strlen(token)) == 0) return i;
  }
  return 1;
}

// Upper-cases the caller's text in place. "5-Mar-97" gives day 5, month 3, year 97; "Mar 97" gives
// day 1.
void ParseDate(LPSTR text, LPSHORTDATE date) {
  for (BYTE* p = (BYTE*)text; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = (BYTE)(*p - 'a' + 'A');
  date->year = date->month = date->day = 0;

  char tokens[MAX_TOKENS][MAX_TOKEN + 1];
  int count = 0;
  const BYTE* p = (const BYTE*)text;
  while (count < MAX_TOKENS && *p) {
    while (*p && !IsUpperOrDigit(*p)) p++;
    int len = 0;
    while (len < MAX_TOKEN && IsUpperOrDigit(*p)) tokens[count][len++] = (char)*p++;
    tokens[count][len] = 0;
    // Trailing separators yield an empty token, which is not counted.
    if (len > 0) count++;
  }
  if (count == 0) return;
  const char* last = tokens[count - 1];
  if (!(last[0] >= '0' && last[0] <= '9')) return;

  date->year = (BYTE)DecimalValue(last);
  date->month = 1;
  date->day = 1;
  if (count == 2) {
    date->month = (BYTE)ParseMonth(tokens[0]);
  } else if (count == 3) {
    // A name in the middle means day first; otherwise the month comes first, so "3/5/97" is 5
    // March.
    if (IsLetter((BYTE)tokens[1][0])) {
      date->month = (BYTE)ParseMonth(tokens[1]);
      date->day = (BYTE)DecimalValue(tokens[0]);
    } else {
      date->month = (BYTE)ParseMonth(tokens[0]);
      date->day = (BYTE)DecimalValue(tokens[1]);
    }
  }
}

void GetFoundFileDate(const struct find_t* found, LPSHORTDATE date) {
  date->day = (BYTE)(found->wr_date & 0x1F);
  date->month = (BYTE)((found->wr_date >> 5) & 0x0F);
  // DOS counts years from 1980, so adding 80 gives years since 1900: 2005 is stored as 25 and
  // becomes 105.
  date->year = (BYTE)((found->wr_date >> 9) + 80);
}

void GetFoundFileTime(const struct find_t* found, LPSHORTTIME time) {
  time->hour = (BYTE)(found->wr_time >> 11);
  time->minute = (BYTE)((found->wr_time >> 5) & 0x3F);
}

// Both years are taken as years since 1900: a file's year byte already is, and
// today's full year is read from DOS rather than from the two-digit GetToday,
// so that a file dated today is 0 days old in every century.
int32_t DaysSinceFileDate(const struct find_t* found) {
  struct dosdate_t today;
  _dos_getdate(&today);
  SHORTDATE file;
  GetFoundFileDate(found, &file);
  int32_t years = (int32_t)today.year - 1900 - file.year;
  int32_t months = (int32_t)today.month - file.month;
  int32_t days = (int32_t)today.day - file.day;
  // An estimate with 31-day months: 28 February to 1 March counts as 4 days.
  return years * 365 + months * 31 + days;
}

// Years start in March, which puts the leap day last. For 1 March 00, m is 0 and t is 100, giving
// 36525 + 0 + 1 + 60 = 36586.
WORD DateToDayNumber(const SHORTDATE* date) {
  BYTE y = date->year;
  BYTE m = date->month;
  if (m > 2) {
    m = (BYTE)(m - 3);
  } else {
    m = (BYTE)(m + 9);
    y = (BYTE)(y - 1);
  }
  // January and February of year 0 wrap to 255 above and belong to year 99.
  if (y > 200) y = 99;
  int32_t t = y % 100;
  if (t < 10) t += 100;
  int32_t n = t * 1461 / 4 + ((int32_t)m * 153 + 2) / 5 + date->day + 60;
  return (WORD)n;
}

// Reverses DateToDayNumber: 36586 gives v 36526, y 100, d 1 and m 0, hence 1 March 00.
void DayNumberToDate(WORD day, LPSHORTDATE date) {
  int32_t v = (uint16_t)(day - 60);
  int32_t y = (4 * v - 1) / 1461;
  int32_t r = (4 * v - 1) - 1461 * y;
  int32_t d = (r + 4) / 4;
  int32_t m = (5 * d - 3) / 153;
  int32_t dd = (5 * d - 3 - 153 * m + 5) / 5;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    // January and February close the March-based year, so their calendar year is one higher.
    y += 1;
  }
  date->year = (BYTE)(y % 100);
  date->month = (BYTE)m;
  date->day = (BYTE)dd;
}
