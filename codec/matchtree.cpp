// The encoder's match finder: 256 binary search trees over window positions,
// one per first byte, ordered by the 60-byte key at each position (lower keys
// left, higher or equal right). Inserting a position searches its tree for the
// longest match on the way down; a position that agrees with an older one on
// REPLACE_LENGTH bytes or more takes that node's place, subtree and all, so
// each tree holds only recent positions of long repeats.
//
// The arrays of a MatchTree know a position p by its node number n = 4095 - p.
// A node's two links sit side by side in link (left at 2n, right at 2n + 1), so
// that one load fetches both. The roots are apart in root; a top node's parent
// is TREE_ROOTS + its first byte. keys holds window bytes backwards (byte m is
// window byte 4103 - m), so that the eight bytes from keys + n, loaded as a
// little-endian number, are the key bytes
// 1 to 8 of node n, most significant first: the order of keys. An insertion
// stores its key's word there; the window bytes under the key of a position
// in a tree stay as they are until it leaves, so the words of the neighbours
// it overlaps are written with the bytes they already hold.
//
// The same trees serve the finder threads (matchsplit.cpp), which read keys
// from the whole coded input instead of the window: there the key of the
// position being inserted is at `key`, and another position's key as far from
// it as the positions are apart (NodeKey).
#include <cstring>

#include "codec_internal.h"

// Steps down a tree taken with the branch-free pick before the rest of the
// way is taken with jumps (see Visit).
#define CHAIN_STEPS 32
#define KEY_BYTES (WINDOW_SIZE + 8)  // keys: a word from each node number 0 to 4096

static inline size_t NodeOf(size_t p) { return WINDOW_MASK - p; }

MatchTree Tree;
uint16_t MatchLen;
uint16_t MatchPos;

// The links and the parents of NO_NODE absorb the writes that pass through
// it; everything else starts out of every tree.
static void MatchTreeClear(MatchTree& t) {
  for (int i = 0; i < 256; i++) t.root[i] = NO_NODE;
  t.link[2 * NO_NODE + 1] = NO_NODE;
  for (int i = 0; i < WINDOW_SIZE; i++) t.parent[i] = NO_NODE;
}

int16_t MatchTreeAlloc(MatchTree& t) {
  t.link = static_cast<uint16_t*>(CodecAlloc(2 * (WINDOW_SIZE + 1), sizeof(uint16_t)));
  t.root = static_cast<uint16_t*>(CodecAlloc(256, sizeof(uint16_t)));
  t.parent = static_cast<uint16_t*>(CodecAlloc(WINDOW_SIZE + 1, sizeof(uint16_t)));
  t.keys = static_cast<uint8_t*>(CodecAlloc(KEY_BYTES, 1));
  if (!t.link || !t.root || !t.parent || !t.keys) {
    MatchTreeFree(t);
    return 1;
  }
  MatchTreeClear(t);
  return 0;
}

void MatchTreeFree(MatchTree& t) {
  if (t.link) CodecFree(t.link);
  if (t.root) CodecFree(t.root);
  if (t.parent) CodecFree(t.parent);
  if (t.keys) CodecFree(t.keys);
  t = MatchTree{};
}

int16_t MatchTreeCreate(void) {
  LzWindow = static_cast<uint8_t*>(CodecAlloc(WINDOW_ALLOC + WINDOW_SLACK, 1));
  if (MatchTreeAlloc(Tree) != 0 || !LzWindow) {
    MatchTreeDestroy();
    return 1;
  }
  return 0;
}

void MatchTreeDestroy(void) {
  MatchTreeFree(Tree);
  if (LzWindow) CodecFree(LzWindow);
  LzWindow = nullptr;
}

// The first byte at which two differing words loaded from keys differ.
static inline unsigned FirstDifferingByte(uint64_t x, uint64_t y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<unsigned>(__builtin_ctzll(x ^ y)) >> 3;
#else
  return static_cast<unsigned>(__builtin_clzll(x ^ y)) >> 3;
#endif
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

// A key's bytes 1 to 8 as one number whose order is the keys' order.
static inline uint64_t KeyWord(const uint8_t* key) {
  uint64_t x;
  std::memcpy(&x, key + 1, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  return x;
}

// The word of node n in keys, and its store.
[[maybe_unused]] static inline uint64_t KeyAt(const uint8_t* keys, size_t n) {
  uint64_t y;
  std::memcpy(&y, keys + n, 8);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  y = __builtin_bswap64(y);
#endif
  return y;
}

static inline void PutKey(uint8_t* keys, size_t n, uint64_t x) {
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  std::memcpy(keys + n, &x, 8);
}

// Node n's link pair and key word. On x86-64 both loads take n as their index
// directly: left to itself the compiler keeps the addresses for later and puts
// an add between one node and the next.
static inline void LoadNode(const uint16_t* link, const uint8_t* keys, size_t n, uint32_t& links, uint64_t& y) {
#if defined(__x86_64__)
  __asm__("movl (%2,%4,4), %0\n\tmovq (%3,%4), %1" : "=&r"(links), "=&r"(y) : "r"(link), "r"(keys), "r"(n) : "memory");
#else
  std::memcpy(&links, &link[2 * n], 4);
  y = KeyAt(keys, n);
#endif
}

static inline size_t LeftOf(uint32_t links) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return links & 0xFFFF;
#else
  return links >> 16;
#endif
}

static inline size_t RightOf(uint32_t links) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return links >> 16;
#else
  return links & 0xFFFF;
#endif
}

// The right link when x is above y, else the left one, picked without a
// branch: which way a descent turns is as good as random, and so the next
// node's address waits on a load and a compare, not on a mispredicted jump.
static inline size_t PickLink(uint32_t links, uint64_t x, uint64_t y) {
  size_t left = LeftOf(links);
  size_t right = RightOf(links);
#if defined(__x86_64__)
  __asm__("cmpq %2, %3\n\tcmova %1, %0" : "+r"(left) : "r"(right), "r"(y), "r"(x) : "cc");
  return left;
#else
  return x > y ? right : left;
#endif
}

// In node up, or in the root slot when up is TREE_ROOTS + c, the link that
// holds node p now holds q.
static inline void Relink(const MatchTree& t, size_t up, size_t p, uint16_t q) {
  if (up >= TREE_ROOTS) {
    t.root[up - TREE_ROOTS] = q;
  } else {
    // Which side held p is a coin toss: the side is an index, not a branch.
    t.link[2 * up + (t.link[2 * up + 1] == p)] = q;
  }
}

// Node r takes node p's place, subtree and all; p leaves the tree.
static inline void Replace(const MatchTree& t, size_t r, size_t p) {
  uint16_t* const link = t.link;
  uint16_t* const parent = t.parent;
  parent[r] = parent[p];
  link[2 * r] = link[2 * p];
  link[2 * r + 1] = link[2 * p + 1];
  parent[link[2 * p]] = static_cast<uint16_t>(r);
  parent[link[2 * p + 1]] = static_cast<uint16_t>(r);
  Relink(t, parent[p], p, static_cast<uint16_t>(r));
  parent[p] = NO_NODE;
}

// The key of node n for an insertion at position r whose key is at key: in
// the window, or, reading the whole coded input, where the node's position p
// lies from r's. The positions in the trees lie from r - 4036 (the oldest,
// next to leave) to r + 59 (the look-ahead's first positions, inserted in
// falling order before the first step), so (r + 59 - p) and 4095 is
// r + 59 - p itself, and r + 59 - p is r + n + 60 modulo 4096.
template <bool kLinear>
static inline const uint8_t* NodeKey(const uint8_t* key, size_t r, size_t n) {
  if (kLinear) return key + (LOOKAHEAD - 1) - ((r + n + LOOKAHEAD) & WINDOW_MASK);
  return &LzWindow[NodeOf(n)];
}

// The score (codec_internal.h) of a match of i bytes at node n, for position
// r. The offset to position p = 4095 - n is ((r - p) and 4095) - 1, and r - p
// is r + n + 1 modulo 4096.
static inline unsigned MatchScore(size_t r, size_t n, unsigned i) {
  return (i << 12) | (WINDOW_MASK - ((static_cast<unsigned>(r + n + 1) & WINDOW_MASK) - 1));
}

// One step of an insertion at node n: scores n's match when kFindMatch, and
// sets the side and the link to follow, or replaces n and returns true. The
// branch-free pick (kBranchy false) suits the usual trees, where the side is
// as good as random; a long way down means a chain-like tree, whose turns a
// branch predicts, and there a jump ahead of the compare is faster.
template <bool kFindMatch, bool kBranchy, bool kLinear>
static inline bool Visit(const MatchTree& t, size_t r, const uint8_t* key, uint64_t x, size_t n, size_t& q, bool& right,
                         unsigned& best) {
  const uint16_t* const link = t.link;
  const uint8_t* const keys = t.keys;
  uint32_t links;
  uint64_t y;
  LoadNode(link, keys, n, links, y);
  if (x != y) [[likely]] {
    if (kBranchy) {
      if (x > y) {
        right = true;
        q = RightOf(links);
      } else {
        right = false;
        q = LeftOf(links);
      }
    } else {
      q = PickLink(links, x, y);
      right = x > y;
    }
    if (kFindMatch) {
      // A match needs bytes 1 to 3 to agree, the top 24 bits of the word.
      if ((x ^ y) >> 40 == 0) {
        unsigned i = 1 + (static_cast<unsigned>(__builtin_clzll(x ^ y)) >> 3);
        unsigned score = MatchScore(r, n, i);
        if (score > best) best = score;
      }
    }
    return false;
  }
  const uint8_t* node = NodeKey<kLinear>(key, r, n);
  unsigned i = FirstDifference(key, node, 9);
  if (kFindMatch) {
    unsigned score = MatchScore(r, n, i);
    if (score > best) best = score;
  }
  if (i >= REPLACE_LENGTH) {
    Replace(t, NodeOf(r), n);
    return true;
  }
  right = key[i] > node[i];
  q = right ? RightOf(links) : LeftOf(links);
  return false;
}

// The insertion itself; kFindMatch keeps the best match on the way. Without
// it the descent and the tree come out the same (the replacement happens at
// the first node that agrees on REPLACE_LENGTH bytes either way), which serves
// the positions inside a coded match, whose matches nobody reads. A key word
// settles a comparison unless bytes 1 to 8 agree. Returns the best match's
// score (0 for none).
template <bool kFindMatch, bool kLinear>
static inline unsigned Insert(const MatchTree& t, size_t r, const uint8_t* key) {
  uint16_t* const link = t.link;
  uint8_t* const keys = t.keys;
  const uint64_t x = KeyWord(key);
  const size_t m = NodeOf(r);
  PutKey(keys, m, x);
  link[2 * m] = link[2 * m + 1] = NO_NODE;
  unsigned best = 0;
  size_t n = TREE_ROOTS + key[0];
  bool right = true;
  size_t q = t.root[key[0]];
  bool replaced = false;
  for (int steps = 0; q != NO_NODE && steps < CHAIN_STEPS; steps++) {
    n = q;
    if ((replaced = Visit<kFindMatch, false, kLinear>(t, r, key, x, n, q, right, best))) break;
  }
  while (!replaced && q != NO_NODE) {
    n = q;
    replaced = Visit<kFindMatch, true, kLinear>(t, r, key, x, n, q, right, best);
  }
  if (!replaced) {
    if (n >= TREE_ROOTS) {
      t.root[key[0]] = static_cast<uint16_t>(m);
    } else {
      link[2 * n + right] = static_cast<uint16_t>(m);
    }
    t.parent[m] = static_cast<uint16_t>(n);
  }
  return best;
}

void MatchTreeInsert(int16_t r) {
  unsigned best = Insert<true, false>(Tree, static_cast<uint16_t>(r), &LzWindow[static_cast<uint16_t>(r)]);
  MatchLen = MatchScoreLength(best);
  if (best != 0) MatchPos = MatchScoreOffset(best);
}

void MatchTreePlace(int16_t r) { Insert<false, false>(Tree, static_cast<uint16_t>(r), &LzWindow[static_cast<uint16_t>(r)]); }

unsigned MatchTreeFind(const MatchTree& t, unsigned r, const uint8_t* key) { return Insert<true, true>(t, r, key); }

// The node q that takes p's place: p's only child, or none (the xor of both
// links is then that child), or the rightmost node of p's left subtree. Only
// a walk down that subtree is a branch: a node with a single child tests the
// right link of NO_NODE, which stays NO_NODE, and writes its spare links to
// the left link and the parent of NO_NODE, which nothing reads.
void MatchTreeTake(const MatchTree& tree, unsigned pPos) {
  uint16_t* const link = tree.link;
  uint16_t* const parent = tree.parent;
  size_t p = NodeOf(pPos);
  size_t up = parent[p];
  if (up == NO_NODE) return;
  uint32_t links;
  std::memcpy(&links, &link[2 * p], 4);
  size_t l = LeftOf(links);
  size_t g = RightOf(links);
  size_t single = (l == NO_NODE) | (g == NO_NODE);
  size_t lone = l ^ g ^ NO_NODE;
  size_t q = l;
  size_t t = l;
  size_t gUp = g;
#if defined(__x86_64__)
  __asm__("test %3, %3\n\tcmovne %4, %0\n\tcmovne %5, %1\n\tcmovne %5, %2"
          : "+r"(q), "+r"(t), "+r"(gUp)
          : "r"(single), "r"(lone), "r"(static_cast<size_t>(NO_NODE))
          : "cc");
#else
  if (single) {
    q = lone;
    t = gUp = NO_NODE;
  }
#endif
  if (link[2 * t + 1] != NO_NODE) {
    do q = link[2 * q + 1];
    while (link[2 * q + 1] != NO_NODE);
    size_t qUp = parent[q];
    size_t qLeft = link[2 * q];
    link[2 * qUp + 1] = static_cast<uint16_t>(qLeft);
    parent[qLeft] = static_cast<uint16_t>(qUp);
    link[2 * q] = static_cast<uint16_t>(l);
    parent[l] = static_cast<uint16_t>(q);
  }
  // q takes p's right subtree, unless p had a single child.
  link[single ? 2 * NO_NODE : 2 * q + 1] = static_cast<uint16_t>(g);
  parent[gUp] = static_cast<uint16_t>(q);
  parent[q] = static_cast<uint16_t>(up);
  Relink(tree, up, p, static_cast<uint16_t>(q));
  parent[p] = NO_NODE;
}

void MatchTreeRemove(int16_t p) { MatchTreeTake(Tree, static_cast<uint16_t>(p)); }
