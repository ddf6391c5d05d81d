// Encoder of the compressed-data format (described in decoder.cpp). The input
// is run-length coded as it is read (stream.cpp), the coded bytes enter a
// 4096-byte window with a 60-byte look-ahead, and at each step the longest
// match of the look-ahead in the window, found by the match tree, is coded
// when it is 4 bytes or longer, else the next byte as a literal. Every choice
// is fixed, so each input has exactly one encoding.
#include "codec_internal.h"

uint16_t EncBitBuf;
uint8_t EncBitCount;

// The encoder's sink takes coded bytes as they are, with no output limit:
// CodecWriteRaw without its tests.
static inline void PutCoded(uint8_t b) {
  cbCodecOut++;
  if (fpCodecOut) {
    if (putc_unlocked(b, fpCodecOut) == EOF) CodecFail(LZH_EWRITE);
  } else if (hpCodecOut) {
    *hpCodecOut++ = b;
  }
}

void WriteBits(int16_t n, uint16_t code) {
  EncBitBuf = static_cast<uint16_t>(EncBitBuf | (code >> EncBitCount));
  EncBitCount = static_cast<uint8_t>(EncBitCount + n);
  if (EncBitCount >= 8) {
    PutCoded(static_cast<uint8_t>(EncBitBuf >> 8));
    EncBitCount = static_cast<uint8_t>(EncBitCount - 8);
    if (EncBitCount >= 8) {
      PutCoded(static_cast<uint8_t>(EncBitBuf));
      EncBitCount = static_cast<uint8_t>(EncBitCount - 8);
      EncBitBuf = static_cast<uint16_t>(code << (n - EncBitCount));
    } else {
      EncBitBuf = static_cast<uint16_t>(EncBitBuf << 8);
    }
  }
}

// The code's walk from the leaf up and the model's update climb the same
// nodes until the update's first trade, so one walk does both: each node
// gives its label and is counted. A trade moves the counted node elsewhere,
// but leaves the links above its old place alone (the partner is never an
// ancestor), so the code's walk goes on from there while the count climbs
// from the node's new place.
void EncodeSymbol(int16_t c) {
  uint16_t* const freq = HuffFreq;
  const uint16_t* const parent = HuffParent;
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
        size_t climb = parent[HuffTrade(k, f)];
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
          climb = parent[HuffTrade(climb, g)];
          if (climb != 0) HuffCount(freq, parent, climb);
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
  if (RleState == 0 && !fRleEscape && i + 1 < cbInBlock) {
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

  EncBitCount = 0;
  EncBitBuf = 0;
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
      EncodeSymbol(LzWindow[r]);
    } else {
      EncodeSymbol(static_cast<int16_t>(MatchLen + MATCH_BASE));
      EncodeOffset(MatchPos);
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

  if (EncBitCount != 0) CodecWriteByte(static_cast<uint8_t>(EncBitBuf >> 8));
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
