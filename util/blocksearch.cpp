// Two memory helpers: a name search in a block that may exceed 64 KB, and a
// reversible scrambling of a string's first characters.
#include <cstring>

#include "util/util.h"

int16_t FindStringInBlock(int16_t mode, LPSTR text, HPBYTE start, HPBYTE end, HPBYTE* result) {
  for (char* p = text; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  // Positions are offsets from start, so that neither the end of a candidate
  // match nor the address before the block is ever formed as a pointer.
  size_t n = strlen(text) + 1;
  if (end <= start) return 0;
  size_t cb = (size_t)(end - start);
  for (size_t off = 0; off + n < cb; off++) {
    if (memcmp(start + off, text, n) != 0) continue;
    if (mode == 0)
      *result = (HPBYTE)((uintptr_t)start + off - 2);
    else
      *result = start + off + n;
    return 1;
  }
  return 0;
}

// Key schedule: 0xC3 falling by 3 per byte down to 0x93, so at most the first
// 16 bytes change; XOR makes a second application undo the first.
#define SCRAMBLE_KEY 0xC3
#define SCRAMBLE_STEP 3
#define SCRAMBLE_BOUND 0x93

void ScrambleString(LPSTR text) {
  BYTE key = SCRAMBLE_KEY;
  for (BYTE* p = (BYTE*)text; *p && key > SCRAMBLE_BOUND; p++) {
    *p ^= key;
    key = (BYTE)(key - SCRAMBLE_STEP);
  }
}
