// The encoder's match finder: 256 binary search trees over window positions,
// one per first byte, ordered by the 60-byte key at each position (lower keys
// left, higher or equal right). Inserting a position searches its tree for the
// longest match on the way down; a position that agrees with an older one on
// REPLACE_LENGTH bytes or more takes that node's place, subtree and all, so
// each tree holds only recent positions of long repeats.
#include <cstring>

#include "codec_internal.h"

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

// The first byte at which two differing words loaded from keys differ, and
// the sign of their order as keys (first byte most significant).
static inline unsigned FirstDifferingByte(uint64_t x, uint64_t y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<unsigned>(__builtin_ctzll(x ^ y)) >> 3;
#else
  return static_cast<unsigned>(__builtin_clzll(x ^ y)) >> 3;
#endif
}

static inline int WordOrder(uint64_t x, uint64_t y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  x = __builtin_bswap64(x);
  y = __builtin_bswap64(y);
#endif
  return x > y ? 1 : -1;
}

// The first byte at which the keys at a and b differ, from byte i on, or 60
// when they agree to the end. Compares eight bytes at a time; the window's
// slack lets the last word reach past byte 59.
static inline unsigned FirstDifference(const uint8_t* a, const uint8_t* b, unsigned i) {
  for (; i < LOOKAHEAD; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      i += FirstDifferingByte(x, y);
      return i < LOOKAHEAD ? i : LOOKAHEAD;
    }
  }
  return LOOKAHEAD;
}

// The insertion itself; kFindMatch keeps the best match on the way. Without
// it the descent and the tree come out the same (the replacement happens at
// the first node that agrees on REPLACE_LENGTH bytes either way), which serves
// the positions inside a coded match, whose matches nobody reads.
template <bool kFindMatch>
static inline void Insert(unsigned r) {
  uint16_t* const left = TreeLeft;
  uint16_t* const right = TreeRight;
  uint16_t* const parent = TreeParent;
  const uint8_t* const win = LzWindow;
  const uint8_t* key = &win[r];
  int cmp = 1;
  unsigned p = TREE_ROOTS + key[0];
  left[r] = right[r] = NO_NODE;
  unsigned matchLen = 0;
  unsigned matchPos = MatchPos;
  for (;;) {
    if (cmp >= 0) {
      if (right[p] == NO_NODE) {
        right[p] = static_cast<uint16_t>(r);
        parent[r] = static_cast<uint16_t>(p);
        if (kFindMatch) {
          MatchLen = static_cast<uint16_t>(matchLen);
          MatchPos = static_cast<uint16_t>(matchPos);
        }
        return;
      }
      p = right[p];
    } else {
      if (left[p] == NO_NODE) {
        left[p] = static_cast<uint16_t>(r);
        parent[r] = static_cast<uint16_t>(p);
        if (kFindMatch) {
          MatchLen = static_cast<uint16_t>(matchLen);
          MatchPos = static_cast<uint16_t>(matchPos);
        }
        return;
      }
      p = left[p];
    }
    // One word settles most comparisons: the keys usually part within their
    // first few bytes, and a word compare has no loop exit to mispredict.
    const uint8_t* node = &win[p];
    uint64_t x, y;
    std::memcpy(&x, key + 1, 8);
    std::memcpy(&y, node + 1, 8);
    unsigned i;
    if (x != y) {
      i = 1 + FirstDifferingByte(x, y);
      cmp = WordOrder(x, y);
    } else {
      i = FirstDifference(key, node, 9);
      cmp = i < LOOKAHEAD ? key[i] - node[i] : 0;
    }
    if (kFindMatch) {
      if (i >= MIN_MATCH) {
        unsigned pos = ((r - p) & WINDOW_MASK) - 1;
        if (i > matchLen) {
          matchPos = pos;
          matchLen = i;
          if (i >= REPLACE_LENGTH) break;
        } else if (i == matchLen && pos < matchPos) {
          matchPos = pos;
        }
      }
    } else if (i >= REPLACE_LENGTH) {
      break;
    }
  }
  if (kFindMatch) {
    MatchLen = static_cast<uint16_t>(matchLen);
    MatchPos = static_cast<uint16_t>(matchPos);
  }
  parent[r] = parent[p];
  left[r] = left[p];
  right[r] = right[p];
  parent[left[p]] = static_cast<uint16_t>(r);
  parent[right[p]] = static_cast<uint16_t>(r);
  if (right[parent[p]] == p) {
    right[parent[p]] = static_cast<uint16_t>(r);
  } else {
    left[parent[p]] = static_cast<uint16_t>(r);
  }
  parent[p] = NO_NODE;
}

void MatchTreeInsert(int16_t r) { Insert<true>(static_cast<unsigned>(r)); }

void MatchTreePlace(int16_t r) { Insert<false>(static_cast<unsigned>(r)); }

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
