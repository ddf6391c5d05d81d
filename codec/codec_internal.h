// Module-level state and fixed values shared by the codec's files. One coding
// run owns all of it; each entry point sets it afresh.
#ifndef CODEC_CODEC_INTERNAL_H
#define CODEC_CODEC_INTERNAL_H

#include <cstdint>
#include <cstdio>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "codec.h"

#define WINDOW_SIZE 4096
#define WINDOW_MASK 0xFFF
#define WINDOW_START 4036
#define WINDOW_ALLOC 4155  // the window plus 59 bytes mirrored for flat key reads
#define WINDOW_SLACK 8     // read-only padding so key comparisons may load whole words
#define LOOKAHEAD 60
#define MIN_MATCH 4
#define MATCH_BASE 252
#define SYMBOL_COUNT 313
#define NODE_COUNT 625
#define ROOT_NODE 624
#define FREQ_LIMIT 0x8000
#define NO_NODE 4096
#define TREE_ROOTS 4097  // the parent of the top node of first byte c is TREE_ROOTS + c
#define REPLACE_LENGTH 24
#define RLE_MARKER 0xE7
#define RLE_MAX_COUNT 200
#define IN_BLOCK_SIZE 1024
#define MAX_CODE_BITS 21  // deepest leaf while the root count is at most FREQ_LIMIT

// Adaptive Huffman model.
extern uint16_t* HuffFreq;    // 626: node frequencies, sentinel 0xFFFF at 625
extern uint16_t* HuffChild;   // 625: first child, or NODE_COUNT + symbol for a leaf
extern uint16_t* HuffParent;  // 938: parent of each node, then the leaf of each symbol
extern uint8_t* InBlock;      // read-ahead block of the run-length encoder

int16_t HuffCreate(void);
void HuffDestroy(void);
void HuffUpdate(int16_t symbol);
void HuffRebuild(void);

// The swap partner of an update: the last node from l on whose count is still
// below k (freq[l] < k; the sentinel stops the search). Counts are sorted, so
// a run of equal counts is crossed by galloping ahead and halving back, which
// finds the node a plain scan would. Indexes are size_t so that they address
// the arrays without being widened at every step.
static inline size_t HuffLastBelow(const uint16_t* freq, size_t l, unsigned k) {
  // Most runs are short: the next sixteen counts are tested first, at once
  // (eight one by one where the vector unit is missing or the array ends).
#ifdef __SSE2__
  if (l + 16 <= NODE_COUNT) {
    // The vector compare is signed; flipping the top bit of both sides
    // gives it the unsigned order of the counts.
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i kb = _mm_xor_si128(_mm_set1_epi16(static_cast<short>(k)), bias);
    __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + l + 1)), bias);
    __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + l + 9)), bias);
    unsigned below = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi16(a, kb))) |
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi16(b, kb))) << 16;
    unsigned notBelow = ~below;
    if (notBelow != 0) return l + (static_cast<unsigned>(__builtin_ctz(notBelow)) >> 1);
    l += 16;
  } else
#endif
  {
    for (int n = 0; n < 8; n++) {
      if (freq[l + 1] >= k) return l;
      l++;
    }
  }
  size_t step = 1;
  size_t hi;
  for (;;) {
    hi = l + step;
    if (hi > NODE_COUNT) hi = NODE_COUNT;
    if (freq[hi] >= k) break;
    l = hi;
    step <<= 1;
  }
  while (hi - l > 1) {
    size_t mid = (l + hi) / 2;
    if (freq[mid] < k) {
      l = mid;
    } else {
      hi = mid;
    }
  }
  return l;
}

// The trade of an update (huffman.cpp): node, whose count k has outgrown its
// right neighbour, swaps places with the last node still below k. Returns
// where the count now is. Kept out of line: it runs about once a symbol, and
// the climb below stays a handful of instructions a level. These take the
// model's arrays from their caller, who holds them where no other thread
// writes: the encoder's coder runs beside the match finder, whose globals
// may share a cache line with HuffFreq and its neighbours.
size_t HuffTrade(uint16_t* freq, uint16_t* child, uint16_t* parent, size_t node, unsigned k);

// The trade's exchange itself, with the partner l already found. A leaf has
// one parent entry and an internal node two; the leaf's second write goes to
// its own entry again, which keeps the exchange free of branches.
static inline void HuffSwap(uint16_t* freq, uint16_t* child, uint16_t* parent, size_t node, size_t l, unsigned k) {
  freq[node] = freq[l];
  freq[l] = static_cast<uint16_t>(k);
  size_t i = child[node];
  size_t j = child[l];
  size_t i2 = i < NODE_COUNT ? i + 1 : i;
  size_t j2 = j < NODE_COUNT ? j + 1 : j;
  parent[i] = static_cast<uint16_t>(l);
  parent[i2] = static_cast<uint16_t>(l);
  child[l] = static_cast<uint16_t>(i);
  parent[j] = static_cast<uint16_t>(node);
  parent[j2] = static_cast<uint16_t>(node);
  child[node] = static_cast<uint16_t>(j);
}

// The climb of an update, from the leaf `node` to the root.
static inline void HuffCount(uint16_t* freq, uint16_t* child, uint16_t* parent, size_t node) {
  do {
    unsigned k = freq[node] + 1u;
    freq[node] = static_cast<uint16_t>(k);
    if (k > freq[node + 1]) node = HuffTrade(freq, child, parent, node, k);
    node = parent[node];
  } while (node != 0);
}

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
// Where the run-length coded form stands (stream.cpp has the format), the
// same for the encoder reading it and the decoder expanding it: what the
// next coded byte is.
enum : uint8_t {
  RLE_ITEM = 0,      // the first byte of an item
  RLE_COUNT = 1,     // a run's count, its byte known (RleRunByte)
  RLE_RUN_BYTE = 2,  // the byte after a marker: a run's byte, or a second marker
};
extern uint8_t RleState;
extern uint8_t RleRunLength;
extern uint8_t RleRunByte;
extern uint8_t fRleEscape;
extern int16_t iInBlock;
extern int16_t cbInBlock;

// The expansion of one coded byte b, at run-length state `state` (a run's
// byte held in runByte), into out, which takes each item whole:
// out.Byte(b) for a plain byte, out.Marker() for an escaped marker, and
// out.Run(b, n) for n copies of b.
template <class Sink>
static inline void RleExpandByte(uint8_t& state, uint8_t& runByte, Sink& out, uint8_t b) {
  if (state == RLE_ITEM) {
    if (b != RLE_MARKER) {
      out.Byte(b);
    } else {
      state = RLE_RUN_BYTE;
    }
  } else if (state == RLE_RUN_BYTE) {
    if (b == RLE_MARKER) {
      out.Marker();
      state = RLE_ITEM;
    } else {
      runByte = b;
      state = RLE_COUNT;
    }
  } else {
    out.Run(runByte, b);
    state = RLE_ITEM;
  }
}

// Soundness state: how the run ended, and the pass-through item being held
// until it is complete.
extern int16_t CodecError;     // LZH_OK or the first LZH_E* of the run
extern int16_t cCodecInEnded;  // reads past the end of the source
extern int32_t cbMemOutRoom;   // bytes a memory sink still holds in pass-through
extern uint8_t fSinkFull;      // pass-through: an item did not fit the memory sink

// Progress: a run calls CodecReportProgress once its count reaches
// cbProgressNext (INT32_MAX when no hook is set).
extern LZHPROGRESSPROC lpfnCodecProgress;
extern int32_t cbProgressNext;
void CodecReportProgress(int32_t cbDone, int32_t cbTotal);

// A sink stream takes whole blocks: the coders gather its bytes here and
// write them out once SINK_BLOCK_SIZE are held. The slack lets a decoder
// step of at most 60 coded bytes, each expanding to at most 255, finish
// before the block is written.
#define SINK_BLOCK_SIZE 0x10000
#define SINK_BLOCK_SLACK 0x4000
extern uint8_t CodecSinkBlock[SINK_BLOCK_SIZE + SINK_BLOCK_SLACK];
// Writes n bytes from p to fp; false when the stream took fewer.
static inline bool CodecWriteBlock(FILE* fp, const uint8_t* p, size_t n) {
  return n == 0 || std::fwrite(p, 1, n, fp) == n;
}

int16_t CodecReadByte(void);
void CodecWriteRaw(uint8_t b);
void CodecWriteByte(uint8_t b);
void CodecResetState(void);
void CodecFail(int16_t err);
// The end of the memory source at hpIn that LzhSetInputLimit gave for this
// run (null when none was given); takes the setting.
const uint8_t* CodecTakeInputEnd(const uint8_t* hpIn);
// Flushes the sink stream and records a write error; returns nonzero on error.
int16_t CodecFlushSink(void);
void* CodecAlloc(size_t count, size_t size);
void CodecFree(void* p);

// LZ window and fixed offset code.
extern uint8_t* LzWindow;
extern const uint8_t OffsetLength[64];
extern const uint8_t OffsetCode[64];
extern const uint8_t OffsetOfPrefix[256];
extern const uint8_t LengthOfPrefix[256];

// Decoder bit reader.
extern uint16_t DecBitBuf;
extern uint8_t DecBitCount;

// Encoder match tree and bit writer. A MatchTree is one set of 256 trees
// (matchtree.cpp); the encoder's own, Tree, reads its keys from LzWindow.
struct MatchTree {
  uint16_t* link;    // 2 x 4097: the left and the right link of each node (4095 - position)
  uint16_t* root;    // 256: the top node of each first byte
  uint16_t* parent;  // 4097: the parent of each node
  uint8_t* keys;     // the key word of each node
};
extern MatchTree Tree;
extern uint16_t MatchLen;
extern uint16_t MatchPos;

// Inputs of this many bytes or more have their matches found on threads of
// their own, when LzhSetEncoderThreads allows it (64 KiB; tests lower it).
extern int32_t cbEncoderPipeMin;

// The coder's bit writer: CoderStart takes the model and the sink (hpCodecOut or
// fpCodecOut) and cbCodecOut, with no bits pending; CoderFinish hands the
// sink's pointer and count back and reports a failed write.
void CoderStart(void);
void CoderFinish(void);
void WriteBits(int16_t n, uint16_t code);
void EncodeSymbol(int16_t c);
void EncodeOffset(uint16_t o);
int16_t MatchTreeCreate(void);
void MatchTreeDestroy(void);
void MatchTreeInsert(int16_t r);
// MatchTreeInsert without the search for a match: the same tree, MatchLen and
// MatchPos untouched.
void MatchTreePlace(int16_t r);
void MatchTreeRemove(int16_t p);
// The same on trees of one's own, all positions out of every tree at first
// (MatchTreeAlloc: 0, or 1 with nothing held). MatchTreeFind inserts window
// position r whose key is at key, older keys lying before it in one flat
// run of the coded input, and returns the best match's score (0 for none).
int16_t MatchTreeAlloc(MatchTree& t);
void MatchTreeFree(MatchTree& t);
unsigned MatchTreeFind(const MatchTree& t, unsigned r, const uint8_t* key);
void MatchTreeTake(const MatchTree& t, unsigned p);

// The encoder's source read through the run-length layer (CodecReadByte),
// with its common case inline.
// CodecReadByte's common case taken here: no item pending, and a byte of
// the block that is neither a marker nor the start of a run.
static inline int16_t ReadSource(void) {
  int i = iInBlock;
  if (RleState == RLE_ITEM && !fRleEscape && i + 1 < cbInBlock) {
    uint8_t c = InBlock[i];
    if (c != RLE_MARKER && InBlock[i + 1] != c) {
      iInBlock = static_cast<int16_t>(i + 1);
      RleRunLength = 0;
      cbCodecIn++;
      return c;
    }
  }
  return CodecReadByte();
}

// Finds and codes the whole input with cFinders threads finding matches
// (matchsplit.cpp); 0 when none could start, with nothing read. It codes an
// input too short for them with FindAndCodeHeld, the caller's one finder over
// the n coded bytes at p.
int16_t FindSplit(unsigned cFinders);
// Test support: called by each finder thread every 256 positions, when set.
extern void (*pfnFinderPace)(unsigned id, uint32_t j);
void FindAndCodeHeld(const uint8_t* p, uint32_t n);
// A match's score: its length above (4095 - offset), so that of two scores
// the longer match is higher, and of two equally long ones the nearer.
static inline uint16_t MatchScoreLength(unsigned score) { return static_cast<uint16_t>(score >> 12); }
static inline uint16_t MatchScoreOffset(unsigned score) { return static_cast<uint16_t>(WINDOW_MASK - (score & WINDOW_MASK)); }

#endif
