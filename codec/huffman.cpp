// Adaptive Huffman model shared by the decoder and the encoder. Both update it
// identically after every symbol, so no code table is ever stored.
//
// Nodes are kept in order of non-decreasing frequency, the two children of a
// node adjacent (first child at HuffChild[n], second at HuffChild[n] + 1). An
// update counts the leaf and each ancestor; a node whose count outgrows its
// right neighbour trades places with the last node still below it, which keeps
// the order. When the root reaches FREQ_LIMIT every count is halved and the
// tree rebuilt.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec_internal.h"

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
    // Nodes 0 to k - 1 stay sorted, so the place after every count not
    // above f is found by halving.
    int l = static_cast<int>(std::upper_bound(freq, freq + k, f) - freq);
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

size_t HuffTrade(uint16_t* freq, uint16_t* child, uint16_t* parent, size_t node, unsigned k) {
  size_t l = HuffLastBelow(freq, node + 1, k);
  HuffSwap(freq, child, parent, node, l, k);
  return l;
}

void HuffUpdate(int16_t symbol) {
  if (HuffFreq[ROOT_NODE] == FREQ_LIMIT) HuffRebuild();
  HuffCount(HuffFreq, HuffChild, HuffParent, HuffParent[NODE_COUNT + symbol]);
}
