// Dates in a dialog's edit control, as DD-Mon-YY with at most 10 characters.
#include <cstring>

#include "install/install.h"
#include "util/util.h"

#define DATE_FIELD_CCH 11  // 10 characters and the NUL

void ShowDateField(HWND hDlg, int16_t idItem, LPSHORTDATE date) {
  if (date->day == 0 || date->month == 0) GetToday(date);
  char text[20];
  FormatDate(date, text);
  SetEditText(hDlg, idItem, text, DATE_FIELD_CCH);
}

void ReadDateField(HWND hDlg, int16_t idItem, LPSHORTDATE date) {
  char text[12];
  memset(text, 0, sizeof text);
  GetEditText(hDlg, idItem, text, DATE_FIELD_CCH);
  ParseDate(text, date);
}
