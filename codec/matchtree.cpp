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

// The first byte at which the keys at a and b differ, from byte i on, or 60
// when they agree to the end. Compares eight bytes at a time; the window's
// slack lets the last word reach past byte 59.
static inline unsigned FirstDifference(const uint8_t* a, const uint8_t* b, unsigned i) {
  for (; i < LOOKAHEAD; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      i += static_cast<unsigned>(__builtin_ctzll(x ^ y)) >> 3;
      return i < LOOKAHEAD ? i : LOOKAHEAD;
    }
  }
  return LOOKAHEAD;
}

// The descent compares each node from the shorter of the prefixes that the
// key shares with the nearest node below it and the nearest node above it met
// so far: every node between those two shares that prefix with the key, since
// the tree is ordered on its first REPLACE_LENGTH bytes (a replacement only
// ever puts a node in the place of one that agrees with it on that many), and
// a descent stops at the first node that agrees on REPLACE_LENGTH bytes. So
// each comparison gives the difference the full one would.
void MatchTreeInsert(int16_t rPos) {
  uint16_t* const left = TreeLeft;
  uint16_t* const right = TreeRight;
  uint16_t* const parent = TreeParent;
  const uint8_t* const win = LzWindow;
  unsigned r = static_cast<unsigned>(rPos);
  const uint8_t* key = &win[r];
  int cmp = 1;
  unsigned p = TREE_ROOTS + key[0];
  left[r] = right[r] = NO_NODE;
  unsigned matchLen = 0;
  unsigned matchPos = MatchPos;
  unsigned sharedBelow = 1;
  unsigned sharedAbove = 1;
  for (;;) {
    if (cmp >= 0) {
      if (right[p] == NO_NODE) {
        right[p] = static_cast<uint16_t>(r);
        parent[r] = static_cast<uint16_t>(p);
        MatchLen = static_cast<uint16_t>(matchLen);
        MatchPos = static_cast<uint16_t>(matchPos);
        return;
      }
      p = right[p];
    } else {
      if (left[p] == NO_NODE) {
        left[p] = static_cast<uint16_t>(r);
        parent[r] = static_cast<uint16_t>(p);
        MatchLen = static_cast<uint16_t>(matchLen);
        MatchPos = static_cast<uint16_t>(matchPos);
        return;
      }
      p = left[p];
    }
    const uint8_t* node = &win[p];
    unsigned i = sharedBelow < sharedAbove ? sharedBelow : sharedAbove;
    if (key[i] == node[i]) i = FirstDifference(key, node, i + 1);
    cmp = i < LOOKAHEAD ? key[i] - node[i] : 0;
    if (cmp >= 0) {
      sharedBelow = i;
    } else {
      sharedAbove = i;
    }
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
  }
  MatchLen = static_cast<uint16_t>(matchLen);
  MatchPos = static_cast<uint16_t>(matchPos);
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
