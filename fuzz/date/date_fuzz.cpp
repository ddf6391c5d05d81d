// Fuzzes typed-date parsing and the base-name helpers on arbitrary text: no
// read or write outside the buffers, and a parsed ordinary date formats and
// parses back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::vector<char> copy = text;

  SHORTDATE date;
  ParseDate(text.data(), &date);
  if (strlen(text.data()) != strlen(copy.data())) std::abort();  // upper-casing keeps the length

  char formatted[16];
  FormatDate(&date, formatted);
  if (date.day < 100 && strlen(formatted) > 9) std::abort();
  if (date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day < 100 && date.year < 100) {
    SHORTDATE back;
    ParseDate(formatted, &back);
    if (back.year != date.year || back.month != date.month || back.day != date.day) std::abort();
  }

  SHORTDATE fromNumber;
  DayNumberToDate(DateToDayNumber(&date), &fromNumber);
  if (fromNumber.year > 99) std::abort();

  ParseMonth(copy.data());
  char base[9];
  ExtractBaseName(base, copy.data());
  if (base[8] != 0 || strlen(base) > 8 || IsValidBaseName(base) > 1) std::abort();
  return 0;
}
