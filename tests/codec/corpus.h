// Deterministic sample data for the codec's tests and benchmarks, one
// generator per class of input. The same seed always gives the same bytes.
#ifndef TESTS_CODEC_CORPUS_H
#define TESTS_CODEC_CORPUS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // Roughly Zipf-distributed index below n: small indices are common.
  uint32_t Skewed(uint32_t n) {
    double u = static_cast<double>(Next() >> 11) / 9007199254740992.0;
    return static_cast<uint32_t>(static_cast<double>(n) * u * u * u) % n;
  }

 private:
  uint64_t s_;
};

// Prose: words of a fixed vocabulary in sentences and paragraphs.
inline std::vector<uint8_t> Text(size_t n, uint64_t seed = 1) {
  static const char* const kWords[] = {
      "the",       "of",         "and",      "to",        "in",       "a",        "is",      "that",      "for",
      "it",        "as",         "was",      "with",      "be",       "by",       "on",      "not",       "he",
      "this",      "are",        "or",       "his",       "from",     "at",       "which",   "but",       "have",
      "an",        "had",        "they",     "you",       "were",     "their",    "one",     "all",       "we",
      "can",       "her",        "has",      "there",     "been",     "if",       "more",    "when",      "will",
      "would",     "who",        "so",       "no",        "viewer",   "document", "window",  "program",   "install",
      "directory", "compressed", "resource", "message",   "manager",  "group",    "icon",    "extension", "machine",
      "memory",    "stream",     "between",  "through",   "because",  "another",  "without", "nothing",   "everything",
      "number",    "position",   "together", "different", "following"};
  const uint32_t count = sizeof(kWords) / sizeof(kWords[0]);
  Rng rng(seed);
  std::string s;
  s.reserve(n + 64);
  bool capital = true;
  while (s.size() < n) {
    std::string w = kWords[rng.Skewed(count)];
    if (capital) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    s += w;
    capital = false;
    uint32_t p = rng.Below(100);
    if (p < 8) {
      s += ". ";
      capital = true;
      if (rng.Below(6) == 0) s += "\r\n\r\n";
    } else if (p < 14) {
      s += ", ";
    } else {
      s += ' ';
    }
  }
  s.resize(n);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// An executable's mix: code-like byte patterns, tables of small integers,
// strings, and runs of zeros.
inline std::vector<uint8_t> Binary(size_t n, uint64_t seed = 2) {
  static const uint8_t kOps[] = {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x50, 0x56, 0x57, 0xE8, 0x9A, 0xFF,
                                 0x76, 0x06, 0x0E, 0x1E, 0x5D, 0xCB, 0xC3, 0x74, 0x75, 0xEB, 0x33,
                                 0xC0, 0x89, 0x46, 0xFE, 0xB8, 0x26, 0x8E, 0xC7, 0xE7, 0x2B};
  Rng rng(seed);
  std::vector<uint8_t> v;
  v.reserve(n + 512);
  std::vector<uint8_t> recent;
  while (v.size() < n) {
    uint32_t kind = rng.Below(100);
    if (kind < 45) {  // code: common opcodes, immediates, repeated idioms
      size_t len = 16 + rng.Below(200);
      for (size_t i = 0; i < len; i++) {
        if (rng.Below(10) < 7) {
          v.push_back(kOps[rng.Skewed(sizeof(kOps))]);
        } else {
          v.push_back(static_cast<uint8_t>(rng.Next()));
        }
      }
    } else if (kind < 60 && v.size() > 64) {  // a repeated sequence from earlier
      size_t len = 8 + rng.Below(56);
      size_t back = 1 + rng.Below(static_cast<uint32_t>(v.size() < 3000 ? v.size() : 3000));
      if (back > v.size()) back = v.size();
      size_t from = v.size() - back;
      for (size_t i = 0; i < len; i++) v.push_back(v[from + i]);
    } else if (kind < 75) {  // table of 16-bit values
      size_t len = 8 + rng.Below(64);
      uint32_t base = rng.Below(4000);
      for (size_t i = 0; i < len; i++) {
        uint32_t x = base + rng.Below(64) * 4;
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
      }
    } else if (kind < 88) {  // strings
      std::vector<uint8_t> t = Text(8 + rng.Below(60), rng.Next());
      v.insert(v.end(), t.begin(), t.end());
      v.push_back(0);
    } else {  // zero fill
      size_t len = 4 + rng.Skewed(600);
      v.insert(v.end(), len, 0);
    }
  }
  v.resize(n);
  return v;
}

inline std::vector<uint8_t> Random(size_t n, uint64_t seed = 3) {
  Rng rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng.Next() >> 24);
  return v;
}

// Long runs of a few byte values (0xE7 among them), lengths up to 2000.
inline std::vector<uint8_t> Runs(size_t n, uint64_t seed = 4) {
  static const uint8_t kBytes[] = {0x00, 0xFF, 0x20, 0xE7, 0x41, 0x7F};
  Rng rng(seed);
  std::vector<uint8_t> v;
  v.reserve(n + 2048);
  while (v.size() < n) v.insert(v.end(), 1 + rng.Below(2000), kBytes[rng.Below(sizeof(kBytes))]);
  v.resize(n);
  return v;
}

// Big-endian counters: every position of a first byte has a key larger than
// the last, and no two agree on 24 bytes, so the match trees grow into long
// chains.
inline std::vector<uint8_t> DeepTrees(size_t n) {
  std::vector<uint8_t> v;
  v.reserve(n + 4);
  for (uint32_t k = 0; v.size() < n; k++) {
    v.push_back(static_cast<uint8_t>(k >> 24));
    v.push_back(static_cast<uint8_t>(k >> 16));
    v.push_back(static_cast<uint8_t>(k >> 8));
    v.push_back(static_cast<uint8_t>(k));
  }
  v.resize(n);
  return v;
}

// One period repeated: matches of full length everywhere.
inline std::vector<uint8_t> Repetitive(size_t n, uint64_t seed = 5) {
  std::vector<uint8_t> unit = Text(37, seed);
  std::vector<uint8_t> v;
  v.reserve(n + unit.size());
  while (v.size() < n) v.insert(v.end(), unit.begin(), unit.end());
  v.resize(n);
  return v;
}

// The four main classes concatenated in 64 KB pieces, for the large mix.
inline std::vector<uint8_t> Mix(size_t n) {
  std::vector<uint8_t> v;
  v.reserve(n);
  for (uint64_t piece = 0; v.size() < n; piece++) {
    const size_t len = 65536;
    std::vector<uint8_t> p;
    switch (piece % 4) {
      case 0: p = Text(len, 10 + piece); break;
      case 1: p = Binary(len, 10 + piece); break;
      case 2: p = Random(len, 10 + piece); break;
      default: p = Runs(len, 10 + piece); break;
    }
    v.insert(v.end(), p.begin(), p.end());
  }
  v.resize(n);
  return v;
}

}  // namespace corpus

#endif
