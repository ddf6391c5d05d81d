// The shared utility library: date values, file names and directories, and two
// small memory helpers. Plain procedures; the only state is the constant month
// names and the remembered directory of the open-file dialog.
#pragma once

#include "win16/dos.h"
#include "win16/windows.h"

// --- Date values ------------------------------------------------------------
// A date in three bytes. The year byte is the year modulo 100 for today's date
// and typed dates, the year minus 1900 (80 to 207) for a file's date; a month or
// day of 0 means not set.
typedef struct tagSHORTDATE {
  BYTE year;
  BYTE month;
  BYTE day;
} SHORTDATE, *LPSHORTDATE;

typedef struct tagSHORTTIME {
  BYTE hour;
  BYTE minute;
} SHORTTIME, *LPSHORTTIME;

// Entry 0 is the empty string, entries 1 to 12 the month names.
extern const char* const MonthNames[13];

LPCSTR GetMonthName(int16_t month);
void GetToday(LPSHORTDATE date);
int16_t IsDateBeforeToday(const SHORTDATE* date);
void FormatDate(const SHORTDATE* date, LPSTR text);  // DD-Mon-YY; 10 bytes for a day below 100
int16_t ParseMonth(LPCSTR token);
void ParseDate(LPSTR text, LPSHORTDATE date);  // upper-cases text in place
void GetFoundFileDate(const struct find_t* found, LPSHORTDATE date);
void GetFoundFileTime(const struct find_t* found, LPSHORTTIME time);
int32_t DaysSinceFileDate(const struct find_t* found);
WORD DateToDayNumber(const SHORTDATE* date);
void DayNumberToDate(WORD day, LPSHORTDATE date);
void GetTimeOfDay(LPSHORTTIME time);
// Dialog date fields (these two use the installer's edit-control helpers).
void ShowDateField(HWND hDlg, int16_t idItem, LPSHORTDATE date);
void ReadDateField(HWND hDlg, int16_t idItem, LPSHORTDATE date);

// --- File names and directories ---------------------------------------------
#define UTIL_PATH_SIZE 150  // 149 characters and the NUL

extern char szLastOpenDir[UTIL_PATH_SIZE];

LPSTR JoinPath(LPSTR out, LPCSTR dir, LPCSTR name);
int16_t MakeInsertsDir(LPCSTR name);  // 0 when created, -1 otherwise
void MakeLayoutName(LPSTR out, LPCSTR name);
void MakeMsName(LPSTR out, LPCSTR base);
void MakeBmpName(LPSTR out, LPCSTR base);
void MakeBmcName(LPSTR out, LPCSTR base);
void MakeWavName(LPSTR out, LPCSTR base);
void DeleteDirFiles(LPCSTR dir);
void MakeCommonName(LPSTR name);               // in place; needs room for 11 more characters
int16_t IsValidBaseName(LPCSTR name);          // 0 when valid, 1 when not
void ExtractBaseName(LPSTR out, LPCSTR text);  // out: 9 bytes; text may be null
void ExtractBaseNameOrDefault(LPCSTR text, LPCSTR fallback, LPSTR out);
DWORD GetCappedFreeSpace(void);
int16_t AskOpenFileName(HWND hwndOwner, LPCSTR title, LPCSTR filter, LPSTR out);

// --- Block search and string scrambler --------------------------------------
// Looks for text (upper-cased in place, with its NUL) in [start, end). On a match
// stores in *result the address two bytes before it (mode 0; it may lie before
// start and is then only an address, never to be read) or the byte after its NUL.
int16_t FindStringInBlock(int16_t mode, LPSTR text, HPBYTE start, HPBYTE end, HPBYTE* result);
void ScrambleString(LPSTR text);
