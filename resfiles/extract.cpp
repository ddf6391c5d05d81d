// ExtractResourceFile: one resource of type 300 written out as a file, decoded
// through the codec or copied byte for byte.
//
// A compressed resource is a 4-byte little-endian decoded size followed by the
// compressed stream.
#include <cstdio>
#include <cstring>

#include "codec/codec.h"
#include "install/install.h"
#include "resfiles/resfiles.h"
#include "win16/dos.h"

#define EXTRACT_TEXT_SIZE 250
#define EXTRACT_YIELDS 100

static char szExtractText[EXTRACT_TEXT_SIZE];

// Decodes the stream behind the header into fp. Fails when the decoder had no
// working memory, when the stream runs past the end of the resource, when a
// write fails, or when it delivered another count than the header gives.
static int16_t DecodeToStream(HPBYTE hpRes, DWORD cbRes, FILE* fp) {
  int32_t cbDecoded;
  int32_t cbOut;

  if (cbRes < LZH_HEADER_BYTES) return 1;
  cbDecoded = LzhHeaderSize(hpRes);
  if (cbDecoded < 0) return 1;

  cbOut = LzhDecodeEx(0, cbDecoded, NULL, fp, hpRes + LZH_HEADER_BYTES, (int32_t)(cbRes - LZH_HEADER_BYTES), NULL);
  return cbOut != cbDecoded;
}

static int16_t CopyToStream(HPBYTE hpRes, int32_t cbLength, FILE* fp) {
  int32_t i;

  // One byte per write; the position is 32-bit so resources over 64 KB go whole.
  for (i = 0; i < cbLength; i++) {
    if (fwrite(hpRes + i, 1, 1, fp) != 1) return 1;
  }
  return 0;
}

int16_t ExtractResourceFile(int16_t fCompressed, LPCSTR lpszName, LPCSTR lpszDir, LPCSTR lpszFile, int32_t cbLength,
                            LPSTR lpszOutPath) {
  HRSRC hrsrc;
  HGLOBAL hRes;
  HPBYTE hpRes;
  FILE* fp;
  int16_t fFailed;
  int16_t fShown = 0;
  int16_t i;

  hrsrc = FindResource(hInst, lpszName, RT_INSTALLER);
  if (!hrsrc) return 1;
  hRes = LoadResource(hInst, hrsrc);
  if (!hRes) return 1;
  hpRes = (HPBYTE)LockResource(hRes);
  if (hpRes == NULL) {
    FreeResource(hRes);
    return 1;
  }

  // A plain copy longer than the resource would read past its block.
  if (!fCompressed && cbLength > (int32_t)SizeofResource(hInst, hrsrc)) {
    ReleaseLockedResource(hRes);
    return 1;
  }

  // The directory is used as it stands (a trailing backslash gives two in a
  // row). A path that does not fit the caller's buffer cannot be opened.
  if (strlen(lpszDir) + 1 + strlen(lpszFile) > PATH_BUFFER_SIZE - 1) {
    lpszOutPath[0] = '\0';
    FormatMessagePath(szExtractText, EXTRACT_TEXT_SIZE, 6, lpszDir);
    WarnBox(szExtractText);
    ReleaseLockedResource(hRes);
    return 1;
  }
  strcpy(lpszOutPath, lpszDir);
  strcat(lpszOutPath, "\\");
  strcat(lpszOutPath, lpszFile);

  _unlink(lpszOutPath);

  fp = _fsopen(lpszOutPath, "wb", _SH_DENYNO);
  if (fp == NULL) {
    FormatMessagePath(szExtractText, EXTRACT_TEXT_SIZE, 6, lpszOutPath);
    WarnBox(szExtractText);
    ReleaseLockedResource(hRes);
    return 1;
  }

  if (fCompressed) {
    fFailed = DecodeToStream(hpRes, SizeofResource(hInst, hrsrc), fp);
  } else {
    fFailed = CopyToStream(hpRes, cbLength, fp);
    if (fFailed) {
      WarnBox(GetMessageText(lpMessageTable, 7));
      fShown = 1;
    }
  }
  if (ferror(fp)) fFailed = 1;

  for (i = 0; i < EXTRACT_YIELDS; i++) Yield();

  // The buffered bytes reach the disk only here; a full disk may show up now.
  if (fclose(fp) != 0) fFailed = 1;

  if (fFailed) {
    // A short or damaged file is never left behind as an installed program.
    if (!fShown) WarnBox(GetMessageText(lpMessageTable, 7));
    _unlink(lpszOutPath);
    ReleaseLockedResource(hRes);
    return 1;
  }
  ReleaseLockedResource(hRes);
  return 0;
}
