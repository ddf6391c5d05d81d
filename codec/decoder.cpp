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
#include <cstring>

#include "codec_internal.h"

uint8_t* LzWindow;
uint16_t DecBitBuf;
uint8_t DecBitCount;

// Fixed offset code: length and left-aligned code of each upper-six-bit
// value, and for every byte the value whose code is its prefix.
const uint8_t OffsetLength[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

const uint8_t OffsetCode[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

const uint8_t OffsetOfPrefix[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9,
    10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11,
    12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15,
    16, 16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19,
    20, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 23, 23, 23, 23,
    24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31,
    32, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37, 38, 38, 39, 39,
    40, 40, 41, 41, 42, 42, 43, 43, 44, 44, 45, 45, 46, 46, 47, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
};

const uint8_t LengthOfPrefix[256] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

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

// Pass-through decoding, through the byte-at-a-time operations.
static void SlowDecode(int32_t cbLimit) {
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
    if (cbCodecOut >= cbProgressNext) CodecReportProgress(cbCodecOut, cbLimit);
  }
}

namespace {

enum { SRC_STREAM, SRC_MEMORY, SRC_BOUNDED };
enum { SNK_STREAM, SNK_MEMORY, SNK_NONE };

// The first LOOKUP_BITS bits of a step are looked up at once. The entry for
// those bits is p | d << 10: the node p that the first d of them lead to,
// where d is LOOKUP_BITS, or less when a leaf comes sooner (p is then that
// leaf). The table also keeps the nodes down to its depth by their places:
// at[(1 << d) | code] is the node that the d bits of code lead to, so the
// update finds the nodes on a step's path from its code instead of following
// parent links; and where[p] is node p's place, as code | d << 9, while p lies
// above the table's depth.
//
// Counting changes none of this, and neither does a trade of two leaves, which
// stay where they are. A trade that moves subtrees changes what lies below
// both nodes that traded; below those of them above the table's depth it is
// filled again. Partners of a trade have equal counts, and so far they have
// never been found more than one level apart, which leaves no node with a
// wrong place in where[]. Should a trade move a subtree further down, its
// nodes would keep places they have left; a place is therefore believed only
// while it still exists (the entry of its code goes that deep) and at[] names
// the node there.
#define LOOKUP_BITS 9
// The byte reader holds at least nine bits once it is topped up, and a byte
// it would take within the table's bits is taken after them.
static_assert(LOOKUP_BITS <= 9, "the table's bits must be in the byte reader's buffer");
#define LOOKUP_DEEP 0xFFFF     // where[p] of a node at or below the table's depth
#define LOOKUP_UNKNOWN 0xFFFE  // LookupTrade: the caller does not know the place

struct Lookup {
  uint16_t entry[1 << LOOKUP_BITS];
  uint16_t at[2 << LOOKUP_BITS];
  uint16_t where[NODE_COUNT];
};

// Fills the entries and places under node p, the place of the d bits of
// code; the second children wait on a stack.
static void LookupFill(Lookup& lk, const uint16_t* child, size_t p, unsigned code, unsigned d) {
  uint32_t waiting[LOOKUP_BITS];
  unsigned n = 0;
  for (;;) {
    lk.at[1u << d | code] = static_cast<uint16_t>(p);
    if (d < LOOKUP_BITS && child[p] < NODE_COUNT) {
      lk.where[p] = static_cast<uint16_t>(code | d << 9);
      size_t c = child[p];
      code <<= 1;
      d++;
      waiting[n++] = static_cast<uint32_t>(c + 1) | (code | 1) << 10 | d << 20;
      p = c;
      continue;
    }
    lk.where[p] = d == LOOKUP_BITS ? LOOKUP_DEEP : static_cast<uint16_t>(code | d << 9);
    uint16_t e = static_cast<uint16_t>(p | d << 10);
    uint16_t* to = lk.entry + (code << (LOOKUP_BITS - d));
    for (unsigned i = 0, m = 1u << (LOOKUP_BITS - d); i < m; i++) to[i] = e;
    if (n == 0) return;
    uint32_t w = waiting[--n];
    p = w & 1023;
    code = (w >> 10) & 1023;
    d = w >> 20;
  }
}

static void LookupBuild(Lookup& lk, const uint16_t* child) {
  for (auto& w : lk.where) w = LOOKUP_DEEP;
  size_t c = child[ROOT_NODE];
  LookupFill(lk, child, c, 0, 1);
  LookupFill(lk, child, c + 1, 1, 1);
}

// Node p's place, if it still holds; else LOOKUP_DEEP (p is at or below the
// table's depth).
static unsigned LookupWhere(const Lookup& lk, size_t p) {
  unsigned w = lk.where[p];
  if (w == LOOKUP_DEEP) return LOOKUP_DEEP;
  unsigned d = w >> 9;
  unsigned code = w & 511;
  if (lk.at[1u << d | code] != p || lk.entry[code << (LOOKUP_BITS - d)] >> 10 < d) return LOOKUP_DEEP;
  return w;
}

static void LookupMend(Lookup& lk, const uint16_t* child, size_t p, unsigned w) {
  if (w != LOOKUP_DEEP) LookupFill(lk, child, p, w & 511, w >> 9);
}

// The trade of node, whose count k has outgrown its right neighbour, with the
// table mended after it; returns the partner. Place is node's where[] value
// as the caller knows it, or LOOKUP_UNKNOWN.
static size_t LookupTrade(Lookup& lk, size_t node, unsigned k, unsigned place) {
  uint16_t* const freq = HuffFreq;
  uint16_t* const child = HuffChild;
  uint16_t* const parent = HuffParent;
  size_t l = HuffLastBelow(freq, node + 1, k);
  if (child[node] >= NODE_COUNT && child[l] >= NODE_COUNT) {
    HuffSwap(freq, child, parent, node, l, k);
    return l;
  }
  unsigned wn = place != LOOKUP_UNKNOWN ? place : LookupWhere(lk, node);
  unsigned wl = LookupWhere(lk, l);
  HuffSwap(freq, child, parent, node, l, k);
  LookupMend(lk, child, node, wn);
  LookupMend(lk, child, l, wl);
  return l;
}

// The decode loop with every piece of state in locals and the source and the
// sink fixed at compile time, in expanding mode only. It writes exactly as
// the operations above do, and by the end of every step it has read the same
// bytes of the source as they would have, so the end of the input is met in
// the same place.
template <int SRC, int SNK>
void DecodeLoop(int32_t cbLimit) {
  uint16_t* const freq = HuffFreq;
  uint16_t* const child = HuffChild;
  uint16_t* const parent = HuffParent;
  uint8_t* const win = LzWindow;
  FILE* const fin = fpCodecIn;
  const uint8_t* ip = hpCodecIn;
  const uint8_t* const iend = hpCodecInEnd;
  int32_t cin = 0;
  int ended = 0;
  uint32_t buf = 0;  // DecBitBuf in the upper half
  int cnt = 0;
  int32_t count = 0;
  const int32_t limit = cbLimit;
  FILE* const fout = fpCodecOut;
  uint8_t* op = SNK == SNK_STREAM ? CodecSinkBlock : hpCodecOut;
  bool writeFailed = false;
  unsigned rle = 0;
  uint8_t runByte = 0;
  unsigned r = WINDOW_START;
  int32_t progressAt = cbProgressNext;

  // A byte read from the source goes into the bit buffer (-1, the end mark,
  // with its sixteen set bits as they are).
  auto take = [&](int v) {
    cin++;
    buf |= static_cast<uint32_t>(static_cast<uint16_t>(v)) << (24 - cnt);
    cnt += 8;
  };
  auto fillOne = [&]() {
    int v;
    if (SRC == SRC_MEMORY) {
      v = *ip++;
    } else if (SRC == SRC_BOUNDED) {
      if (ip < iend) {
        v = *ip++;
      } else {
        v = -1;
        ended++;
      }
    } else {
      v = getc_unlocked(fin);
      if (v == EOF) {
        v = -1;
        ended++;
        if (std::ferror(fin)) {
          CodecFail(LZH_EREAD);
          ended = 2;
        }
      }
    }
    take(v);
  };
  // fill tops the buffer up as the bit reader does.
  auto fill = [&]() {
    do fillOne();
    while (cnt <= 8);
  };
  // fillOne when the source still holds a byte; false, with nothing read,
  // at its end (where a stream's end stays).
  auto fillIfThere = [&]() -> bool {
    if (SRC == SRC_BOUNDED && ip >= iend) return false;
    if (SRC == SRC_STREAM) {
      int v = getc_unlocked(fin);
      if (v == EOF) return false;
      take(v);
      return true;
    }
    fillOne();
    return true;
  };
  // The per-byte pieces are forced inline: called from both readers' loops,
  // they would otherwise stay calls whose captured state lives in memory.
  auto put = [&](uint8_t b) __attribute__((always_inline)) {
    if (count < limit) {
      if (SNK != SNK_NONE) *op++ = b;
      count++;
    }
  };
  auto putRun = [&](uint8_t b, unsigned n) {
    int32_t m = static_cast<int32_t>(n);
    if (m > limit - count) m = limit - count;
    if (SNK != SNK_NONE) {
      std::memset(op, b, static_cast<size_t>(m));
      op += m;
    }
    count += m;
  };
  // The run-length expansion of one coded byte; the cases are the state at entry.
  auto expand = [&](uint8_t b) __attribute__((always_inline)) {
    if (rle == 0) {
      if (b != RLE_MARKER) {
        put(b);
      } else {
        rle = 2;
      }
    } else if (rle == 2) {
      if (b == RLE_MARKER) {
        put(RLE_MARKER);
        rle = 0;
      } else {
        runByte = b;
        rle = 1;
      }
    } else {
      putRun(runByte, b);
      rle = 0;
    }
  };

  uint16_t path[NODE_COUNT];
  Lookup lk;
  LookupBuild(lk, child);
  // The update's climb from node on, mending the table after each trade
  // that moves subtrees.
  auto countFrom = [&](size_t node) {
    while (node != 0) {
      unsigned k = freq[node] + 1u;
      freq[node] = static_cast<uint16_t>(k);
      if (k > freq[node + 1]) node = LookupTrade(lk, node, k, LOOKUP_UNKNOWN);
      node = parent[node];
    }
  };
  // The update of a step whose leaf is at depth d, its code the top d bits
  // of code. Up to the first trade the climb passes the code's places: the
  // nodes below the table's depth are on the step's path, those above it
  // in at[].
  auto countLeaf = [&](size_t node, uint64_t code, unsigned d) __attribute__((always_inline)) {
    for (;;) {
      unsigned k = freq[node] + 1u;
      freq[node] = static_cast<uint16_t>(k);
      if (k > freq[node + 1]) {
        unsigned w = d < LOOKUP_BITS ? static_cast<unsigned>(code >> (64 - d)) | d << 9 : LOOKUP_DEEP;
        countFrom(parent[LookupTrade(lk, node, k, w)]);
        return;
      }
      if (--d == 0) break;
      node = d > LOOKUP_BITS ? path[d - 1] : lk.at[1u << d | static_cast<unsigned>(code >> (64 - d))];
    }
    freq[ROOT_NODE]++;
  };
  // The model's count of a step: leaf is the symbol's leaf, at node pos
  // and depth depth, its code the top bits of code.
  auto tally = [&](unsigned leaf, size_t pos, uint64_t code, unsigned depth) __attribute__((always_inline)) {
    if (freq[ROOT_NODE] == FREQ_LIMIT) {
      HuffRebuild();
      HuffCount(freq, child, parent, parent[leaf]);
      LookupBuild(lk, child);
    } else {
      countLeaf(pos, code, depth);
    }
  };
  // A stream sink's block is written out between steps.
  auto flush = [&](size_t atLeast) {
    if (SNK == SNK_STREAM && static_cast<size_t>(op - CodecSinkBlock) >= atLeast) {
      if (!CodecWriteBlock(fout, CodecSinkBlock, static_cast<size_t>(op - CodecSinkBlock))) writeFailed = true;
      op = CodecSinkBlock;
    }
  };
  auto literal = [&](unsigned c) __attribute__((always_inline)) {
    expand(static_cast<uint8_t>(c));
    win[r] = static_cast<uint8_t>(c);
    r = (r + 1) & WINDOW_MASK;
  };
  auto match = [&](unsigned c, unsigned o) __attribute__((always_inline)) {
    unsigned s = r - o - 1;
    for (unsigned k = 0, len = c - 253; k <= len; k++) {
      uint8_t b = win[(s + k) & WINDOW_MASK];
      expand(b);
      win[r] = b;
      r = (r + 1) & WINDOW_MASK;
    }
  };

  if (SRC == SRC_BOUNDED && iend - ip >= 8) {
    // Far from the input's end no step can meet it, so the bits come through
    // a 64-bit buffer topped up with whole words after each step, which holds
    // the 35 bits a step needs at most (no code is longer than 21 bits). At
    // the step where the input is near, the byte reader takes over in the
    // state it would have had: it holds the bits up to the end of the byte
    // after the one with the last bit taken. While the buffer is in use, a
    // step's first bits go through the lookup table (above).
    const uint8_t* const base = ip;
    const uint8_t* fp = base;
    uint64_t fb = 0;
    unsigned fc = 0;
    auto refill = [&]() __attribute__((always_inline)) {
      uint64_t w;
      std::memcpy(&w, fp, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      w = __builtin_bswap64(w);
#endif
      fb |= w >> fc;
      fp += (63 - fc) >> 3;
      fc |= 56;
    };
    refill();
    while (count < limit && !writeFailed) {
      const uint64_t code = fb;
      unsigned e = lk.entry[fb >> (64 - LOOKUP_BITS)];
      size_t pos = e & 1023;
      unsigned depth = e >> 10;
      fb <<= depth;
      unsigned c = child[pos];
      while (c < NODE_COUNT) {
        pos = c + static_cast<unsigned>(fb >> 63);
        path[depth++] = static_cast<uint16_t>(pos);
        c = child[pos];
        fb <<= 1;
      }
      fc -= depth;
      tally(c, pos, code, depth);
      c -= NODE_COUNT;
      if (c < 256) {
        literal(c);
      } else {
        unsigned v = static_cast<unsigned>(fb >> 56);
        unsigned bits = LengthOfPrefix[v] + 6u;
        unsigned o = OffsetOfPrefix[v] * 64 + (static_cast<unsigned>(fb >> (64 - bits)) & 0x3F);
        fb <<= bits;
        fc -= bits;
        match(c, o);
      }
      flush(SINK_BLOCK_SIZE);
      if (count >= progressAt) {
        CodecReportProgress(count, limit);
        progressAt = cbProgressNext;
      }
      if (iend - fp < 8) break;
      refill();
    }
    size_t taken = 8 * static_cast<size_t>(fp - base) - fc;
    if (taken > 0) {
      size_t n = ((taken - 1) >> 3) + 2;
      cnt = static_cast<int>(8 * n - taken);
      buf = static_cast<uint32_t>(fb >> 32) & ~(~0u >> cnt);
      ip = base + n;
      cin = static_cast<int32_t>(n);
    }
  }

  while (count < limit && !writeFailed) {
    // The table's bits are in the buffer once it is topped up. Read one by
    // one, they would make the buffer take a byte on the way whenever fewer
    // than eight bits are left after them; a byte that is there goes in after
    // them to the same effect. At the source's end the bit reader merges its
    // end mark over bits the table has taken, so the step is read again bit
    // by bit.
    if (cnt <= 8) fill();
    const uint32_t code = buf;
    const int cnt0 = cnt;
    unsigned e = lk.entry[buf >> (32 - LOOKUP_BITS)];
    size_t pos = e & 1023;
    unsigned depth = e >> 10;
    buf <<= depth;
    cnt -= static_cast<int>(depth);
    // The step's code, first bit highest; only its first LOOKUP_BITS bits
    // are read.
    uint64_t bits = static_cast<uint64_t>(code) << 32;
    unsigned c = child[pos];
    if (cnt <= 7 && !fillIfThere()) {
      buf = code;
      cnt = cnt0;
      bits = 0;
      depth = 0;
      c = child[ROOT_NODE];
    }
    while (c < NODE_COUNT) {
      if (cnt <= 8) fill();
      bits |= static_cast<uint64_t>(buf >> 31) << (63 - depth);
      pos = c + (buf >> 31);
      path[depth++] = static_cast<uint16_t>(pos);
      c = child[pos];
      buf <<= 1;
      cnt--;
    }
    tally(c, pos, bits, depth);
    c -= NODE_COUNT;

    if (c < 256) {
      if (ended >= 2) break;
      literal(c);
    } else {
      if (cnt <= 8) fill();
      unsigned v = buf >> 24;
      buf <<= 8;
      cnt -= 8;
      unsigned u = OffsetOfPrefix[v];
      for (int k = LengthOfPrefix[v] - 2; k > 0; k--) {
        if (cnt <= 8) fill();
        v = v * 2 + (buf >> 31);
        buf <<= 1;
        cnt--;
      }
      if (ended >= 2) break;
      match(c, u * 64 + (v & 0x3F));
    }
    flush(SINK_BLOCK_SIZE);
    if (count >= progressAt) {
      CodecReportProgress(count, limit);
      progressAt = cbProgressNext;
    }
  }
  flush(1);
  if (writeFailed) CodecFail(LZH_EWRITE);
  if (SNK == SNK_MEMORY) hpCodecOut = op;
  hpCodecIn = ip;
  cbCodecIn = cin;
  cbCodecOut = count;
  cCodecInEnded = static_cast<int16_t>(ended > 2 ? 2 : ended);
  RleState = static_cast<uint8_t>(rle);
  RleRunByte = runByte;
  DecBitBuf = static_cast<uint16_t>(buf >> 16);
  DecBitCount = static_cast<uint8_t>(cnt);
}

template <int SRC>
void DecodeTo(int32_t cbLimit) {
  if (fpCodecOut) {
    DecodeLoop<SRC, SNK_STREAM>(cbLimit);
  } else if (hpCodecOut) {
    DecodeLoop<SRC, SNK_MEMORY>(cbLimit);
  } else {
    DecodeLoop<SRC, SNK_NONE>(cbLimit);
  }
}

void FastDecode(int32_t cbLimit) {
  if (fpCodecIn) {
    DecodeTo<SRC_STREAM>(cbLimit);
  } else if (hpCodecInEnd) {
    DecodeTo<SRC_BOUNDED>(cbLimit);
  } else {
    DecodeTo<SRC_MEMORY>(cbLimit);
  }
}

}  // namespace

static int32_t DecodeRun(uint8_t bPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut,
                         const uint8_t* hpIn, const uint8_t* hpInEnd, uint8_t* hpOut) {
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
  if (!fPassThrough) {
    FastDecode(cbLimit);
  } else {
    SlowDecode(cbLimit);
  }

  CodecFree(LzWindow);
  HuffDestroy();
  CodecFlushSink();
  if (cCodecInEnded > 0) CodecFail(LZH_ETRUNCATED);
  return CodecError == LZH_OK ? cbCodecOut : LZH_FAILED;
}

int32_t LzhDecode(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn,
                  uint8_t* hpOut) {
  const uint8_t* end = CodecTakeInputEnd(hpIn);
  return DecodeRun(static_cast<uint8_t>(fPassThrough & 0xFF), cbLimit, fpIn, fpOut, hpIn, end, hpOut);
}

int32_t LzhDecodeEx(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn,
                    int32_t cbIn, uint8_t* hpOut) {
  LzhSetInputLimit(cbIn);
  return LzhDecode(fPassThrough, cbLimit, fpIn, fpOut, hpIn, hpOut);
}
