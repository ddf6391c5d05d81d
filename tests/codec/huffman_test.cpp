// The adaptive model: its initial codes, how an update reorders the tree, the
// rebuild at the root limit, how deep a leaf can sink, and how far apart the
// partners of a trade can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec_internal.h"
#include "corpus.h"
#include "test_util.h"

namespace {

int Depth(int symbol) {
  int d = 0;
  for (unsigned k = HuffParent[NODE_COUNT + symbol]; k != ROOT_NODE; k = HuffParent[k]) d++;
  return d;
}

// Order, sums and links of the whole tree.
void ExpectConsistent() {
  for (int i = 0; i < NODE_COUNT - 1; i++) ASSERT_LE(HuffFreq[i], HuffFreq[i + 1]) << "node " << i;
  ASSERT_EQ(HuffFreq[NODE_COUNT], 0xFFFF);
  ASSERT_EQ(HuffParent[ROOT_NODE], 0);
  int leaves = 0;
  for (int i = 0; i < NODE_COUNT; i++) {
    unsigned c = HuffChild[i];
    if (c >= NODE_COUNT) {
      leaves++;
      ASSERT_EQ(HuffParent[c], i);
    } else {
      ASSERT_EQ(HuffFreq[i], HuffFreq[c] + HuffFreq[c + 1]) << "node " << i;
      ASSERT_EQ(HuffParent[c], i);
      ASSERT_EQ(HuffParent[c + 1], i);
    }
  }
  ASSERT_EQ(leaves, SYMBOL_COUNT);
}

class Model : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(HuffCreate(), 0); }
  void TearDown() override { HuffDestroy(); }
};

TEST_F(Model, FreshCodes) {
  struct {
    int symbol;
    const char* code;
  } const cases[] = {
      {0x00, "110001110"},
      {0x20, "110101110"},
      {312, "11000110"},
      {0xE7, "01110101"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.symbol), c.code) << "symbol " << c.symbol;
  for (int s = 0; s < SYMBOL_COUNT; s++) EXPECT_EQ(CodeOf(s).size(), s < 114 ? 9u : 8u) << s;
  EXPECT_EQ(HuffFreq[ROOT_NODE], 313);
}

TEST_F(Model, FirstUpdateMovesLeafToLastNodeOfItsCount) {
  HuffUpdate(0);
  EXPECT_EQ(HuffParent[NODE_COUNT + 0], 312);
  EXPECT_EQ(HuffParent[NODE_COUNT + 312], 0);
  EXPECT_EQ(HuffFreq[312], 2);
  EXPECT_EQ(HuffFreq[ROOT_NODE], 314);
  ExpectConsistent();
}

TEST_F(Model, StaysConsistentThroughSkewedUpdatesAndRebuilds) {
  corpus::Rng rng(7);
  int rebuilds = 0;
  for (int t = 0; t < 200000; t++) {
    bool atLimit = HuffFreq[ROOT_NODE] == FREQ_LIMIT;
    HuffUpdate(static_cast<int16_t>(rng.Skewed(SYMBOL_COUNT)));
    if (atLimit) rebuilds++;
    if (t % 5000 == 0 || atLimit) ExpectConsistent();
  }
  EXPECT_GT(rebuilds, 5);
}

TEST_F(Model, RebuildsAtTheLimitAndNotBefore) {
  // The root starts at 313 and counts one per update.
  for (int t = 0; t < 32767 - 313; t++) HuffUpdate(static_cast<int16_t>(t % 7));
  ASSERT_EQ(HuffFreq[ROOT_NODE], 32767);
  HuffUpdate(3);  // 32767: no rebuild
  ASSERT_EQ(HuffFreq[ROOT_NODE], 32768);
  std::vector<uint16_t> leafBefore(SYMBOL_COUNT);
  for (int s = 0; s < SYMBOL_COUNT; s++) leafBefore[s] = HuffFreq[HuffParent[NODE_COUNT + s]];
  HuffUpdate(200);  // 32768: halve everything, then count symbol 200
  ExpectConsistent();
  for (int s = 0; s < SYMBOL_COUNT; s++) {
    unsigned want = (leafBefore[s] + 1u) / 2u + (s == 200 ? 1 : 0);
    EXPECT_EQ(HuffFreq[HuffParent[NODE_COUNT + s]], want) << "symbol " << s;
  }
  // Symbols never seen keep a count of 1.
  EXPECT_EQ(HuffFreq[HuffParent[NODE_COUNT + 100]], 1);
}

// A Fibonacci chain of light symbols under many heavy ones pushes a leaf past
// 16 levels; no sequence gets past MAX_CODE_BITS while the root stays within
// its limit.
std::vector<int> DeepSequence() {
  std::vector<int> weights = {1, 1};
  while (weights.back() + weights[weights.size() - 2] < 100)
    weights.push_back(weights.back() + weights[weights.size() - 2]);
  int chain = static_cast<int>(weights.size());
  std::vector<int> seq;
  for (int round = 0; round < 100; round++) {
    for (int s = chain; s < SYMBOL_COUNT; s++)
      if (round < 99) seq.push_back(s);
    for (int s = 0; s < chain; s++)
      if (round < weights[s] - 1) seq.push_back(s);
  }
  return seq;
}

TEST_F(Model, LeavesSinkPastSixteenLevelsButNoFurtherThanTheBound) {
  int deepest = 0;
  std::vector<int> seq = DeepSequence();
  for (size_t i = 0; i < seq.size(); i++) {
    HuffUpdate(static_cast<int16_t>(seq[i]));
    if (i % 64 == 0 || i + 1 == seq.size())
      for (int t = 0; t < SYMBOL_COUNT; t++) deepest = std::max(deepest, Depth(t));
  }
  EXPECT_GT(deepest, 16);
  EXPECT_LE(deepest, MAX_CODE_BITS);

  // Hostile and skewed streams stay within the bound as well, across rebuilds.
  corpus::Rng rng(11);
  int worst = 0;
  for (int t = 0; t < 150000; t++) {
    uint32_t x = rng.Below(1000);
    HuffUpdate(static_cast<int16_t>(x < 990 ? rng.Below(4) : rng.Below(SYMBOL_COUNT)));
    if (t % 97 == 0)
      for (int s = 0; s < SYMBOL_COUNT; s++) worst = std::max(worst, Depth(s));
  }
  EXPECT_LE(worst, MAX_CODE_BITS);
}

}  // namespace

namespace {

int NodeDepth(size_t n) {
  int d = 0;
  for (; n != ROOT_NODE; n = HuffParent[n]) d++;
  return d;
}

// The update of HuffUpdate, watching each trade: the largest difference in
// depth between the partners of a trade that moves a subtree.
int CountWatchingTrades(int symbol, int* subtreeTrades) {
  if (HuffFreq[ROOT_NODE] == FREQ_LIMIT) HuffRebuild();
  int worst = 0;
  size_t node = HuffParent[NODE_COUNT + symbol];
  do {
    unsigned k = HuffFreq[node] + 1u;
    HuffFreq[node] = static_cast<uint16_t>(k);
    if (k > HuffFreq[node + 1]) {
      size_t l = HuffLastBelow(HuffFreq, node + 1, k);
      if (HuffChild[node] < NODE_COUNT || HuffChild[l] < NODE_COUNT) {
        ++*subtreeTrades;
        worst = std::max(worst, std::abs(NodeDepth(node) - NodeDepth(l)));
      }
      HuffSwap(HuffFreq, HuffChild, HuffParent, node, l, k);
      node = l;
    }
    node = HuffParent[node];
  } while (node != 0);
  return worst;
}

}  // namespace

// The decoder's lookup table keeps the places of the nodes above its depth
// right only because the partners of a trade are never more than one level
// apart (decoder.cpp has the proof, and asserts it). Checked here on every
// trade that moves a subtree, over sources that make many of them, deep trees
// and rebuilds.
TEST_F(Model, PartnersOfATradeAreAtMostOneLevelApart) {
  corpus::Rng rng(11);
  struct {
    const char* name;
    std::vector<int> symbols;
  } sources[] = {{"uniform", {}}, {"skewed", {}}, {"bursts", {}}, {"binary bytes", {}}};
  for (int i = 0; i < 150000; i++) {
    sources[0].symbols.push_back(static_cast<int>(rng.Below(SYMBOL_COUNT)));
    // Geometric: a few symbols dominate, the rest sink deep.
    int s = 0;
    while (s < SYMBOL_COUNT - 1 && rng.Below(4) != 0) s++;
    sources[1].symbols.push_back(s);
    // One symbol at a time for a while, which moves subtrees near the root.
    sources[2].symbols.push_back(static_cast<int>((i / 700 * 37) % SYMBOL_COUNT));
  }
  for (uint8_t b : corpus::Binary(150000)) sources[3].symbols.push_back(b);
  for (auto& src : sources) {
    HuffDestroy();
    ASSERT_EQ(HuffCreate(), 0);
    int worst = 0, trades = 0;
    for (int s : src.symbols) worst = std::max(worst, CountWatchingTrades(s, &trades));
    EXPECT_LE(worst, 1) << src.name;
    EXPECT_GT(trades, 1000) << src.name;
    // The watched climb is the model's own: the same symbols through
    // HuffUpdate give the same tree.
    std::vector<uint16_t> freq(HuffFreq, HuffFreq + NODE_COUNT), child(HuffChild, HuffChild + NODE_COUNT);
    HuffDestroy();
    ASSERT_EQ(HuffCreate(), 0);
    for (int s : src.symbols) HuffUpdate(static_cast<int16_t>(s));
    EXPECT_EQ(std::vector<uint16_t>(HuffFreq, HuffFreq + NODE_COUNT), freq) << src.name;
    EXPECT_EQ(std::vector<uint16_t>(HuffChild, HuffChild + NODE_COUNT), child) << src.name;
  }
}
