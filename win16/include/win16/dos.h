// DOS services as the C runtime of the platform offers them: drives and
// directories, find first / find next, free space, date and time, and the
// shared-mode stream open. The names carry the runtime's leading underscore so
// they never collide with the host's POSIX functions; every path is a DOS path
// on the simulated machine.
#pragma once

#include <cstdio>

#include "win16/types.h"

// File attributes for find first / find next.
#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_VOLID 0x08
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20

// The find block (the runtime's struct find_t): DOS date and time are packed words,
// date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 | minute << 5 | second / 2.
struct find_t {
  char reserved[21];
  char attrib;
  uint16_t wr_time;
  uint16_t wr_date;
  uint32_t size;
  char name[13];
};
uint16_t _dos_findfirst(const char* path, uint16_t attrib, struct find_t* fileinfo);  // 0 on success
uint16_t _dos_findnext(struct find_t* fileinfo);                                      // 0 on success

struct diskfree_t {
  uint16_t total_clusters;
  uint16_t avail_clusters;
  uint16_t sectors_per_cluster;
  uint16_t bytes_per_sector;
};
uint16_t _dos_getdiskfree(uint16_t drive, struct diskfree_t* diskspace);  // drive: 0 current, 1 A:, ...; 0 on success

struct dosdate_t {
  uint8_t day;
  uint8_t month;
  uint16_t year;      // 1980 to 2099
  uint8_t dayofweek;  // 0 Sunday
};
struct dostime_t {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t hsecond;
};
void _dos_getdate(struct dosdate_t* date);
void _dos_gettime(struct dostime_t* time);

int16_t _getdrive(void);                      // 1 = A:, 2 = B:, ...
int16_t _chdrive(int16_t drive);              // 1 = A:; 0 on success, -1 on failure
char* _getcwd(char* buffer, int16_t maxlen);  // "C:\DIR", null on failure
char* _getdcwd(int16_t drive, char* buffer, int16_t maxlen);
int16_t _chdir(const char* dirname);  // 0 on success, -1 on failure
int16_t _mkdir(const char* dirname);  // 0 on success, -1 on failure
int16_t _rmdir(const char* dirname);
int16_t _unlink(const char* filename);  // 0 on success, -1 on failure

// Shared-mode stream open; shflag 0x40 = deny none. Returns a real buffered
// stream whose bytes live on the simulated drive, or null.
#define _SH_COMPAT 0x00
#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40
FILE* _fsopen(const char* filename, const char* mode, int16_t shflag);
