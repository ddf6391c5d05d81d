// Byte source and sink of the codec, with their counters and limits, and the
// run-length layer between the data and the LZ layer.
//
// Run-length form, read left to right as items (marker RLE_MARKER = 0xE7):
//   b          (b != 0xE7)   the byte b
//   E7 E7                    one byte 0xE7
//   E7 b n     (b != 0xE7)   n copies of b (n 0..255; the count is never a marker)
// The encoder writes runs of 4..RLE_MAX_COUNT only, finds them inside one
// IN_BLOCK_SIZE block of source bytes, and codes a run of R >= 5 equal bytes as
// a run item of R - 1 and then the last byte on its own, which may start the
// next run. cbCodecIn counts source bytes and moves only when a whole item has
// been delivered, so a caller that stops at the limit never cuts an item.
//
// The decoder expands on output. In pass-through mode the sink gets the coded
// items unchanged while cbCodecOut counts them as expanded; an item is written
// whole or not at all: when the count is still below the limit as it begins,
// and, for a memory sink, when it still fits the cbOutLimit bytes it holds.
#include <climits>
#include <cstring>

#include "codec_internal.h"

FILE* fpCodecIn;
const uint8_t* hpCodecIn;
const uint8_t* hpCodecInEnd;
FILE* fpCodecOut;
uint8_t* hpCodecOut;
int32_t cbCodecIn;
int32_t cbCodecOut;
int32_t cbInLimit;
int32_t cbOutLimit;
uint8_t fRleInput;
uint8_t fRleOutput;
uint8_t fPassThrough;
uint8_t RleState;
uint8_t RleRunLength;
uint8_t RleRunByte;
uint8_t fRleEscape;
int16_t iInBlock;
int16_t cbInBlock;

int16_t CodecError;
uint8_t CodecSinkBlock[SINK_BLOCK_SIZE + SINK_BLOCK_SLACK];
int16_t cCodecInEnded;
int32_t cbNextInSize = -1;
LZHPROGRESSPROC lpfnCodecProgress;
int32_t cbProgressEvery;
int32_t cbProgressNext;

void LzhSetProgressHook(LZHPROGRESSPROC lpfnProgress, int32_t cbEvery) {
  lpfnCodecProgress = lpfnProgress;
  cbProgressEvery = cbEvery > 0 ? cbEvery : 1 << 20;
}

void CodecReportProgress(int32_t cbDone, int32_t cbTotal) {
  if (!lpfnCodecProgress) {
    cbProgressNext = INT32_MAX;
    return;
  }
  lpfnCodecProgress(cbDone, cbTotal);
  cbProgressNext = cbDone > INT32_MAX - cbProgressEvery ? INT32_MAX : cbDone + cbProgressEvery;
}
int32_t cbMemOutRoom;
uint8_t fSinkFull;

void CodecResetState(void) {
  fpCodecIn = nullptr;
  hpCodecIn = nullptr;
  hpCodecInEnd = nullptr;
  fpCodecOut = nullptr;
  hpCodecOut = nullptr;
  cbCodecIn = cbCodecOut = 0;
  cbInLimit = cbOutLimit = 0;
  fRleInput = fRleOutput = fPassThrough = 0;
  RleState = RleRunLength = RleRunByte = fRleEscape = 0;
  iInBlock = cbInBlock = 0;
  CodecError = LZH_OK;
  cCodecInEnded = 0;
  cbMemOutRoom = 0;
  fSinkFull = 0;
  cbProgressNext = lpfnCodecProgress ? cbProgressEvery : INT32_MAX;
}

void CodecFail(int16_t err) {
  if (CodecError == LZH_OK) CodecError = err;
}

int16_t CodecFlushSink(void) {
  if (fpCodecOut && std::fflush(fpCodecOut) != 0) CodecFail(LZH_EWRITE);
  return CodecError == LZH_EWRITE;
}

void LzhSetInputLimit(int32_t cbIn) { cbNextInSize = cbIn < 0 ? 0 : cbIn; }

const uint8_t* CodecTakeInputEnd(const uint8_t* hpIn) {
  int32_t cb = cbNextInSize;
  cbNextInSize = -1;
  return cb >= 0 && hpIn ? hpIn + cb : nullptr;
}

int16_t LzhInputOverrun(void) { return CodecError == LZH_ETRUNCATED || CodecError == LZH_ESHORT; }

int16_t LzhLastError(void) { return CodecError; }

int32_t LzhLastCount(void) { return cbCodecOut; }

const char* LzhErrorText(int16_t err) {
  switch (err) {
    case LZH_OK: return "no error";
    case LZH_ENOMEM: return "not enough memory";
    case LZH_ETRUNCATED: return "compressed data is truncated";
    case LZH_EBADSIZE: return "size is negative";
    case LZH_EREAD: return "read error";
    case LZH_EWRITE: return "write error";
    case LZH_ESHORT: return "input is shorter than its stated length";
    case LZH_ESINKFULL: return "output does not fit its buffer";
    default: return "unknown error";
  }
}

// Fills InBlock with up to IN_BLOCK_SIZE source bytes, never more than the
// input limit leaves. A source stream that ends early ends the input there.
static int16_t RefillInBlock(void) {
  int32_t want = cbInLimit - cbCodecIn;
  if (want > IN_BLOCK_SIZE) want = IN_BLOCK_SIZE;
  if (want <= 0) return 0;
  size_t got;
  if (fpCodecIn) {
    got = std::fread(InBlock, 1, static_cast<size_t>(want), fpCodecIn);
    if (got < static_cast<size_t>(want)) {
      CodecFail(std::ferror(fpCodecIn) ? LZH_EREAD : LZH_ESHORT);
      cbInLimit = cbCodecIn + static_cast<int32_t>(got);
    }
  } else {
    got = static_cast<size_t>(want);
    if (hpCodecInEnd && hpCodecInEnd - hpCodecIn < want) {
      got = static_cast<size_t>(hpCodecInEnd - hpCodecIn);
      CodecFail(LZH_ESHORT);
      cbInLimit = cbCodecIn + static_cast<int32_t>(got);
    }
    std::memcpy(InBlock, hpCodecIn, got);
    hpCodecIn += got;
  }
  return static_cast<int16_t>(got);
}

int16_t CodecReadByte(void) {
  if (!fRleInput) {
    if (cbInLimit != 0 && cbCodecIn >= cbInLimit) return 0;
    cbCodecIn++;
    if (fpCodecIn) {
      int c = getc_unlocked(fpCodecIn);
      if (c == EOF) {
        cCodecInEnded++;
        if (std::ferror(fpCodecIn)) CodecFail(LZH_EREAD);
        return -1;
      }
      return static_cast<int16_t>(c);
    }
    if (hpCodecInEnd && hpCodecIn >= hpCodecInEnd) {
      cCodecInEnded++;
      return -1;
    }
    return *hpCodecIn++;
  }

  if (fRleEscape) {
    fRleEscape = 0;
    cbCodecIn++;
    return RLE_MARKER;
  }
  if (RleState == RLE_COUNT) {
    RleState = RLE_ITEM;
    cbCodecIn += RleRunLength;
    return RleRunLength;
  }
  if (RleState == RLE_RUN_BYTE) {
    RleState = RLE_COUNT;
    return RleRunByte;
  }
  if (cbInLimit != 0 && cbCodecIn >= cbInLimit) return 0;
  if (iInBlock >= cbInBlock) {
    int16_t got = RefillInBlock();
    if (got == 0) {
      cbCodecIn = cbInLimit;
      return 0;
    }
    cbInBlock = got;
    iInBlock = 0;
  }
  uint8_t c = InBlock[iInBlock++];
  if (c == RLE_MARKER) {
    fRleEscape = 1;
    return RLE_MARKER;
  }
  int j = iInBlock;
  while (j < cbInBlock && InBlock[j] == c && j - iInBlock < RLE_MAX_COUNT) j++;
  int n = j - iInBlock;
  RleRunLength = static_cast<uint8_t>(n);
  if (n <= 3) {
    cbCodecIn++;
    return c;
  }
  iInBlock = static_cast<int16_t>(iInBlock + n - 1);
  RleRunByte = c;
  RleState = RLE_RUN_BYTE;
  return RLE_MARKER;
}

void CodecWriteRaw(uint8_t b) {
  if (cbOutLimit != 0 && cbCodecOut >= cbOutLimit) return;
  cbCodecOut++;
  if (fpCodecOut) {
    if (putc_unlocked(b, fpCodecOut) == EOF) CodecFail(LZH_EWRITE);
  } else if (hpCodecOut) {
    *hpCodecOut++ = b;
  }
}

namespace {

// The sink of the byte-at-a-time operations, expanding each item.
struct RawSink {
  void Byte(uint8_t b) { CodecWriteRaw(b); }
  void Marker() { CodecWriteRaw(RLE_MARKER); }
  void Run(uint8_t b, unsigned n) {
    for (; n > 0; n--) CodecWriteRaw(b);
  }
};

// The same in pass-through mode: each item is written coded, whole or not
// at all, and counted as expanded.
struct PassSink {
  static void Item(const uint8_t* item, int n, int expanded) {
    if (fSinkFull || (cbOutLimit != 0 && cbCodecOut >= cbOutLimit)) return;
    if (fpCodecOut) {
      for (int i = 0; i < n; i++)
        if (putc_unlocked(item[i], fpCodecOut) == EOF) CodecFail(LZH_EWRITE);
    } else if (hpCodecOut) {
      if (cbMemOutRoom < n) {
        fSinkFull = 1;
        CodecFail(LZH_ESINKFULL);
        return;
      }
      std::memcpy(hpCodecOut, item, static_cast<size_t>(n));
      hpCodecOut += n;
      cbMemOutRoom -= n;
    }
    cbCodecOut += expanded;
  }
  void Byte(uint8_t b) { Item(&b, 1, 1); }
  void Marker() {
    const uint8_t item[2] = {RLE_MARKER, RLE_MARKER};
    Item(item, 2, 1);
  }
  void Run(uint8_t b, unsigned n) {
    const uint8_t item[3] = {RLE_MARKER, b, static_cast<uint8_t>(n)};
    Item(item, 3, static_cast<int>(n));
  }
};

}  // namespace

void CodecWriteByte(uint8_t b) {
  if (!fRleOutput) {
    CodecWriteRaw(b);
  } else if (fPassThrough) {
    PassSink out;
    RleExpandByte(RleState, RleRunByte, out, b);
  } else {
    RawSink out;
    RleExpandByte(RleState, RleRunByte, out, b);
  }
}

int16_t RleExpand(FILE* fpIn, int32_t cbLimit, uint8_t* hpOut) {
  CodecTakeInputEnd(nullptr);
  CodecResetState();
  if (!fpIn) return 0;
  fpCodecIn = fpIn;
  hpCodecOut = hpOut;
  cbOutLimit = cbLimit;
  fRleOutput = 1;
  while (cbCodecOut < cbLimit) {
    int c = std::getc(fpIn);
    CodecWriteByte(c == EOF ? 0xFF : static_cast<uint8_t>(c));
  }
  return 0;
}
