// Encoder of the compressed-data format (described in decoder.cpp). The input
// is run-length coded as it is read (stream.cpp), the coded bytes enter a
// 4096-byte window with a 60-byte look-ahead, and at each step the longest
// match of the look-ahead in the window, found by the match tree, is coded
// when it is 4 bytes or longer, else the next byte as a literal. Every choice
// is fixed, so each input has exactly one encoding.
//
// The match finder and the coder share nothing but the choices made: a
// literal, or a match's length and offset. Each choice is a token, and the
// finder hands them to the coder a batch at a time. A long input runs the
// coder on a second thread, so that finding and coding overlap; a short one,
// or one where no second thread can start, codes each batch at once on the
// caller's thread. The output is the same either way.
#include <atomic>
#include <system_error>
#include <thread>

#include "codec_internal.h"

// A token: the symbol in the lower half, a match's offset in the upper.
#define TOKEN_END 0xFFFFFFFFu  // after the last choice
#define TOKEN_BATCH 1024       // tokens handed over at once
#define TOKEN_RING 4096        // tokens in flight at most

// The coder's bit writer and its sink. They keep cache lines of their own,
// apart from the globals the finder writes at every byte (cbCodecIn and the
// run-length state sit beside cbCodecOut): two threads writing one line would
// pass it back and forth at every byte. The model's arrays are reached from
// here too, for the same reason. cbCodecOut and hpCodecOut take the coder's
// figures back once it is done. A failed write is kept here as well, apart
// from CodecError, which the finder's reads set.
static struct alignas(64) {
  uint16_t* freq;
  uint16_t* child;
  uint16_t* parent;
  uint8_t* hpOut;
  FILE* fpOut;
  uint8_t* blockAt;  // the next byte for fpOut in CodecSinkBlock
  int32_t cbOut;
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
  Coder.bitBuf = 0;
  Coder.bitCount = 0;
  Coder.fWriteFailed = 0;
}

void CoderFinish(void) {
  if (Coder.fpOut && !CodecWriteBlock(Coder.fpOut, CodecSinkBlock, static_cast<size_t>(Coder.blockAt - CodecSinkBlock)))
    Coder.fWriteFailed = 1;
  hpCodecOut = Coder.hpOut;
  cbCodecOut = Coder.cbOut;
  if (Coder.fWriteFailed) CodecFail(LZH_EWRITE);
}

// The encoder's sink takes coded bytes as they are, with no output limit:
// CodecWriteRaw without its tests.
static inline void PutCoded(uint8_t b) {
  Coder.cbOut++;
  if (Coder.fpOut) {
    *Coder.blockAt++ = b;
    if (Coder.blockAt == CodecSinkBlock + SINK_BLOCK_SIZE) {
      if (!CodecWriteBlock(Coder.fpOut, CodecSinkBlock, SINK_BLOCK_SIZE)) Coder.fWriteFailed = 1;
      Coder.blockAt = CodecSinkBlock;
    }
  } else if (Coder.hpOut) {
    *Coder.hpOut++ = b;
  }
}

void WriteBits(int16_t n, uint16_t code) {
  unsigned buf = Coder.bitBuf | (code >> Coder.bitCount);
  unsigned count = Coder.bitCount + static_cast<unsigned>(n);
  if (count >= 8) {
    PutCoded(static_cast<uint8_t>(buf >> 8));
    count -= 8;
    if (count >= 8) {
      PutCoded(static_cast<uint8_t>(buf));
      count -= 8;
      buf = static_cast<uint16_t>(code << (n - static_cast<int>(count)));
    } else {
      buf <<= 8;
    }
  }
  Coder.bitBuf = static_cast<uint16_t>(buf);
  Coder.bitCount = static_cast<uint8_t>(count);
}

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
    WriteBits(static_cast<int16_t>(len), static_cast<uint16_t>(code << (16 - len)));
  } else {
    WriteBits(16, static_cast<uint16_t>(code >> (len - 16)));
    WriteBits(static_cast<int16_t>(len - 16), static_cast<uint16_t>(code << (32 - len)));
  }
}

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

void EncodeOffset(uint16_t o) {
  unsigned u = o >> 6;
  WriteBits(OffsetLength[u], static_cast<uint16_t>(OffsetCode[u] << 8));
  WriteBits(6, static_cast<uint16_t>((o & 0x3F) << 10));
}

static int16_t cEncoderThreads = 2;
int32_t cbEncoderPipeMin = 0x10000;

void LzhSetEncoderThreads(int16_t cThreads) { cEncoderThreads = cThreads < 2 ? 1 : 2; }

// The token ring. The finder has written cTokens tokens, handed cTokensReady
// of them to the coder, and the coder has coded cTokensCoded; the finder
// hands them over a batch at a time, the coder reports back after each run
// of them it takes. The counts wrap around; only their differences matter.
// Each shared count has a cache line of its own.
struct alignas(64) TokenCount {
  std::atomic<uint32_t> n;
};
alignas(64) static uint32_t TokenRing[TOKEN_RING];
static TokenCount cTokensReady;
static TokenCount cTokensCoded;
static uint32_t cTokens;
static uint8_t fPiped;

// Codes the tokens from first up to last; false once it has met TOKEN_END.
static bool CodeTokens(uint32_t first, uint32_t last) {
  for (uint32_t i = first; i != last; i++) {
    uint32_t t = TokenRing[i & (TOKEN_RING - 1)];
    if (t == TOKEN_END) return false;
    unsigned c = t & 0xFFFF;
    EncodeSymbol(static_cast<int16_t>(c));
    if (c > 255) EncodeOffset(static_cast<uint16_t>(t >> 16));
  }
  return true;
}

// The second thread: codes each batch as it arrives, until TOKEN_END. It
// waits on the counter itself; a waiting side is woken by the other's
// notify, which costs nothing while nobody waits.
static void CoderThread(void) {
  uint32_t done = 0;
  for (;;) {
    uint32_t ready = cTokensReady.n.load(std::memory_order_acquire);
    while (ready == done) {
      cTokensReady.n.wait(done, std::memory_order_acquire);
      ready = cTokensReady.n.load(std::memory_order_acquire);
    }
    bool more = CodeTokens(done, ready);
    done = ready;
    cTokensCoded.n.store(done, std::memory_order_release);
    cTokensCoded.n.notify_one();
    if (!more) return;
  }
}

// A batch is complete (or the last one, with TOKEN_END): code it, or hand it
// to the coder and make sure the ring has room for the next.
static void PassTokens(void) {
  if (!fPiped) {
    CodeTokens(cTokensCoded.n.load(std::memory_order_relaxed), cTokens);
    cTokensCoded.n.store(cTokens, std::memory_order_relaxed);
    return;
  }
  cTokensReady.n.store(cTokens, std::memory_order_release);
  cTokensReady.n.notify_one();
  uint32_t coded = cTokensCoded.n.load(std::memory_order_acquire);
  while (cTokens + TOKEN_BATCH - coded > TOKEN_RING) {
    cTokensCoded.n.wait(coded, std::memory_order_acquire);
    coded = cTokensCoded.n.load(std::memory_order_acquire);
  }
}

static inline void PutToken(uint32_t t) {
  TokenRing[cTokens & (TOKEN_RING - 1)] = t;
  cTokens++;
  if ((cTokens & (TOKEN_BATCH - 1)) == 0) PassTokens();
}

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
  cTokens = 0;
  cTokensReady.n.store(0, std::memory_order_relaxed);
  cTokensCoded.n.store(0, std::memory_order_relaxed);
  fPiped = 0;
  std::thread coder;
  if (cEncoderThreads > 1 && cbLength >= cbEncoderPipeMin && std::thread::hardware_concurrency() > 1) {
    try {
      coder = std::thread(CoderThread);
      fPiped = 1;
    } catch (const std::system_error&) {
      // No second thread: the batches are coded here.
    }
  }
  unsigned s = 0;
  unsigned r = WINDOW_START;
  for (int i = 0; i < WINDOW_START; i++) LzWindow[i] = ' ';
  int len = 0;
  while (len < LOOKAHEAD && cbCodecIn < cbInLimit) {
    LzWindow[r + static_cast<unsigned>(len)] = static_cast<uint8_t>(ReadSource());
    len++;
  }
  for (int i = 1; i <= LOOKAHEAD; i++) MatchTreeInsert(static_cast<int16_t>(r - static_cast<unsigned>(i)));
  MatchTreeInsert(static_cast<int16_t>(r));

  do {
    if (MatchLen > len) MatchLen = static_cast<uint16_t>(len);
    if (MatchLen < MIN_MATCH) {
      MatchLen = 1;
      PutToken(LzWindow[r]);
    } else {
      PutToken((MatchLen + MATCH_BASE) | static_cast<uint32_t>(MatchPos) << 16);
    }
    int last = MatchLen;
    int i = 0;
    while (i < last && cbCodecIn < cbInLimit) {
      uint8_t c = static_cast<uint8_t>(ReadSource());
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
  PutToken(TOKEN_END);
  if ((cTokens & (TOKEN_BATCH - 1)) != 0) PassTokens();  // the last batch, unless PutToken passed it
  if (fPiped) coder.join();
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
