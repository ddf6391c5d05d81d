// Encoder of the compressed-data format (described in decoder.cpp). The input
// is run-length coded as it is read (stream.cpp), the coded bytes enter a
// 4096-byte window with a 60-byte look-ahead, and at each step the longest
// match of the look-ahead in the window, found by the match tree, is coded
// when it is 4 bytes or longer, else the next byte as a literal. Every choice
// is fixed, so each input has exactly one encoding.
//
// Finding matches takes most of the time. A long input has its matches found
// by threads of their own (matchsplit.cpp), each keeping the trees of some
// first bytes, while the caller's thread codes the steps; a short one, or one
// where no thread can start, is found and coded on the caller's thread alone.
// The output is the same either way.
#include <cstring>
#include <thread>

#include "codec_internal.h"

// The coder's bit writer and its sink, each in one place, in cache lines of
// their own: a long input is read by another thread meanwhile, which writes
// the source's globals (matchsplit.cpp). cbCodecOut and hpCodecOut take the
// coder's figures back once it is done. A failed write is kept here as well,
// apart from CodecError, which the source's reads set.
// The bits wait in a 64-bit buffer, left-aligned, and go to the sink four
// bytes at a time; CoderFinish writes the whole bytes still held and leaves
// the last few bits (fewer than eight) in bitBuf and bitCount.
static struct alignas(64) {
  uint16_t* freq;
  uint16_t* child;
  uint16_t* parent;
  uint8_t* hpOut;
  FILE* fpOut;
  uint8_t* blockAt;  // the next byte for fpOut in CodecSinkBlock
  int32_t cbOut;
  uint64_t bits;
  unsigned cBits;
  uint16_t bitBuf;
  uint8_t bitCount;
  uint8_t fWriteFailed;
} Coder;

void CoderStart(void) {
  Coder.freq = HuffFreq;
  Coder.child = HuffChild;
  Coder.parent = HuffParent;
  Coder.hpOut = hpCodecOut;
  Coder.fpOut = fpCodecOut;
  Coder.blockAt = CodecSinkBlock;
  Coder.cbOut = cbCodecOut;
  Coder.bits = 0;
  Coder.cBits = 0;
  Coder.bitBuf = 0;
  Coder.bitCount = 0;
  Coder.fWriteFailed = 0;
}

// The encoder's sink takes coded bytes as they are, with no output limit:
// CodecWriteRaw without its tests. A block for a stream is written out once
// it is full; its slack takes the bytes of a word that run past its end.
static inline void PutCoded(const uint8_t* b, unsigned n) {
  Coder.cbOut += static_cast<int32_t>(n);
  if (Coder.fpOut) {
    std::memcpy(Coder.blockAt, b, n);
    Coder.blockAt += n;
    if (Coder.blockAt >= CodecSinkBlock + SINK_BLOCK_SIZE) {
      size_t cb = static_cast<size_t>(Coder.blockAt - CodecSinkBlock);
      if (!CodecWriteBlock(Coder.fpOut, CodecSinkBlock, cb)) Coder.fWriteFailed = 1;
      Coder.blockAt = CodecSinkBlock;
    }
  } else if (Coder.hpOut) {
    std::memcpy(Coder.hpOut, b, n);
    Coder.hpOut += n;
  }
}

void CoderFinish(void) {
  for (; Coder.cBits >= 8; Coder.cBits -= 8) {
    uint8_t b = static_cast<uint8_t>(Coder.bits >> 56);
    PutCoded(&b, 1);
    Coder.bits <<= 8;
  }
  Coder.bitBuf = static_cast<uint16_t>(Coder.bits >> 48);
  Coder.bitCount = static_cast<uint8_t>(Coder.cBits);
  if (Coder.fpOut && !CodecWriteBlock(Coder.fpOut, CodecSinkBlock, static_cast<size_t>(Coder.blockAt - CodecSinkBlock)))
    Coder.fWriteFailed = 1;
  Coder.blockAt = CodecSinkBlock;
  hpCodecOut = Coder.hpOut;
  cbCodecOut = Coder.cbOut;
  if (Coder.fWriteFailed) CodecFail(LZH_EWRITE);
}

// The n leading bits of code (the rest of it 0) follow those held.
static inline void PutBits(unsigned n, unsigned code) {
  Coder.bits |= static_cast<uint64_t>(code) << (48 - Coder.cBits);
  Coder.cBits += n;
  if (Coder.cBits >= 32) {
    uint8_t word[4] = {static_cast<uint8_t>(Coder.bits >> 56), static_cast<uint8_t>(Coder.bits >> 48),
                       static_cast<uint8_t>(Coder.bits >> 40), static_cast<uint8_t>(Coder.bits >> 32)};
    PutCoded(word, 4);
    Coder.bits <<= 32;
    Coder.cBits -= 32;
  }
}

void WriteBits(int16_t n, uint16_t code) { PutBits(static_cast<unsigned>(n), code); }

// The code's walk from the leaf up and the model's update climb the same
// nodes until the update's first trade, so one walk does both: each node
// gives its label and is counted. A trade moves the counted node elsewhere,
// but leaves the links above its old place alone (the partner is never an
// ancestor), so the code's walk goes on from there while the count climbs
// from the node's new place.
void EncodeSymbol(int16_t c) {
  uint16_t* const freq = Coder.freq;
  uint16_t* const child = Coder.child;
  uint16_t* const parent = Coder.parent;
  uint32_t code = 0;
  unsigned len = 0;
  size_t k = parent[NODE_COUNT + c];
  auto label = [&]() {
    code |= static_cast<uint32_t>(k & 1u) << len;
    len++;
    k = parent[k];
  };
  if (freq[ROOT_NODE] == FREQ_LIMIT) {
    while (k != ROOT_NODE) label();
    HuffUpdate(c);
  } else {
    for (;;) {
      unsigned f = freq[k] + 1u;
      freq[k] = static_cast<uint16_t>(f);
      if (f > freq[k + 1]) {
        // The rest of the code's walk and the count's climb from the new
        // place run side by side: both only read links until the climb
        // needs a trade, which waits for the code to be complete.
        size_t climb = parent[HuffTrade(freq, child, parent, k, f)];
        unsigned g = 0;
        label();
        while (climb != 0) {
          if (k != ROOT_NODE) label();
          g = freq[climb] + 1u;
          freq[climb] = static_cast<uint16_t>(g);
          if (g > freq[climb + 1]) break;
          climb = parent[climb];
        }
        while (k != ROOT_NODE) label();
        if (climb != 0) {
          climb = parent[HuffTrade(freq, child, parent, climb, g)];
          if (climb != 0) HuffCount(freq, child, parent, climb);
        }
        break;
      }
      label();
      if (k == ROOT_NODE) {
        freq[ROOT_NODE]++;
        break;
      }
    }
  }
  // The labels from the leaf up are the code's bits from the last up; the
  // root's label ends up most significant.
  if (len <= 16) {
    PutBits(len, static_cast<uint16_t>(code << (16 - len)));
  } else {
    PutBits(16, static_cast<uint16_t>(code >> (len - 16)));
    PutBits(len - 16, static_cast<uint16_t>(code << (32 - len)));
  }
}

void EncodeOffset(uint16_t o) {
  unsigned u = o >> 6;
  PutBits(OffsetLength[u], static_cast<uint16_t>(OffsetCode[u] << 8));
  PutBits(6, static_cast<uint16_t>((o & 0x3F) << 10));
}

static int16_t cEncoderThreads = 0;
int32_t cbEncoderPipeMin = 0x10000;

void LzhSetEncoderThreads(int16_t cThreads) { cEncoderThreads = cThreads < 0 ? 0 : cThreads; }

// Inputs up to this size may be held whole in their coded form for the finder
// threads; longer ones are coded on the caller's thread alone.
#define SPLIT_MAX_INPUT (1 << 28)

// How many finder threads a run of cbLength bytes gets (0: none).
static unsigned FindersFor(int32_t cbLength) {
  if (cEncoderThreads == 1 || cbLength < cbEncoderPipeMin || cbLength > SPLIT_MAX_INPUT) return 0;
  if (cEncoderThreads > 1) return static_cast<unsigned>(cEncoderThreads - 1);
  unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 1 ? cpus - 1 : 0;
}

// The coded bytes the one finder reads: from the source through the
// run-length layer, or held in memory already.
struct SourceBytes {
  bool More() const { return cbCodecIn < cbInLimit; }
  uint8_t Next() { return static_cast<uint8_t>(ReadSource()); }
};

struct HeldBytes {
  const uint8_t* p;
  const uint8_t* end;
  bool More() const { return p < end; }
  uint8_t Next() { return *p++; }
};

// The one finder: the window and its trees, each step's choice coded as it
// is made.
template <class Bytes>
static void FindAndCode(Bytes in) {
  unsigned s = 0;
  unsigned r = WINDOW_START;
  for (int i = 0; i < WINDOW_START; i++) LzWindow[i] = ' ';
  int len = 0;
  while (len < LOOKAHEAD && in.More()) {
    LzWindow[r + static_cast<unsigned>(len)] = in.Next();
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
    while (i < last && in.More()) {
      uint8_t c = in.Next();
      MatchTreeRemove(static_cast<int16_t>(s));
      LzWindow[s] = c;
      if (s < LOOKAHEAD - 1) LzWindow[s + WINDOW_SIZE] = c;
      s = (s + 1) & WINDOW_MASK;
      r = (r + 1) & WINDOW_MASK;
      // Only the step's last insertion leaves a match that is read.
      if (i == last - 1) {
        MatchTreeInsert(static_cast<int16_t>(r));
      } else {
        MatchTreePlace(static_cast<int16_t>(r));
      }
      i++;
    }
    while (i < last) {
      i++;
      MatchTreeRemove(static_cast<int16_t>(s));
      s = (s + 1) & WINDOW_MASK;
      r = (r + 1) & WINDOW_MASK;
      len--;
      if (len != 0) {
        if (i == last) {
          MatchTreeInsert(static_cast<int16_t>(r));
        } else {
          MatchTreePlace(static_cast<int16_t>(r));
        }
      }
    }
    if (cbCodecIn >= cbProgressNext) CodecReportProgress(cbCodecIn, cbInLimit);
  } while (len > 0);
}

void FindAndCodeHeld(const uint8_t* p, uint32_t n) { FindAndCode(HeldBytes{p, p + n}); }

int32_t LzhEncode(int32_t cbLength, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut) {
  static const uint8_t kNoInput[1] = {0};
  const uint8_t* hpInEnd = CodecTakeInputEnd(hpIn);
  CodecResetState();
  hpCodecInEnd = hpInEnd;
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

  CoderStart();
  unsigned cFinders = FindersFor(cbLength);
  if (cFinders == 0 || FindSplit(cFinders) == 0) FindAndCode(SourceBytes{});
  CoderFinish();

  if (Coder.bitCount != 0) CodecWriteByte(static_cast<uint8_t>(Coder.bitBuf >> 8));
  HuffDestroy();
  MatchTreeDestroy();
  cbCodecOut++;
  if (fpCodecOut) {
    if (putc_unlocked(0xFF, fpCodecOut) == EOF) CodecFail(LZH_EWRITE);
  }
  if (hpCodecOut) *hpCodecOut++ = 0xFF;
  CodecFlushSink();
  return CodecError == LZH_OK ? cbCodecOut : LZH_FAILED;
}
