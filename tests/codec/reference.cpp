// A frozen, straightforward transcription of the codec (byte-at-a-time reads
// and writes, the tree compared from its second byte at every node, the swap
// partner found by a linear scan) kept as the reference that the optimised
// codec must match bit for bit. Only the tests link it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec_internal.h"
#include "reference.h"

namespace ref {

// Module-level state and fixed values shared by the codec's files. One coding
// run owns all of it; each entry point sets it afresh.

// Adaptive Huffman model.
extern uint16_t* HuffFreq;    // 626: node frequencies, sentinel 0xFFFF at 625
extern uint16_t* HuffChild;   // 625: first child, or NODE_COUNT + symbol for a leaf
extern uint16_t* HuffParent;  // 938: parent of each node, then the leaf of each symbol
extern uint8_t* InBlock;      // read-ahead block of the run-length encoder

int16_t HuffCreate(void);
void HuffDestroy(void);
void HuffUpdate(int16_t symbol);
void HuffRebuild(void);

// Byte source and sink.
extern FILE* fpCodecIn;
extern const uint8_t* hpCodecIn;
extern const uint8_t* hpCodecInEnd;  // end of a memory source; null when not known
extern FILE* fpCodecOut;
extern uint8_t* hpCodecOut;
extern int32_t cbCodecIn;
extern int32_t cbCodecOut;
extern int32_t cbInLimit;
extern int32_t cbOutLimit;
extern uint8_t fRleInput;
extern uint8_t fRleOutput;
extern uint8_t fPassThrough;
extern uint8_t RleState;
extern uint8_t RleRunLength;
extern uint8_t RleRunByte;
extern uint8_t fRleEscape;
extern int16_t iInBlock;
extern int16_t cbInBlock;

// Soundness state: how the run ended, and the pass-through item being held
// until it is complete.
extern int16_t CodecError;     // LZH_OK or the first LZH_E* of the run
extern int16_t cCodecInEnded;  // reads past the end of the source
extern int32_t cbMemOutRoom;   // bytes a memory sink still holds in pass-through
extern uint8_t fSinkFull;      // pass-through: an item did not fit the memory sink

int16_t CodecReadByte(void);
void CodecWriteRaw(uint8_t b);
void CodecWriteByte(uint8_t b);
void CodecResetState(void);
void CodecFail(int16_t err);
// Flushes the sink stream and records a write error; returns nonzero on error.
int16_t CodecFlushSink(void);
void* CodecAlloc(size_t count, size_t size);
void CodecFree(void* p);

// LZ window and fixed offset code.
extern uint8_t* LzWindow;
extern uint8_t OffsetLength[64];
extern uint8_t OffsetCode[64];
extern uint8_t OffsetOfPrefix[256];
extern uint8_t LengthOfPrefix[256];

// Decoder bit reader.
extern uint16_t DecBitBuf;
extern uint8_t DecBitCount;

// Encoder match tree and bit writer.
extern uint16_t* TreeLeft;    // 4097
extern uint16_t* TreeRight;   // 4353: right links, then the 256 tree roots
extern uint16_t* TreeParent;  // 4097
extern uint16_t MatchLen;
extern uint16_t MatchPos;
extern uint16_t EncBitBuf;
extern uint8_t EncBitCount;

void WriteBits(int16_t n, uint16_t code);
void EncodeSymbol(int16_t c);
void EncodeOffset(uint16_t o);
int16_t MatchTreeCreate(void);
void MatchTreeDestroy(void);
void MatchTreeInsert(int16_t r);
void MatchTreeRemove(int16_t p);

// ---- huffman
// Adaptive Huffman model shared by the decoder and the encoder. Both update it
// identically after every symbol, so no code table is ever stored.
//
// Nodes are kept in order of non-decreasing frequency, the two children of a
// node adjacent (first child at HuffChild[n], second at HuffChild[n] + 1). An
// update counts the leaf and each ancestor; a node whose count outgrows its
// right neighbour trades places with the last node still below it, which keeps
// the order. When the root reaches FREQ_LIMIT every count is halved and the
// tree rebuilt.

uint16_t* HuffFreq;
uint16_t* HuffChild;
uint16_t* HuffParent;
uint8_t* InBlock;

static LZHALLOCPROC lpfnCodecAlloc;

void LzhSetAllocHook(LZHALLOCPROC lpfnAlloc) { lpfnCodecAlloc = lpfnAlloc; }

void* CodecAlloc(size_t count, size_t size) {
  return lpfnCodecAlloc ? lpfnCodecAlloc(count, size) : std::calloc(count, size);
}

void CodecFree(void* p) { std::free(p); }

int16_t HuffCreate(void) {
  HuffFreq = static_cast<uint16_t*>(CodecAlloc(NODE_COUNT + 1, sizeof(uint16_t)));
  HuffParent = static_cast<uint16_t*>(CodecAlloc(NODE_COUNT + SYMBOL_COUNT, sizeof(uint16_t)));
  HuffChild = static_cast<uint16_t*>(CodecAlloc(NODE_COUNT, sizeof(uint16_t)));
  // The run-length encoder tests the block's bound before reading a byte, so
  // the block needs no spare byte behind it.
  InBlock = static_cast<uint8_t*>(CodecAlloc(IN_BLOCK_SIZE, 1));
  if (!HuffFreq || !HuffParent || !HuffChild || !InBlock) {
    HuffDestroy();
    HuffFreq = HuffParent = HuffChild = nullptr;
    InBlock = nullptr;
    return 1;
  }
  for (int s = 0; s < SYMBOL_COUNT; s++) {
    HuffFreq[s] = 1;
    HuffChild[s] = static_cast<uint16_t>(NODE_COUNT + s);
    HuffParent[NODE_COUNT + s] = static_cast<uint16_t>(s);
  }
  for (int i = 0, j = SYMBOL_COUNT; j <= ROOT_NODE; i += 2, j++) {
    HuffFreq[j] = static_cast<uint16_t>(HuffFreq[i] + HuffFreq[i + 1]);
    HuffChild[j] = static_cast<uint16_t>(i);
    HuffParent[i] = HuffParent[i + 1] = static_cast<uint16_t>(j);
  }
  HuffFreq[NODE_COUNT] = 0xFFFF;
  HuffParent[ROOT_NODE] = 0;
  return 0;
}

void HuffDestroy(void) {
  if (HuffFreq) CodecFree(HuffFreq);
  if (HuffParent) CodecFree(HuffParent);
  if (HuffChild) CodecFree(HuffChild);
  if (InBlock) CodecFree(InBlock);
}

void HuffRebuild(void) {
  uint16_t* freq = HuffFreq;
  uint16_t* child = HuffChild;
  int j = 0;
  for (int i = 0; i < NODE_COUNT; i++) {
    if (child[i] >= NODE_COUNT) {
      freq[j] = static_cast<uint16_t>((freq[i] + 1u) / 2u);
      child[j] = child[i];
      j++;
    }
  }
  for (int i = 0, k = SYMBOL_COUNT; k < NODE_COUNT; i += 2, k++) {
    uint16_t f = static_cast<uint16_t>(freq[i] + freq[i + 1]);
    freq[k] = f;
    int l = k - 1;
    while (freq[l] > f) l--;
    l++;
    int n = k - l;
    std::memmove(&freq[l + 1], &freq[l], static_cast<size_t>(n) * sizeof(uint16_t));
    std::memmove(&child[l + 1], &child[l], static_cast<size_t>(n) * sizeof(uint16_t));
    freq[l] = f;
    child[l] = static_cast<uint16_t>(i);
  }
  for (int i = 0; i < NODE_COUNT; i++) {
    unsigned k = child[i];
    if (k >= NODE_COUNT) {
      HuffParent[k] = static_cast<uint16_t>(i);
    } else {
      HuffParent[k] = HuffParent[k + 1] = static_cast<uint16_t>(i);
    }
  }
}

static inline unsigned LastBelow(const uint16_t* freq, unsigned l, unsigned k) {
  while (freq[l + 1] < k) l++;
  return l;
}

void HuffUpdate(int16_t symbol) {
  if (HuffFreq[ROOT_NODE] == FREQ_LIMIT) HuffRebuild();
  uint16_t* freq = HuffFreq;
  uint16_t* child = HuffChild;
  uint16_t* parent = HuffParent;
  unsigned node = parent[NODE_COUNT + symbol];
  do {
    unsigned k = ++freq[node];
    if (k > freq[node + 1]) {
      unsigned l = LastBelow(freq, node + 1, k);
      freq[node] = freq[l];
      freq[l] = static_cast<uint16_t>(k);
      unsigned i = child[node];
      parent[i] = static_cast<uint16_t>(l);
      if (i < NODE_COUNT) parent[i + 1] = static_cast<uint16_t>(l);
      unsigned j = child[l];
      child[l] = static_cast<uint16_t>(i);
      parent[j] = static_cast<uint16_t>(node);
      if (j < NODE_COUNT) parent[j + 1] = static_cast<uint16_t>(node);
      child[node] = static_cast<uint16_t>(j);
      node = l;
    }
    node = parent[node];
  } while (node != 0);
}

// ---- stream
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
int16_t cCodecInEnded;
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
}

void CodecFail(int16_t err) {
  if (CodecError == LZH_OK) CodecError = err;
}

int16_t CodecFlushSink(void) {
  if (fpCodecOut && std::fflush(fpCodecOut) != 0) CodecFail(LZH_EWRITE);
  return CodecError == LZH_EWRITE;
}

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
    std::memcpy(InBlock, hpCodecIn, static_cast<size_t>(want));
    hpCodecIn += want;
    got = static_cast<size_t>(want);
  }
  return static_cast<int16_t>(got);
}

int16_t CodecReadByte(void) {
  if (!fRleInput) {
    if (cbInLimit != 0 && cbCodecIn >= cbInLimit) return 0;
    cbCodecIn++;
    if (fpCodecIn) {
      int c = std::getc(fpCodecIn);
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
  if (RleState == 1) {
    RleState = 0;
    cbCodecIn += RleRunLength;
    return RleRunLength;
  }
  if (RleState == 2) {
    RleState = 1;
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
  RleState = 2;
  return RLE_MARKER;
}

void CodecWriteRaw(uint8_t b) {
  if (cbOutLimit != 0 && cbCodecOut >= cbOutLimit) return;
  cbCodecOut++;
  if (fpCodecOut) {
    if (std::putc(b, fpCodecOut) == EOF) CodecFail(LZH_EWRITE);
  } else if (hpCodecOut) {
    *hpCodecOut++ = b;
  }
}

// One whole pass-through item: n coded bytes standing for `expanded` bytes.
static void PassItem(const uint8_t* item, int n, int expanded) {
  if (fSinkFull || (cbOutLimit != 0 && cbCodecOut >= cbOutLimit)) return;
  if (fpCodecOut) {
    for (int i = 0; i < n; i++)
      if (std::putc(item[i], fpCodecOut) == EOF) CodecFail(LZH_EWRITE);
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

void CodecWriteByte(uint8_t b) {
  if (!fRleOutput) {
    CodecWriteRaw(b);
    return;
  }
  if (fPassThrough) {
    if (RleState == 2) {
      if (b == RLE_MARKER) {
        const uint8_t item[2] = {RLE_MARKER, RLE_MARKER};
        PassItem(item, 2, 1);
        RleState = 0;
      } else {
        RleRunByte = b;
        RleState = 1;
      }
    } else if (RleState == 1) {
      const uint8_t item[3] = {RLE_MARKER, RleRunByte, b};
      PassItem(item, 3, b);
      RleState = 0;
    } else if (b == RLE_MARKER) {
      RleState = 2;
    } else {
      PassItem(&b, 1, 1);
    }
    return;
  }
  // The cases are the state at entry: a byte is handled by exactly one.
  if (RleState == 2) {
    if (b == RLE_MARKER) {
      CodecWriteRaw(RLE_MARKER);
      RleState = 0;
    } else {
      RleRunByte = b;
      RleState = 1;
    }
  } else if (RleState == 1) {
    for (int n = b; n > 0; n--) CodecWriteRaw(RleRunByte);
    RleState = 0;
  } else if (b == RLE_MARKER) {
    RleState = 2;
  } else {
    CodecWriteRaw(b);
  }
}

int16_t RleExpand(FILE* fpIn, int32_t cbLimit, uint8_t* hpOut) {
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

// ---- decoder
// Decoder of the compressed-data format.
//
// Compressed data
//   offset 0, 4 bytes: decoded size, signed 32-bit little-endian: the length of
//                      the uncompressed data before run-length coding
//   offset 4:          the bit stream
//
// Bit stream
//   Bits are packed most significant first; the first bit is bit 7 of byte 4.
//   It is a sequence of steps, each the code of one symbol of the adaptive
//   Huffman model (huffman.cpp: the edge labels from the root to the leaf, the
//   root's edge first, 0 for a first child and 1 for a second), after which the
//   model counts the symbol.
//     symbol 0..255    a literal byte
//     symbol 256..312  a match of length symbol - 252 (4..60), followed at once
//                      by its 12-bit offset o: the match copies byte by byte
//                      from window position (r - o - 1) & 0xFFF on, r being
//                      the position the next byte is written to, so it may
//                      copy bytes it has just written
//   The offset's upper six bits are prefix-coded (below); the lower six follow
//   verbatim, most significant first. There is no end symbol: the stream ends
//   with the step that brings the output to the decoded size; the writer pads
//   the last byte with 0 bits and appends one byte 0xFF.
//
// Offset prefix code (canonical, in order of value):
//   upper bits  0       3 bits  000
//               1..3    4 bits  0010 .. 0100
//               4..11   5 bits  01010 .. 10001
//               12..23  6 bits  100100 .. 101111
//               24..47  7 bits  1100000 .. 1110111
//               48..63  8 bits  11110000 .. 11111111
//
// Window
//   A ring of 4096 bytes holding the most recent bytes of the run-length coded
//   form (stream.cpp). It starts with spaces at 0..4035 and zeros at
//   4036..4095, and the first byte is written at 4036.
//
// The symbols are the bytes of the run-length coded form; the decoder expands
// it as it writes (stream.cpp has the run-length format).
//
// Bit reader: a 16-bit buffer of left-aligned bits, topped up a byte at a time
// whenever 8 or fewer bits remain before a read, so it keeps at most two bytes
// ahead and, on a whole stream, reads the trailing 0xFF last. A source at its
// end yields -1, whose sixteen set bits are merged as they are; the second such
// read means the stream needs bits the input never held, and the decode stops
// there (before writing that step) and reports the input as truncated.

uint8_t* LzWindow;
uint16_t DecBitBuf;
uint8_t DecBitCount;

// Fixed offset code: length and left-aligned code of each upper-six-bit
// value, and for every byte the value whose code is its prefix. They are
// built from the code's description (decoder.cpp): each row is a range of
// upper values, and the first and the last code of the range as written.
uint8_t OffsetLength[64];
uint8_t OffsetCode[64];
uint8_t OffsetOfPrefix[256];
uint8_t LengthOfPrefix[256];

static unsigned Binary(const char* digits) {
  unsigned v = 0;
  for (; *digits; digits++) v = v * 2 + static_cast<unsigned>(*digits - '0');
  return v;
}

static bool BuildOffsetCode() {
  static const struct {
    unsigned first, last;
    const char* firstCode;
    const char* lastCode;
  } kRows[] = {
      {0, 0, "000", "000"},         {1, 3, "0010", "0100"},         {4, 11, "01010", "10001"},
      {12, 23, "100100", "101111"}, {24, 47, "1100000", "1110111"}, {48, 63, "11110000", "11111111"},
  };
  bool sound = true;
  unsigned next = 0;  // the first byte no code covers yet
  for (const auto& row : kRows) {
    unsigned len = static_cast<unsigned>(std::strlen(row.firstCode));
    // The codes of a row count up by one, and each row begins where the
    // last one ended.
    sound = sound && std::strlen(row.lastCode) == len &&
            Binary(row.lastCode) - Binary(row.firstCode) == row.last - row.first &&
            Binary(row.firstCode) << (8 - len) == next;
    for (unsigned u = row.first; u <= row.last; u++) {
      unsigned code = (Binary(row.firstCode) + (u - row.first)) << (8 - len);
      OffsetLength[u] = static_cast<uint8_t>(len);
      OffsetCode[u] = static_cast<uint8_t>(code);
      for (unsigned b = code; b < code + (1u << (8 - len)); b++) {
        OffsetOfPrefix[b] = static_cast<uint8_t>(u);
        LengthOfPrefix[b] = static_cast<uint8_t>(len);
      }
      next = code + (1u << (8 - len));
    }
  }
  return sound && next == 256;
}

const bool fOffsetCodeSound = BuildOffsetCode();

static inline void FillBitBuf(void) {
  while (DecBitCount <= 8) {
    int16_t v = CodecReadByte();
    DecBitBuf = static_cast<uint16_t>(DecBitBuf | static_cast<uint16_t>(static_cast<uint16_t>(v) << (8 - DecBitCount)));
    DecBitCount = static_cast<uint8_t>(DecBitCount + 8);
  }
}

static int16_t ReadOneBit(void) {
  FillBitBuf();
  int16_t bit = static_cast<int16_t>(DecBitBuf >> 15);
  DecBitBuf = static_cast<uint16_t>(DecBitBuf << 1);
  DecBitCount--;
  return bit;
}

static int16_t ReadEightBits(void) {
  FillBitBuf();
  int16_t v = static_cast<int16_t>(DecBitBuf >> 8);
  DecBitBuf = static_cast<uint16_t>(DecBitBuf << 8);
  DecBitCount = static_cast<uint8_t>(DecBitCount - 8);
  return v;
}

static int16_t DecodeSymbol(void) {
  unsigned c = HuffChild[ROOT_NODE];
  while (c < NODE_COUNT) c = HuffChild[c + static_cast<unsigned>(ReadOneBit())];
  int16_t symbol = static_cast<int16_t>(c - NODE_COUNT);
  HuffUpdate(symbol);
  return symbol;
}

static int16_t DecodeOffset(void) {
  unsigned v = static_cast<unsigned>(ReadEightBits());
  unsigned u = OffsetOfPrefix[v];
  int l = LengthOfPrefix[v];
  for (int k = 0; k < l - 2; k++) v = v * 2 + static_cast<unsigned>(ReadOneBit());
  return static_cast<int16_t>(u * 64 + (v & 0x3F));
}

// The stream is cut short once the reader has met the end of the source
// twice: the bits it now hands out were never in the input.
static inline bool SourceGone(void) { return cCodecInEnded >= 2 || CodecError != LZH_OK; }

static int32_t DecodeRun(uint8_t bPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn,
                         const uint8_t* hpInEnd, uint8_t* hpOut) {
  static const uint8_t kNoInput[1] = {0};
  CodecResetState();
  if (cbLimit < 0) {
    CodecFail(LZH_EBADSIZE);
    return LZH_FAILED;
  }
  cbOutLimit = cbLimit;
  fpCodecIn = fpIn;
  fpCodecOut = fpOut;
  hpCodecIn = hpIn;
  hpCodecInEnd = hpInEnd;
  if (!fpIn && !hpIn) hpCodecIn = hpCodecInEnd = kNoInput;
  hpCodecOut = hpOut;
  DecBitCount = 0;
  DecBitBuf = 0;
  fPassThrough = bPassThrough;
  fRleOutput = 1;
  cbMemOutRoom = cbLimit;

  LzWindow = static_cast<uint8_t*>(CodecAlloc(WINDOW_ALLOC + WINDOW_SLACK, 1));
  if (!LzWindow) {
    CodecFail(LZH_ENOMEM);
    return LZH_NOMEM;
  }
  if (HuffCreate() != 0) {
    CodecFree(LzWindow);
    CodecFail(LZH_ENOMEM);
    return LZH_NOMEM;
  }
  for (int i = 0; i < WINDOW_START; i++) LzWindow[i] = ' ';
  unsigned r = WINDOW_START;

  while (cbCodecOut < cbLimit) {
    int16_t c = DecodeSymbol();
    if (c < 256) {
      if (SourceGone()) break;
      CodecWriteByte(static_cast<uint8_t>(c));
      LzWindow[r] = static_cast<uint8_t>(c);
      r = (r + 1) & WINDOW_MASK;
    } else {
      unsigned o = static_cast<unsigned>(DecodeOffset());
      if (SourceGone()) break;
      unsigned s = (r - o - 1) & WINDOW_MASK;
      for (int k = 0; k <= c - 253; k++) {
        uint8_t b = LzWindow[(s + static_cast<unsigned>(k)) & WINDOW_MASK];
        CodecWriteByte(b);
        LzWindow[r] = b;
        r = (r + 1) & WINDOW_MASK;
      }
    }
    if (fSinkFull) break;
  }

  CodecFree(LzWindow);
  HuffDestroy();
  CodecFlushSink();
  if (cCodecInEnded > 0) CodecFail(LZH_ETRUNCATED);
  return CodecError == LZH_OK ? cbCodecOut : LZH_FAILED;
}

int32_t LzhDecode(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut) {
  return DecodeRun(static_cast<uint8_t>(fPassThrough & 0xFF), cbLimit, fpIn, fpOut, hpIn, nullptr, hpOut);
}

int32_t LzhDecodeEx(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, int32_t cbIn,
                    uint8_t* hpOut) {
  const uint8_t* end = hpIn ? hpIn + (cbIn > 0 ? cbIn : 0) : nullptr;
  return DecodeRun(static_cast<uint8_t>(fPassThrough & 0xFF), cbLimit, fpIn, fpOut, hpIn, end, hpOut);
}

// ---- matchtree
// The encoder's match finder: 256 binary search trees over window positions,
// one per first byte, ordered by the 60-byte key at each position (lower keys
// left, higher or equal right). Inserting a position searches its tree for the
// longest match on the way down; a position that agrees with an older one on
// REPLACE_LENGTH bytes or more takes that node's place, subtree and all, so
// each tree holds only recent positions of long repeats.

uint16_t* TreeLeft;
uint16_t* TreeRight;
uint16_t* TreeParent;
uint16_t MatchLen;
uint16_t MatchPos;

int16_t MatchTreeCreate(void) {
  TreeLeft = static_cast<uint16_t*>(CodecAlloc(WINDOW_SIZE + 1, sizeof(uint16_t)));
  TreeRight = static_cast<uint16_t*>(CodecAlloc(WINDOW_SIZE + 1 + 256, sizeof(uint16_t)));
  TreeParent = static_cast<uint16_t*>(CodecAlloc(WINDOW_SIZE + 1, sizeof(uint16_t)));
  LzWindow = static_cast<uint8_t*>(CodecAlloc(WINDOW_ALLOC + WINDOW_SLACK, 1));
  if (!TreeLeft || !TreeRight || !TreeParent || !LzWindow) {
    MatchTreeDestroy();
    TreeLeft = TreeRight = TreeParent = nullptr;
    LzWindow = nullptr;
    return 1;
  }
  for (int i = TREE_ROOTS; i < TREE_ROOTS + 256; i++) TreeRight[i] = NO_NODE;
  for (int i = 0; i < WINDOW_SIZE; i++) TreeParent[i] = NO_NODE;
  return 0;
}

void MatchTreeDestroy(void) {
  if (TreeLeft) CodecFree(TreeLeft);
  if (TreeRight) CodecFree(TreeRight);
  if (TreeParent) CodecFree(TreeParent);
  if (LzWindow) CodecFree(LzWindow);
}

void MatchTreeInsert(int16_t rPos) {
  unsigned r = static_cast<unsigned>(rPos);
  const uint8_t* key = &LzWindow[r];
  int cmp = 1;
  unsigned p = TREE_ROOTS + key[0];
  TreeLeft[r] = TreeRight[r] = NO_NODE;
  MatchLen = 0;
  for (;;) {
    if (cmp >= 0) {
      if (TreeRight[p] == NO_NODE) {
        TreeRight[p] = static_cast<uint16_t>(r);
        TreeParent[r] = static_cast<uint16_t>(p);
        return;
      }
      p = TreeRight[p];
    } else {
      if (TreeLeft[p] == NO_NODE) {
        TreeLeft[p] = static_cast<uint16_t>(r);
        TreeParent[r] = static_cast<uint16_t>(p);
        return;
      }
      p = TreeLeft[p];
    }
    unsigned i;
    for (i = 1; i < LOOKAHEAD; i++) {
      cmp = key[i] - LzWindow[p + i];
      if (cmp != 0) break;
    }
    if (i >= MIN_MATCH) {
      uint16_t pos = static_cast<uint16_t>(((r - p) & WINDOW_MASK) - 1);
      if (i > MatchLen) {
        MatchPos = pos;
        MatchLen = static_cast<uint16_t>(i);
        if (i >= REPLACE_LENGTH) break;
      } else if (i == MatchLen && pos < MatchPos) {
        MatchPos = pos;
      }
    }
  }
  TreeParent[r] = TreeParent[p];
  TreeLeft[r] = TreeLeft[p];
  TreeRight[r] = TreeRight[p];
  TreeParent[TreeLeft[p]] = static_cast<uint16_t>(r);
  TreeParent[TreeRight[p]] = static_cast<uint16_t>(r);
  if (TreeRight[TreeParent[p]] == p) {
    TreeRight[TreeParent[p]] = static_cast<uint16_t>(r);
  } else {
    TreeLeft[TreeParent[p]] = static_cast<uint16_t>(r);
  }
  TreeParent[p] = NO_NODE;
}

void MatchTreeRemove(int16_t pPos) {
  unsigned p = static_cast<unsigned>(pPos);
  if (TreeParent[p] == NO_NODE) return;
  unsigned q;
  if (TreeRight[p] == NO_NODE) {
    q = TreeLeft[p];
  } else if (TreeLeft[p] == NO_NODE) {
    q = TreeRight[p];
  } else {
    q = TreeLeft[p];
    if (TreeRight[q] != NO_NODE) {
      do q = TreeRight[q];
      while (TreeRight[q] != NO_NODE);
      TreeRight[TreeParent[q]] = TreeLeft[q];
      TreeParent[TreeLeft[q]] = TreeParent[q];
      TreeLeft[q] = TreeLeft[p];
      TreeParent[TreeLeft[p]] = static_cast<uint16_t>(q);
    }
    TreeRight[q] = TreeRight[p];
    TreeParent[TreeRight[p]] = static_cast<uint16_t>(q);
  }
  TreeParent[q] = TreeParent[p];
  if (TreeRight[TreeParent[p]] == p) {
    TreeRight[TreeParent[p]] = static_cast<uint16_t>(q);
  } else {
    TreeLeft[TreeParent[p]] = static_cast<uint16_t>(q);
  }
  TreeParent[p] = NO_NODE;
}

// ---- encoder
// Encoder of the compressed-data format (described in decoder.cpp). The input
// is run-length coded as it is read (stream.cpp), the coded bytes enter a
// 4096-byte window with a 60-byte look-ahead, and at each step the longest
// match of the look-ahead in the window, found by the match tree, is coded
// when it is 4 bytes or longer, else the next byte as a literal. Every choice
// is fixed, so each input has exactly one encoding.

uint16_t EncBitBuf;
uint8_t EncBitCount;

void WriteBits(int16_t n, uint16_t code) {
  EncBitBuf = static_cast<uint16_t>(EncBitBuf | (code >> EncBitCount));
  EncBitCount = static_cast<uint8_t>(EncBitCount + n);
  if (EncBitCount >= 8) {
    CodecWriteByte(static_cast<uint8_t>(EncBitBuf >> 8));
    EncBitCount = static_cast<uint8_t>(EncBitCount - 8);
    if (EncBitCount >= 8) {
      CodecWriteByte(static_cast<uint8_t>(EncBitBuf));
      EncBitCount = static_cast<uint8_t>(EncBitCount - 8);
      EncBitBuf = static_cast<uint16_t>(code << (n - EncBitCount));
    } else {
      EncBitBuf = static_cast<uint16_t>(EncBitBuf << 8);
    }
  }
}

void EncodeSymbol(int16_t c) {
  // Labels are gathered leaf first, each shifted in at the top, so the root's
  // label ends up leftmost; a path deeper than 16 spills into `deep`.
  uint32_t code = 0;
  uint32_t deep = 0;
  int len = 0;
  unsigned k = HuffParent[NODE_COUNT + c];
  do {
    deep = (deep >> 1) | ((code & 1u) << 15);
    code = (code >> 1) | ((k & 1u) << 15);
    len++;
    k = HuffParent[k];
  } while (k != ROOT_NODE);
  if (len <= 16) {
    WriteBits(static_cast<int16_t>(len), static_cast<uint16_t>(code));
  } else {
    WriteBits(16, static_cast<uint16_t>(code));
    WriteBits(static_cast<int16_t>(len - 16), static_cast<uint16_t>(deep));
  }
  HuffUpdate(c);
}

void EncodeOffset(uint16_t o) {
  unsigned u = o >> 6;
  WriteBits(OffsetLength[u], static_cast<uint16_t>(OffsetCode[u] << 8));
  WriteBits(6, static_cast<uint16_t>((o & 0x3F) << 10));
}

int32_t LzhEncode(int32_t cbLength, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut) {
  static const uint8_t kNoInput[1] = {0};
  CodecResetState();
  if (cbLength < 0) {
    CodecFail(LZH_EBADSIZE);
    return LZH_FAILED;
  }
  fpCodecIn = fpIn;
  fpCodecOut = fpOut;
  hpCodecIn = fpIn || hpIn ? hpIn : kNoInput;
  hpCodecOut = hpOut;
  if (!fpIn && !hpIn && cbLength > 0) {
    CodecFail(LZH_ESHORT);
    return LZH_FAILED;
  }
  if (HuffCreate() != 0) {
    CodecFail(LZH_ENOMEM);
    return LZH_NOMEM;
  }
  if (MatchTreeCreate() != 0) {
    HuffDestroy();
    CodecFail(LZH_ENOMEM);
    return LZH_NOMEM;
  }
  for (int i = 0; i < 4; i++) CodecWriteByte(static_cast<uint8_t>(static_cast<uint32_t>(cbLength) >> (8 * i)));
  fRleInput = 1;
  cbCodecIn = 0;
  cbCodecOut = 0;
  cbInLimit = cbLength;

  EncBitCount = 0;
  EncBitBuf = 0;
  unsigned s = 0;
  unsigned r = WINDOW_START;
  for (int i = 0; i < WINDOW_START; i++) LzWindow[i] = ' ';
  int len = 0;
  while (len < LOOKAHEAD && cbCodecIn < cbInLimit) {
    LzWindow[r + static_cast<unsigned>(len)] = static_cast<uint8_t>(CodecReadByte());
    len++;
  }
  for (int i = 1; i <= LOOKAHEAD; i++) MatchTreeInsert(static_cast<int16_t>(r - static_cast<unsigned>(i)));
  MatchTreeInsert(static_cast<int16_t>(r));

  do {
    if (MatchLen > len) MatchLen = static_cast<uint16_t>(len);
    if (MatchLen < MIN_MATCH) {
      MatchLen = 1;
      EncodeSymbol(LzWindow[r]);
    } else {
      EncodeSymbol(static_cast<int16_t>(MatchLen + MATCH_BASE));
      EncodeOffset(MatchPos);
    }
    int last = MatchLen;
    int i = 0;
    while (i < last && cbCodecIn < cbInLimit) {
      uint8_t c = static_cast<uint8_t>(CodecReadByte());
      MatchTreeRemove(static_cast<int16_t>(s));
      LzWindow[s] = c;
      if (s < LOOKAHEAD - 1) LzWindow[s + WINDOW_SIZE] = c;
      s = (s + 1) & WINDOW_MASK;
      r = (r + 1) & WINDOW_MASK;
      MatchTreeInsert(static_cast<int16_t>(r));
      i++;
    }
    while (i < last) {
      i++;
      MatchTreeRemove(static_cast<int16_t>(s));
      s = (s + 1) & WINDOW_MASK;
      r = (r + 1) & WINDOW_MASK;
      len--;
      if (len != 0) MatchTreeInsert(static_cast<int16_t>(r));
    }
  } while (len > 0);

  if (EncBitCount != 0) CodecWriteByte(static_cast<uint8_t>(EncBitBuf >> 8));
  HuffDestroy();
  MatchTreeDestroy();
  cbCodecOut++;
  if (fpCodecOut) {
    if (std::putc(0xFF, fpCodecOut) == EOF) CodecFail(LZH_EWRITE);
  }
  if (hpCodecOut) *hpCodecOut++ = 0xFF;
  CodecFlushSink();
  return CodecError == LZH_OK ? cbCodecOut : LZH_FAILED;
}

}  // namespace ref
