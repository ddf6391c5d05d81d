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
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "codec_internal.h"

uint8_t* LzWindow;
uint16_t DecBitBuf;
uint8_t DecBitCount;

// Fixed offset code: length and left-aligned code of each upper-six-bit
// value, and for every byte the value whose code is its prefix.
// clang-format off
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
// clang-format on

namespace {

// ---- The model with its lookup table

// The first LOOKUP_BITS bits of a step are looked up at once. The entry for
// those bits is p | d << 10: the node p that the first d of them lead to,
// where d is LOOKUP_BITS, or less when a leaf comes sooner (p is then that
// leaf). The table also keeps the nodes down to its depth by their places,
// the place of the d bits of code being 1 << d | code: the root's place is 1
// and the place above place h is h >> 1. at[h] is the node at place h, so the
// update finds the nodes on a step's path from its code instead of following
// parent links; and where[p] is node p's place while p lies above the table's
// depth, and LOOKUP_DEEPEST or more otherwise.
//
// Counting changes none of this, and neither does a trade of two leaves, which
// stay where they are. A trade that moves subtrees changes what lies below
// both nodes that traded; below those of them above the table's depth it is
// filled again. That leaves every place in where[] right because the partners
// of a trade are never more than one level apart, so no node of a moved
// subtree crosses the table's depth by more than the one level the fill
// reaches:
//   Each step of an update raises the count at exactly one index by one (the
//   climbed node's, or its partner's after a trade). Take the counts from
//   before the update, U, on the tree as it stands when node n trades: the
//   trades so far exchanged subtrees of equal U, so U is a consistent
//   weighting of this tree, sorted by index, with siblings side by side, and
//   so a Huffman tree for it, of least weighted depth. n and its partner l
//   both have U = w (l's count was never raised: it is no descendant of n,
//   whose indexes are lower, and no ancestor, whose counts are higher). If l
//   lay two levels below n, l's parent (U > w, one level below n at least,
//   and no ancestor or descendant of n) could trade subtrees with n for a
//   smaller weighted depth; the same holds the other way round.
// LookupWhere and LookupMove check this in builds with assertions.
//
// A trade of subtrees above the table's depth fills the entries below it, so
// a deeper table costs more upkeep and a shallower one more descent. Eight
// bits measure within a few per cent of the best on every class of data:
// seven are 4% faster on binary-like data but take twice as long on random
// bytes, whose literals have codes of eight bits and more; nine are 2-4%
// slower on binary-like data and executables.
#define LOOKUP_BITS 8
#define LOOKUP_DEEPEST (1u << LOOKUP_BITS)  // the first place at the table's depth
// The byte reader holds at least nine bits once it is topped up, and a byte
// it would take within the table's bits is taken after them.
static_assert(LOOKUP_BITS <= 9, "the table's bits must be in the byte reader's buffer");
#define LOOKUP_UNKNOWN 0  // LookupTrade: the caller does not know the place (no place is 0)

struct Lookup {
  uint16_t entry[1 << LOOKUP_BITS];
  uint16_t at[2 << LOOKUP_BITS];
  uint16_t where[NODE_COUNT];
};

// The place of the first d bits of code.
static unsigned PlaceOf(uint64_t code, unsigned d) { return 1u << d | static_cast<unsigned>(code >> (64 - d)); }

// Fills the entries and places under node p at place h; the second children
// wait on a stack.
static void LookupFill(Lookup& lk, const uint16_t* child, size_t p, unsigned h) {
  uint32_t waiting[LOOKUP_BITS];
  unsigned n = 0;
  for (;;) {
    lk.at[h] = static_cast<uint16_t>(p);
    lk.where[p] = static_cast<uint16_t>(h);
    if (h < LOOKUP_DEEPEST && child[p] < NODE_COUNT) {
      size_t c = child[p];
      h <<= 1;
      waiting[n++] = static_cast<uint32_t>(c + 1) | (h | 1) << 10;
      p = c;
      continue;
    }
    // The entries of the bits that begin with p's code.
    unsigned d = static_cast<unsigned>(std::bit_width(h)) - 1;
    unsigned below = LOOKUP_BITS - d;
    uint16_t e = static_cast<uint16_t>(p | d << 10);
    uint16_t* to = lk.entry + ((h << below) - LOOKUP_DEEPEST);
    // Most of them are one or two, stored without a loop.
    unsigned last = (1u << below) - 1;
    to[0] = to[last] = e;
    for (unsigned i = 1; i < last; i++) to[i] = e;
    if (n == 0) return;
    uint32_t w = waiting[--n];
    p = w & 1023;
    h = w >> 10;
  }
}

static void LookupBuild(Lookup& lk, const uint16_t* child) {
  for (auto& w : lk.where) w = LOOKUP_DEEPEST;
  lk.at[0] = 0;  // the node the climb reads for levels past the root (Model::CountAbove)
  LookupFill(lk, child, ROOT_NODE, 1);
}

// Node p's place, or LOOKUP_DEEPEST or more when p is at or below the
// table's depth.
static unsigned LookupWhere(const Lookup& lk, size_t p) {
  unsigned w = lk.where[p];
  assert(w >= LOOKUP_DEEPEST ||
         (lk.at[w] == p &&
          lk.entry[(w << (LOOKUP_BITS + 1 - std::bit_width(w))) - LOOKUP_DEEPEST] >> 10 >= std::bit_width(w) - 1));
  return w;
}

static void LookupMend(Lookup& lk, const uint16_t* child, size_t p, unsigned w) {
  if (w < LOOKUP_DEEPEST) LookupFill(lk, child, p, w);
}

// The depth of place h, LOOKUP_BITS for all at or below the table's depth
// (for the checks).
[[maybe_unused]] static unsigned DepthOf(unsigned h) {
  return std::min(static_cast<unsigned>(std::bit_width(h)) - 1, static_cast<unsigned>(LOOKUP_BITS));
}

// The trade of node, whose count k has outgrown its right neighbour, with l,
// when either has children, and the table mended after it. Place is node's
// where[] value as the caller knows it, or LOOKUP_UNKNOWN.
[[gnu::noinline]] static void LookupMove(Lookup& lk, size_t node, size_t l, unsigned k, unsigned place) {
  unsigned wn = place != LOOKUP_UNKNOWN ? place : LookupWhere(lk, node);
  unsigned wl = LookupWhere(lk, l);
  assert(DepthOf(wn) + 1 >= DepthOf(wl) && DepthOf(wl) + 1 >= DepthOf(wn));
  HuffSwap(HuffFreq, HuffChild, HuffParent, node, l, k);
  LookupMend(lk, HuffChild, node, wn);
  LookupMend(lk, HuffChild, l, wl);
}

// The trade of node, whose count k has outgrown its right neighbour; returns
// the partner. Two leaves trade without a change to the table (inlined into
// the climb, as most trades are of two leaves).
[[gnu::always_inline]] static inline size_t LookupTrade(Lookup& lk, size_t node, unsigned k, unsigned place) {
  uint16_t* const freq = HuffFreq;
  uint16_t* const child = HuffChild;
  size_t l = HuffLastBelow(freq, node + 1, k);
  if (child[node] >= NODE_COUNT && child[l] >= NODE_COUNT) {
    HuffSwap(freq, child, HuffParent, node, l, k);
  } else {
    LookupMove(lk, node, l, k, place);
  }
  return l;
}

// One step's symbol as the reader found it: its leaf, the node above the leaf
// (pos) at the leaf's depth, and the step's first bits, highest first (the
// table's bits at least).
struct Step {
  unsigned leaf;
  size_t pos;
  uint64_t code;
  unsigned depth;
};

// The model's rebuild at the root's limit, before the count of the step
// whose leaf is leaf: every count is halved and the tree rebuilt, and the
// table follows.
static void ModelRebuild(Lookup& lk, unsigned leaf) {
  HuffRebuild();
  HuffCount(HuffFreq, HuffChild, HuffParent, HuffParent[leaf]);
  LookupBuild(lk, HuffChild);
}

// The model the decoder keeps: the adaptive Huffman tree with its lookup
// table, and the nodes below the table's depth on the last step's path.
struct Model {
  uint16_t* const freq;
  uint16_t* const child;
  uint16_t* const parent;
  Lookup& lk;
  uint16_t* const path;

  // The descent of a step below the table's entry for its first bits (pos at
  // depth); bit(d) gives the bit at depth d.
  template <class Bit>
  Step Descend(uint64_t code, size_t pos, unsigned depth, Bit&& bit) {
    unsigned c = child[pos];
    while (c < NODE_COUNT) {
      pos = c + bit(depth);
      path[depth++] = static_cast<uint16_t>(pos);
      c = child[pos];
    }
    return {c, pos, code, depth};
  }

  // Counts node; true when its count has outgrown its right neighbour's.
  bool Raise(size_t node) {
    unsigned f = freq[node];
    freq[node] = static_cast<uint16_t>(f + 1);
    return f >= freq[node + 1];
  }

  // The climb from the node at place h, at depth d (within the table's), on.
  [[gnu::always_inline]] void CountAt(unsigned h, unsigned d) {
    size_t node = lk.at[h];
    if (Raise(node)) return Traded(node, h);
    if (!CountAbove(h, d)) CountPlaces(h >> 1);
  }

  // The update's climb from node on, mending the table after each trade
  // that moves subtrees.
  void CountFrom(size_t node) {
    while (node != 0) {
      if (Raise(node)) node = LookupTrade(lk, node, freq[node], LOOKUP_UNKNOWN);
      node = parent[node];
    }
  }

  // The climb's rest after node, at place h (LOOKUP_DEEPEST or more at or
  // below the table's depth), traded. Level by level: where nearly every
  // step trades at its leaf (data without a pattern), the rest of the climb
  // has one length, which the processor predicts, and the test of all
  // levels at once would cost more than the branch it saves. Inlined, as a
  // call would cost as much again.
  [[gnu::always_inline]] void Traded(size_t node, unsigned h) {
    CountFrom(parent[LookupTrade(lk, node, freq[node], h)]);
  }

  // The update of a step whose leaf is at depth d, its code the top d bits
  // of code. Up to the first trade the climb passes the code's places: the
  // nodes below the table's depth are on the step's path, and those above
  // it, the root's included, in at[]. Inlined with Count (below).
  [[gnu::always_inline]] void CountLeaf(uint64_t code, unsigned d) {
    for (; d > LOOKUP_BITS; d--) {
      if (Raise(path[d - 1])) return Traded(path[d - 1], LOOKUP_DEEPEST);
    }
    CountAt(PlaceOf(code, d), d);
  }

  // The climb from place h to the root.
  void CountPlaces(unsigned h) {
    for (; h != 0; h >>= 1) {
      size_t node = lk.at[h];
      if (Raise(node)) return Traded(node, h);
    }
  }

#ifdef __SSE2__
  // The counts of the nodes at places h >> k to h >> (k + n - 1), each with
  // its right neighbour's, in the halves of a lane (the lanes past n zero).
  template <unsigned n>
  __m128i Pairs(unsigned h, unsigned k) const {
    __m128i v[4] = {};
#pragma GCC unroll 4
    for (unsigned i = 0; i < n; i++) {
      uint32_t x;
      std::memcpy(&x, freq + lk.at[h >> (k + i)], 4);
      v[i] = _mm_cvtsi32_si128(static_cast<int>(x));
    }
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(v[0], v[1]), _mm_unpacklo_epi32(v[2], v[3]));
  }

  // The lanes of those that trade, and in below the lanes of those below
  // the root (below depth d), whose counts are raised.
  static __m128i Trades(__m128i pairs, __m128i& below, unsigned k, unsigned d) {
    const __m128i dk = _mm_set1_epi32(static_cast<int>(d - k));
    below = _mm_cmpgt_epi32(dk, _mm_setr_epi32(0, 1, 2, 3));
    __m128i lo = _mm_and_si128(pairs, _mm_set1_epi32(0xFFFF));
    return _mm_and_si128(_mm_cmpeq_epi32(lo, _mm_srli_epi32(pairs, 16)), below);
  }

  // Writes the counts of Pairs<n>(h, k), those below the root raised.
  template <unsigned n>
  void Raised(unsigned h, unsigned k, __m128i pairs, __m128i below) {
    alignas(16) uint32_t up[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(up), _mm_sub_epi32(pairs, below));
#pragma GCC unroll 4
    for (unsigned i = 0; i < n; i++) freq[lk.at[h >> (k + i)]] = static_cast<uint16_t>(up[i]);
  }
#endif

  // The climb above place h, at depth d within the table's, when none of
  // its levels trades; false, with nothing counted, when one does. Each
  // level's test can be made on the counts from before the update: the
  // nodes below a level have lower indexes than its node, so counting them
  // changes neither its count nor its right neighbour's. So the levels are
  // tested at once, four in a vector, without the branch that would end a
  // climb of varying length (and mispredict): six levels, or eight when
  // d is above 7 (rarely, so that branch is well predicted; never with a
  // table of seven bits). Levels past the root read node 0 (at place 0), a
  // leaf, and write its count back unchanged, as they do the root's, which
  // never trades and is counted last.
  [[gnu::always_inline]] bool CountAbove(unsigned h, unsigned d) {
#ifdef __SSE2__
    static_assert(LOOKUP_BITS <= 9, "the lanes hold the eight levels above the table's depth at most");
    const bool deep = LOOKUP_BITS > 7 && d > 7;
    __m128i a = Pairs<4>(h, 1), ba;
    __m128i b = deep ? Pairs<4>(h, 5) : Pairs<2>(h, 5), bb;
    __m128i t = _mm_or_si128(Trades(a, ba, 1, d), Trades(b, bb, 5, d));
    if (_mm_movemask_epi8(t) != 0) return false;
    Raised<4>(h, 1, a, ba);
    if (deep) {
      Raised<4>(h, 5, b, bb);
    } else {
      Raised<2>(h, 5, b, bb);
    }
    freq[ROOT_NODE]++;
    return true;
#else
    (void)h;
    (void)d;
    return false;
#endif
  }

  // Inlined into the loop, so that the step stays in registers (it is run
  // from both readers' loops, which the compiler would otherwise call it from).
  [[gnu::always_inline]] void Count(const Step& s) {
    if (freq[ROOT_NODE] == FREQ_LIMIT) {
      ModelRebuild(lk, s.leaf);
    } else {
      CountLeaf(s.code, s.depth);
    }
  }
};

// ---- Sources and their bit readers

enum { SRC_STREAM, SRC_MEMORY, SRC_BOUNDED };

// The bytes of the source, one at a time: a stream, memory with no known
// end, or memory of known end. At its end the source yields -1 and counts
// how often it did (a read error counts as the end met twice).
template <int SRC>
struct ByteSource {
  FILE* fin;
  const uint8_t* ip;
  const uint8_t* iend;
  int ended = 0;

  int Next() {
    if (SRC == SRC_MEMORY) return *ip++;
    if (SRC == SRC_BOUNDED) {
      if (ip < iend) return *ip++;
      ended++;
      return -1;
    }
    int v = getc_unlocked(fin);
    if (v != EOF) return v;
    ended++;
    if (std::ferror(fin)) {
      CodecFail(LZH_EREAD);
      ended = 2;
    }
    return -1;
  }
  // The next byte when there is one; -1, with nothing read and nothing
  // counted, at the source's end (where a stream's end stays).
  int NextIfThere() {
    if (SRC == SRC_BOUNDED && ip >= iend) return -1;
    if (SRC == SRC_STREAM) {
      int v = getc_unlocked(fin);
      return v == EOF ? -1 : v;
    }
    return Next();
  }
};

// The byte reader: 16 bits, left-aligned in the upper half of buf, topped up
// a byte at a time whenever 8 or fewer remain before a read, so that it keeps
// at most two bytes ahead. The end mark -1 is merged with its sixteen set
// bits as they are, over bits already there. The stream is gone, and the
// step that needed those bits is not written, once the source's end was met
// twice.
template <int SRC>
struct ByteReader {
  ByteSource<SRC> src;
  uint32_t buf = 0;
  int cnt = 0;
  int32_t cin = 0;  // bytes taken, end marks included

  void Take(int v) {
    cin++;
    buf |= static_cast<uint32_t>(static_cast<uint16_t>(v)) << (24 - cnt);
    cnt += 8;
  }
  void Fill() {
    do Take(src.Next());
    while (cnt <= 8);
  }
  unsigned Bit() {
    if (cnt <= 8) Fill();
    unsigned b = buf >> 31;
    buf <<= 1;
    cnt--;
    return b;
  }
  bool Gone() const { return src.ended >= 2; }

  // A step's symbol: the table's bits at once, then bit by bit. Read one by
  // one, the table's bits would make the buffer take a byte on the way
  // whenever fewer than eight are left after them; a byte that is there goes
  // in after them to the same effect. At the source's end the end mark would
  // be merged over bits the table has taken, so the step is read again bit by
  // bit from the root.
  Step ReadSymbol(Model& m) {
    if (cnt <= 8) Fill();
    const uint32_t first = buf;
    const int cnt0 = cnt;
    unsigned e = m.lk.entry[buf >> (32 - LOOKUP_BITS)];
    unsigned depth = e >> 10;
    buf <<= depth;
    cnt -= static_cast<int>(depth);
    uint64_t code = static_cast<uint64_t>(first) << 32;
    size_t pos = e & 1023;
    if (cnt <= 7) {
      int v = src.NextIfThere();
      if (v >= 0) {
        Take(v);
      } else {
        buf = first;
        cnt = cnt0;
        code = 0;
        depth = 0;
        pos = ROOT_NODE;
      }
    }
    // Read from the root, the step's first bits are those read one by one.
    Step s = m.Descend(code, pos, depth, [&](unsigned d) {
      unsigned b = Bit();
      code |= static_cast<uint64_t>(b) << (63 - d);
      return b;
    });
    s.code = code;
    return s;
  }
  unsigned ReadOffset() {
    if (cnt <= 8) Fill();
    unsigned v = buf >> 24;
    buf <<= 8;
    cnt -= 8;
    unsigned u = OffsetOfPrefix[v];
    for (int k = LengthOfPrefix[v] - 2; k > 0; k--) v = v * 2 + Bit();
    return u * 64 + (v & 0x3F);
  }
  bool Next() { return true; }
};

// The word reader, for memory of known end while 8 or more bytes are left:
// a 64-bit buffer topped up with a whole word after each step holds the 35
// bits a step needs at most (no code is longer than 21 bits), so no step
// can meet the end. Near the end the byte reader takes over (ByteReader()).
struct WordReader {
  const uint8_t* const base;
  const uint8_t* const iend;
  const uint8_t* fp;
  uint64_t fb = 0;
  unsigned fc = 0;

  WordReader(const uint8_t* ip, const uint8_t* end) : base(ip), iend(end), fp(ip) { Refill(); }
  void Refill() {
    uint64_t w;
    std::memcpy(&w, fp, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    fb |= w >> fc;
    fp += (63 - fc) >> 3;
    fc |= 56;
  }
  bool Gone() const { return false; }
  Step ReadSymbol(Model& m) {
    const uint64_t code = fb;
    unsigned e = m.lk.entry[fb >> (64 - LOOKUP_BITS)];
    unsigned depth = e >> 10;
    fb <<= depth;
    Step s = m.Descend(code, e & 1023, depth, [&](unsigned) {
      unsigned b = static_cast<unsigned>(fb >> 63);
      fb <<= 1;
      return b;
    });
    fc -= s.depth;
    return s;
  }
  unsigned ReadOffset() {
    unsigned v = static_cast<unsigned>(fb >> 56);
    unsigned bits = LengthOfPrefix[v] + 6u;
    unsigned o = OffsetOfPrefix[v] * 64 + (static_cast<unsigned>(fb >> (64 - bits)) & 0x3F);
    fb <<= bits;
    fc -= bits;
    return o;
  }
  // Tops the buffer up for the next step; false when the byte reader must
  // take over.
  bool Next() {
    if (iend - fp < 8) return false;
    Refill();
    return true;
  }
  // The byte reader in the state it would have had: it holds the bits up to
  // the end of the byte after the one with the last bit taken.
  ByteReader<SRC_BOUNDED> Handover() const {
    ByteReader<SRC_BOUNDED> br{{nullptr, base, iend}};
    size_t taken = 8 * static_cast<size_t>(fp - base) - fc;
    if (taken > 0) {
      size_t n = ((taken - 1) >> 3) + 2;
      br.cnt = static_cast<int>(8 * n - taken);
      br.buf = static_cast<uint32_t>(fb >> 32) & ~(~0u >> br.cnt);
      br.src.ip = base + n;
      br.cin = static_cast<int32_t>(n);
    }
    return br;
  }
};

// ---- Sinks

enum { SNK_STREAM, SNK_MEMORY, SNK_NONE };

// Both sinks write a stream through CodecSinkBlock: the block is written out
// once a step leaves it full, and at the end, and a failed write is reported
// then. A memory sink leaves hpCodecOut after its last byte.
template <int SNK, class Sink>
void FlushBlock(Sink& s, size_t atLeast) {
  if (SNK == SNK_STREAM && static_cast<size_t>(s.op - CodecSinkBlock) >= atLeast) {
    if (!CodecWriteBlock(s.fout, CodecSinkBlock, static_cast<size_t>(s.op - CodecSinkBlock))) s.writeFailed = true;
    s.op = CodecSinkBlock;
  }
}

template <int SNK, class Sink>
void FinishBlocks(Sink& s) {
  FlushBlock<SNK>(s, 1);
  if (s.writeFailed) CodecFail(LZH_EWRITE);
  if (SNK == SNK_MEMORY) hpCodecOut = s.op;
}

// The expanded bytes, up to the limit: into memory, into a stream (through
// CodecSinkBlock, written out between steps), or only counted. A step is
// written only while More().
template <int SNK>
struct ExpandSink {
  uint8_t* op;
  FILE* fout;
  const int32_t limit;
  int32_t count = 0;
  bool writeFailed = false;

  bool More() const { return count < limit && !writeFailed; }
  void Byte(uint8_t b) {
    if (count < limit) {
      if (SNK != SNK_NONE) *op++ = b;
      count++;
    }
  }
  void Marker() { Byte(RLE_MARKER); }
  // Whether n plain bytes fit below the limit; Plain(b) then takes each.
  bool Fits(unsigned n) const { return limit - count >= static_cast<int32_t>(n); }
  void Plain(uint8_t b) {
    if (SNK != SNK_NONE) *op++ = b;
    count++;
  }
  // Plain bytes may also be written a word at a time at op and then taken
  // (Took): in the block, whose slack holds the bytes a word writes past
  // them, or nowhere.
  static constexpr bool kWords = SNK != SNK_MEMORY;
  static constexpr bool kWrites = SNK != SNK_NONE;
  void Took(unsigned n) {
    if (SNK != SNK_NONE) op += n;
    count += static_cast<int32_t>(n);
  }
  void Run(uint8_t b, unsigned n) {
    int32_t m = static_cast<int32_t>(n);
    if (m > limit - count) m = limit - count;
    if (SNK != SNK_NONE) {
      std::memset(op, b, static_cast<size_t>(m));
      op += m;
    }
    count += m;
  }
  void EndStep() { FlushBlock<SNK>(*this, SINK_BLOCK_SIZE); }
  void Finish() { FinishBlocks<SNK>(*this); }
};

// Pass-through: the coded items, each written whole or not at all and
// counted as expanded (stream.cpp). A memory sink holds at most `room`
// coded bytes; the first item that does not fit ends the run. A failed
// write ends nothing: it is reported once the run is over.
template <int SNK>
struct PassSink {
  uint8_t* op;
  FILE* fout;
  const int32_t limit;
  int32_t count = 0;
  int32_t room = cbMemOutRoom;
  bool writeFailed = false;
  bool full = false;

  bool More() const { return count < limit && !full; }
  void Item(const uint8_t* item, int n, int expanded) {
    if (full || count >= limit) return;
    if (SNK == SNK_MEMORY) {
      if (room < n) {
        full = true;
        CodecFail(LZH_ESINKFULL);
        return;
      }
      room -= n;
    }
    if (SNK != SNK_NONE) {
      std::memcpy(op, item, static_cast<size_t>(n));
      op += n;
    }
    count += expanded;
  }
  void Byte(uint8_t b) { Item(&b, 1, 1); }
  // Whether n plain bytes, n items of one byte, all fit; Plain(b) then
  // takes each.
  bool Fits(unsigned n) const {
    return !full && limit - count >= static_cast<int32_t>(n) && (SNK != SNK_MEMORY || room >= static_cast<int32_t>(n));
  }
  void Plain(uint8_t b) {
    if (SNK == SNK_MEMORY) room--;
    if (SNK != SNK_NONE) *op++ = b;
    count++;
  }
  // As in ExpandSink: plain bytes a word at a time, but never into memory,
  // whose room is counted a byte at a time.
  static constexpr bool kWords = SNK != SNK_MEMORY;
  static constexpr bool kWrites = SNK != SNK_NONE;
  void Took(unsigned n) {
    if (SNK != SNK_NONE) op += n;
    count += static_cast<int32_t>(n);
  }
  void Marker() {
    const uint8_t item[2] = {RLE_MARKER, RLE_MARKER};
    Item(item, 2, 1);
  }
  void Run(uint8_t b, unsigned n) {
    const uint8_t item[3] = {RLE_MARKER, b, static_cast<uint8_t>(n)};
    Item(item, 3, static_cast<int>(n));
  }
  void EndStep() { FlushBlock<SNK>(*this, SINK_BLOCK_SIZE); }
  void Finish() {
    FinishBlocks<SNK>(*this);
    cbMemOutRoom = room;
    fSinkFull = full;
  }
};

// ---- The window and the run-length layer in front of the sink

template <class Sink>
struct Window {
  uint8_t* const win = LzWindow;
  unsigned r = WINDOW_START;
  uint8_t rle = RLE_ITEM;
  uint8_t runByte = 0;
  Sink out;

  void Put(uint8_t b) {
    RleExpandByte(rle, runByte, out, b);
    win[r] = b;
    r = (r + 1) & WINDOW_MASK;
  }
  void Literal(unsigned c) { Put(static_cast<uint8_t>(c)); }
  // The first of the len bytes from window position from on up to the first
  // marker, eight at a time: for a match that reads eight bytes back or
  // more and wraps nowhere, into a sink that takes words. A word may reach
  // past len: what it writes there in the window is put back as it was (a
  // later match may read it from 4096 back); in the sink it is written over
  // by the bytes that follow. Returns how many it copied.
  [[gnu::always_inline]] unsigned CopyWords(unsigned from, unsigned len) {
    uint8_t* const to = win + r;
    uint8_t* const op = out.op;
    uint64_t keep;
    std::memcpy(&keep, to + len, 8);
    unsigned k = 0;
    for (; k < len; k += 8) {
      uint64_t w;
      std::memcpy(&w, win + from + k, 8);
      // The top bit of each byte that is a marker, of the first of them at
      // least (a borrow may mark bytes after it), among those within len.
      uint64_t x = w ^ 0xE7E7E7E7E7E7E7E7u;
      uint64_t marks = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
      marks &= ~uint64_t{0} >> (64 - 8 * std::min(len - k, 8u));
      if (marks != 0) break;
      std::memcpy(to + k, &w, 8);
      if (Sink::kWrites) std::memcpy(op + k, &w, 8);
    }
    if (k > len) k = len;
    std::memcpy(to + len, &keep, 8);
    r = (r + k) & WINDOW_MASK;
    out.Took(k);
    return k;
  }

  // Symbol c copies c - 252 bytes from o + 1 back, byte by byte. Outside an
  // item, and while the sink has room for all of them as plain bytes, the
  // bytes up to the first marker skip the run-length layer's tests, in words
  // where CopyWords may. Inlined into the loop, where the window's position
  // and the sink's stay in registers: stores into the window could alias
  // them here.
  [[gnu::always_inline]] void Match(unsigned c, unsigned o) {
    const unsigned len = c - 252;
    const unsigned s = r - o - 1;
    unsigned k = 0;
    if (rle == RLE_ITEM && out.Fits(len)) {
      if (Sink::kWords && std::endian::native == std::endian::little && o >= 7 &&
          (s & WINDOW_MASK) + len <= WINDOW_SIZE && r + len <= WINDOW_SIZE)
        k = CopyWords(s & WINDOW_MASK, len);
      for (; k < len; k++) {
        uint8_t b = win[(s + k) & WINDOW_MASK];
        if (b == RLE_MARKER) break;
        out.Plain(b);
        win[r] = b;
        r = (r + 1) & WINDOW_MASK;
      }
    }
    for (; k < len; k++) Put(win[(s + k) & WINDOW_MASK]);
  }
};

// ---- The loop

// Decodes steps from in until the sink has the limit, the stream is gone, or
// the reader must hand over; false when it stopped for the stream's sake.
template <class Reader, class Sink>
bool DecodeSteps(Reader& in, Model& m, Window<Sink>& w, int32_t& progressAt) {
  while (w.out.More()) {
    Step s = in.ReadSymbol(m);
    m.Count(s);
    unsigned c = s.leaf - NODE_COUNT;
    if (c < 256) {
      if (in.Gone()) return false;
      w.Literal(c);
    } else {
      unsigned o = in.ReadOffset();
      if (in.Gone()) return false;
      w.Match(c, o);
    }
    w.out.EndStep();
    if (w.out.count >= progressAt) {
      CodecReportProgress(w.out.count, w.out.limit);
      progressAt = cbProgressNext;
    }
    if (!in.Next()) return true;
  }
  return false;
}

// The byte reader's end state goes back to the globals.
template <int SRC>
void KeepReaderState(const ByteReader<SRC>& br) {
  hpCodecIn = br.src.ip;
  cbCodecIn = br.cin;
  cCodecInEnded = static_cast<int16_t>(br.src.ended > 2 ? 2 : br.src.ended);
  DecBitBuf = static_cast<uint16_t>(br.buf >> 16);
  DecBitCount = static_cast<uint8_t>(br.cnt);
}

// One decode with the source and the sink fixed at compile time. Memory of
// known end goes through the word reader while it can.
template <int SRC, class Sink>
void DecodeWith(Sink sink) {
  Lookup lk;
  LookupBuild(lk, HuffChild);
  uint16_t path[NODE_COUNT];
  Model m{HuffFreq, HuffChild, HuffParent, lk, path};
  Window<Sink> w{.out = sink};
  int32_t progressAt = cbProgressNext;
  ByteReader<SRC> br{{fpCodecIn, hpCodecIn, hpCodecInEnd}};
  bool handedOver = true;
  if constexpr (SRC == SRC_BOUNDED) {
    if (hpCodecInEnd - hpCodecIn >= 8) {
      WordReader wr(hpCodecIn, hpCodecInEnd);
      handedOver = DecodeSteps(wr, m, w, progressAt);
      br = wr.Handover();
    }
  }
  if (handedOver) DecodeSteps(br, m, w, progressAt);
  w.out.Finish();
  cbCodecOut = w.out.count;
  RleState = w.rle;
  RleRunByte = w.runByte;
  KeepReaderState(br);
}

template <int SRC, template <int> class Sink>
void DecodeTo(int32_t cbLimit) {
  if (fpCodecOut) {
    DecodeWith<SRC>(Sink<SNK_STREAM>{CodecSinkBlock, fpCodecOut, cbLimit});
  } else if (hpCodecOut) {
    DecodeWith<SRC>(Sink<SNK_MEMORY>{hpCodecOut, nullptr, cbLimit});
  } else {
    DecodeWith<SRC>(Sink<SNK_NONE>{nullptr, nullptr, cbLimit});
  }
}

template <template <int> class Sink>
void DecodeFrom(int32_t cbLimit) {
  if (fpCodecIn) {
    DecodeTo<SRC_STREAM, Sink>(cbLimit);
  } else if (hpCodecInEnd) {
    DecodeTo<SRC_BOUNDED, Sink>(cbLimit);
  } else {
    DecodeTo<SRC_MEMORY, Sink>(cbLimit);
  }
}

}  // namespace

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
  if (fPassThrough) {
    DecodeFrom<PassSink>(cbLimit);
  } else {
    DecodeFrom<ExpandSink>(cbLimit);
  }

  CodecFree(LzWindow);
  HuffDestroy();
  CodecFlushSink();
  if (cCodecInEnded > 0) CodecFail(LZH_ETRUNCATED);
  return CodecError == LZH_OK ? cbCodecOut : LZH_FAILED;
}

int32_t LzhDecode(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut) {
  const uint8_t* end = CodecTakeInputEnd(hpIn);
  return DecodeRun(static_cast<uint8_t>(fPassThrough & 0xFF), cbLimit, fpIn, fpOut, hpIn, end, hpOut);
}

int32_t LzhDecodeEx(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, int32_t cbIn,
                    uint8_t* hpOut) {
  LzhSetInputLimit(cbIn);
  return LzhDecode(fPassThrough, cbLimit, fpIn, fpOut, hpIn, hpOut);
}
