// Match finding on several threads, for long inputs.
//
// The 256 trees of the match finder never meet: an insertion searches and
// changes only the tree of its position's first byte, and a removal only the
// tree its position is in. So each finder thread keeps the trees of some
// first bytes and runs over every position of the input in order, inserting
// the positions whose first byte is its own and removing as the one finder
// does; its trees then go through the same states as the one finder's, and
// the best match it finds at a position is the one finder's.
//
// The threads read keys from the whole coded input held in one flat run
// (Flat): the window's initial spaces (WINDOW_START of them), then the coded
// bytes, then a tail. A position's key, and an older position's, are there
// the same bytes that the window holds while the one finder inserts that
// position, so no thread needs the window as it stands at a given moment:
// the window's bytes under the keys of the positions in the trees are never
// overwritten before those positions leave. Past the input's end the window
// still holds what it held 4096 bytes before, which the tail repeats; that
// is true of its 59 mirrored bytes too once each has been written, that is
// once the coded input has SPLIT_MIN_CODED bytes (a shorter one is coded on
// the caller's thread alone).
//
// The input goes through the run-length layer into Flat: its first
// SAMPLE_CODED coded bytes on the caller's thread, whose first bytes share
// the trees out among the finders, the rest on a reader thread that hands
// the bytes to the finders a block at a time. The caller's thread meanwhile
// walks the steps: it takes the match found at each step's position from
// the finder that owns the position's first byte, and codes the step.
// Finders stay less than FOUND_RING positions ahead of it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "codec_internal.h"

#define MAX_FINDERS 6
#define FOUND_RING 0x10000  // best-match scores a finder keeps, by position
#define SAMPLE_CODED 0x10000  // coded bytes whose first bytes share the trees out
#define HAND_OVER 0x1000      // coded bytes handed to the finders at once
#define FLAT_SLACK 16         // key comparisons load whole words past byte 59
#define FLAT_ALL 0xFFFFFFFFu  // Ready: the whole coded input and its tail are in Flat
#define SPLIT_MIN_CODED (LOOKAHEAD + LOOKAHEAD - 1)

namespace {

// A finder's scores go to a ring of its own: finders run at different
// speeds, and one that lags behind must not write over the scores of another
// that is a lap ahead.
struct alignas(64) Finder {
  MatchTree tree{};
  uint32_t* found;  // the best match's score at position j, at j % FOUND_RING
  std::thread thread;
  alignas(64) std::atomic<uint32_t> done{0};  // positions it is past
};

Finder Finders[MAX_FINDERS];
uint8_t* Flat;
uint32_t cbFlat;              // coded bytes in Flat, final once Ready is FLAT_ALL
uint8_t FinderOf[256];        // the finder that owns each first byte
int32_t* CodedInAt;           // cbCodecIn when coded byte k * HAND_OVER was read
uint8_t fQuit;                // the finders are not needed after all
std::thread Reader;
alignas(64) std::atomic<uint32_t> Ready;
alignas(64) std::atomic<uint32_t> Taken;  // positions the coder is past

// Waits until ok(value) holds; a short spin first, since the other side is
// usually only a moment away.
template <class Ok>
uint32_t WaitFor(std::atomic<uint32_t>& a, Ok ok) {
  uint32_t v = a.load(std::memory_order_acquire);
  for (int spins = 0; !ok(v); spins++) {
    if (spins < 200) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      a.wait(v, std::memory_order_acquire);
    }
    v = a.load(std::memory_order_acquire);
  }
  return v;
}

// Position j's key is at Flat + WINDOW_START + j; the one finder inserts it at
// window position (WINDOW_START + j) % 4096 and, on its way there, removes
// window position (j - 1) % 4096, the oldest.
void FinderThread(unsigned id) {
  Finder& f = Finders[id];
  uint32_t avail = WaitFor(Ready, [](uint32_t v) { return v != 0; });
  if (fQuit) return;
  const uint8_t* const key = Flat + WINDOW_START;
  // The look-ahead's first positions, all spaces, go in before the first step.
  if (FinderOf[static_cast<uint8_t>(' ')] == id) {
    for (unsigned i = 1; i <= LOOKAHEAD; i++) MatchTreeFind(f.tree, WINDOW_START - i, key - i);
  }
  uint32_t taken = 0;
  for (uint32_t j = 0;; j++) {
    if (avail != FLAT_ALL && avail - j < LOOKAHEAD + FLAT_SLACK) {
      avail = WaitFor(Ready, [j](uint32_t v) { return v == FLAT_ALL || v - j >= LOOKAHEAD + FLAT_SLACK; });
    }
    if (avail == FLAT_ALL && j >= cbFlat) break;
    if (static_cast<int32_t>(j - taken) >= FOUND_RING) {
      taken = WaitFor(Taken, [j](uint32_t v) { return static_cast<int32_t>(j - v) < FOUND_RING; });
    }
    if (j > 0) MatchTreeTake(f.tree, (j - 1) & WINDOW_MASK);
    if (FinderOf[key[j]] == id) f.found[j % FOUND_RING] = MatchTreeFind(f.tree, (WINDOW_START + j) & WINDOW_MASK, key + j);
    if (j % 256 == 255) {
      f.done.store(j + 1, std::memory_order_release);
      f.done.notify_one();
      if (pfnFinderPace) pfnFinderPace(id, j);
    }
  }
  f.done.store(cbFlat, std::memory_order_release);
  f.done.notify_one();
}

// Shares the first bytes out among n finders by how often each begins a
// position in the sample, the most frequent first, each to the finder with
// the least so far.
void ShareOut(const uint8_t* sample, uint32_t cb, unsigned n) {
  uint32_t count[256] = {};
  for (uint32_t i = 0; i < cb; i++) count[sample[i]]++;
  uint8_t order[256];
  for (int i = 0; i < 256; i++) order[i] = static_cast<uint8_t>(i);
  std::sort(order, order + 256, [&](uint8_t a, uint8_t b) { return count[a] != count[b] ? count[a] > count[b] : a < b; });
  uint64_t load[MAX_FINDERS] = {};
  for (uint8_t c : order) {
    unsigned least = 0;
    for (unsigned k = 1; k < n; k++)
      if (load[k] < load[least]) least = k;
    FinderOf[c] = static_cast<uint8_t>(least);
    load[least] += count[c] + 1;
  }
}

// Reads the coded input on from its n-th byte until the upper bound or the
// source's end, noting where in the source each hand-over block begins.
uint32_t ReadCoded(uint32_t n, uint32_t upTo) {
  uint8_t* const coded = Flat + WINDOW_START;
  for (; n < upTo && cbCodecIn < cbInLimit; n++) {
    if (n % HAND_OVER == 0) CodedInAt[n / HAND_OVER] = cbCodecIn;
    coded[n] = static_cast<uint8_t>(ReadSource());
  }
  return n;
}

// The reader: hands the n coded bytes read so far to the finders, reads the
// rest a block at a time, then adds the tail. The source and its state are
// its own until it is done.
void ReadRest(uint32_t n) {
  while (cbCodecIn < cbInLimit) {
    Ready.store(n, std::memory_order_release);
    Ready.notify_all();
    n = ReadCoded(n, n + HAND_OVER);
  }
  CodedInAt[(n + HAND_OVER - 1) / HAND_OVER] = cbCodecIn;
  uint8_t* const coded = Flat + WINDOW_START;
  const uint8_t* const before = coded + n - WINDOW_SIZE;  // within the leading spaces at least
  for (unsigned i = 0; i < LOOKAHEAD + FLAT_SLACK; i++) coded[n + i] = before[i];
  cbFlat = n;
  Ready.store(FLAT_ALL, std::memory_order_release);
  Ready.notify_all();
}

void Release(unsigned started) {
  if (Reader.joinable()) Reader.join();
  for (unsigned k = 0; k < started; k++) Finders[k].thread.join();
  for (auto& f : Finders) {
    MatchTreeFree(f.tree);
    if (f.found) CodecFree(f.found);
    f.found = nullptr;
  }
  if (Flat) CodecFree(Flat);
  if (CodedInAt) CodecFree(CodedInAt);
  Flat = nullptr;
  CodedInAt = nullptr;
}

// Walks the steps over the coded input in Flat, coding each with the match
// its position's finder found.
void CodeSteps(void) {
  const uint8_t* const key = Flat + WINDOW_START;
  uint32_t seen[MAX_FINDERS] = {};
  uint32_t told = 0;
  uint32_t j = 0;
  // Positions below sure exist, with a whole look-ahead behind them unless
  // the input's length n is known.
  uint32_t sure = 0;
  uint32_t n = 0;
  bool known = false;
  for (;;) {
    if (j >= sure) {
      uint32_t v = WaitFor(Ready, [j](uint32_t r) { return r == FLAT_ALL || r - j > LOOKAHEAD; });
      if (v == FLAT_ALL) {
        known = true;
        n = sure = cbFlat;
        if (j >= n) break;
      } else {
        sure = v - LOOKAHEAD;
      }
    }
    unsigned k = FinderOf[key[j]];
    if (seen[k] <= j) {
      seen[k] = Finders[k].done.load(std::memory_order_acquire);
      if (seen[k] <= j) {
        // A finder held back by the ring must learn how far the coder is first.
        Taken.store(j, std::memory_order_release);
        Taken.notify_all();
        told = j;
        seen[k] = WaitFor(Finders[k].done, [j](uint32_t v) { return v > j; });
      }
    }
    unsigned score = Finders[k].found[j % FOUND_RING];
    unsigned len = MatchScoreLength(score);
    if (known && len > n - j) len = n - j;
    if (len < MIN_MATCH) {
      EncodeSymbol(key[j]);
      j++;
    } else {
      EncodeSymbol(static_cast<int16_t>(len + MATCH_BASE));
      EncodeOffset(MatchScoreOffset(score));
      j += len;
    }
    if (j - told >= HAND_OVER) {
      Taken.store(j, std::memory_order_release);
      Taken.notify_all();
      told = j;
      int32_t cbIn = CodedInAt[j / HAND_OVER];
      if (cbIn >= cbProgressNext) CodecReportProgress(cbIn, cbInLimit);
    }
  }
  // Finders held back by the ring may still have positions to go.
  Taken.store(n, std::memory_order_release);
  Taken.notify_all();
}

}  // namespace

void (*pfnFinderPace)(unsigned id, uint32_t j);

int16_t FindSplit(unsigned cFinders) {
  if (cFinders > MAX_FINDERS) cFinders = MAX_FINDERS;
  // The coded form is at most twice the input (each marker byte doubled).
  const size_t cbMost = 2 * static_cast<size_t>(cbInLimit);
  Flat = static_cast<uint8_t*>(CodecAlloc(WINDOW_START + cbMost + LOOKAHEAD + FLAT_SLACK, 1));
  CodedInAt = static_cast<int32_t*>(CodecAlloc(cbMost / HAND_OVER + 2, sizeof(int32_t)));
  bool ok = Flat && CodedInAt;
  for (unsigned k = 0; ok && k < cFinders; k++) {
    Finders[k].found = static_cast<uint32_t*>(CodecAlloc(FOUND_RING, sizeof(uint32_t)));
    ok = Finders[k].found && MatchTreeAlloc(Finders[k].tree) == 0;
  }
  fQuit = 0;
  Ready.store(0, std::memory_order_relaxed);
  Taken.store(0, std::memory_order_relaxed);
  unsigned started = 0;
  for (; ok && started < cFinders; started++) {
    Finders[started].done.store(0, std::memory_order_relaxed);
    try {
      Finders[started].thread = std::thread(FinderThread, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (started == 0) {
    Release(0);
    return 0;
  }
  std::memset(Flat, ' ', WINDOW_START);
  uint32_t n = ReadCoded(0, SAMPLE_CODED);
  if (cbCodecIn >= cbInLimit && n < SPLIT_MIN_CODED) {
    fQuit = 1;
    Ready.store(FLAT_ALL, std::memory_order_release);
    Ready.notify_all();
    FindAndCodeHeld(Flat + WINDOW_START, n);
    Release(started);
    return 1;
  }
  ShareOut(Flat + WINDOW_START, n, started);
  // The rest is read on a thread of its own while this one codes, or first,
  // here, when that thread cannot start.
  try {
    Reader = std::thread(ReadRest, n);
  } catch (const std::system_error&) {
    ReadRest(n);
  }
  CodeSteps();
  Release(started);
  return 1;
}
