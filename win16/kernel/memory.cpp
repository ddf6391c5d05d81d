// Global memory. Blocks never move (the address space is flat), but the
// handle discipline is the platform's: 16-bit handles, lock counts on moveable
// blocks, no freeing of a locked block, GMEM_ZEROINIT or else filled with a
// pattern so that code relying on zeroed memory shows up.
#include <cstring>
#include <memory>
#include <unordered_map>

#include "../machine/internal.h"
#include "win16/kernel.h"

namespace {

struct Block {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  UINT flags = 0;
  uint8_t locks = 0;
};

struct Heap {
  std::unordered_map<HGLOBAL, Block> blocks;
  uint16_t next = 0x1006;
  uint64_t used = 0;
};

Heap& H() {
  static Heap& h = *new Heap;
  return h;
}

// The largest block the platform hands out in enhanced mode.
constexpr uint32_t kMaxBlock = 0xFF0000;
constexpr uint8_t kFillByte = 0xCC;

Block* Find(HGLOBAL h) {
  auto it = H().blocks.find(h);
  return it == H().blocks.end() ? nullptr : &it->second;
}

HGLOBAL NewHandle() {
  Heap& heap = H();
  // Handle values step by 8, as selectors do; 8191 blocks at most.
  for (int tries = 0; tries < 8192; tries++) {
    HGLOBAL h = heap.next;
    heap.next = static_cast<uint16_t>(heap.next + 8);
    if (heap.next < 0x1006) heap.next = 0x1006;
    if (h != 0 && !heap.blocks.count(h)) return h;
  }
  return 0;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT fuAlloc, DWORD cbAlloc) {
  if (!win16::MachineIsOpen()) return 0;
  if (cbAlloc > kMaxBlock || win16::detail::AllocationShouldFail(cbAlloc)) return 0;
  Heap& heap = H();
  if (heap.used + cbAlloc > win16::detail::MemoryLimit()) return 0;
  if (cbAlloc == 0 && !(fuAlloc & GMEM_MOVEABLE)) return 0;
  HGLOBAL h = NewHandle();
  if (!h) return 0;
  Block b;
  b.size = cbAlloc;
  b.flags = fuAlloc & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_DDESHARE);
  if (cbAlloc) {
    b.data.reset(new (std::nothrow) uint8_t[cbAlloc]);
    if (!b.data) return 0;
    std::memset(b.data.get(), (fuAlloc & GMEM_ZEROINIT) ? 0 : kFillByte, cbAlloc);
  }
  heap.used += cbAlloc;
  heap.blocks.emplace(h, std::move(b));
  return h;
}

LPVOID GlobalLock(HGLOBAL hglb) {
  Block* b = Find(hglb);
  if (!b || !b->data) return nullptr;
  if ((b->flags & GMEM_MOVEABLE) && b->locks < 0xFF) b->locks++;
  return b->data.get();
}

BOOL GlobalUnlock(HGLOBAL hglb) {
  Block* b = Find(hglb);
  if (!b || !(b->flags & GMEM_MOVEABLE) || b->locks == 0) return FALSE;
  b->locks--;
  return b->locks != 0;
}

HGLOBAL GlobalFree(HGLOBAL hglb) {
  Block* b = Find(hglb);
  if (!b || b->locks) return hglb;
  H().used -= b->size;
  H().blocks.erase(hglb);
  return 0;
}

DWORD GlobalSize(HGLOBAL hglb) {
  Block* b = Find(hglb);
  return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL hglb) {
  Block* b = Find(hglb);
  if (!b) return 0;
  UINT flags = b->locks;
  if (b->flags & GMEM_DISCARDABLE) flags |= GMEM_DISCARDABLE;
  if (b->flags & GMEM_DDESHARE) flags |= GMEM_DDESHARE;
  if (!b->data) flags |= GMEM_DISCARDED;
  return flags;
}

HGLOBAL GlobalReAlloc(HGLOBAL hglb, DWORD cbNewSize, UINT fuAlloc) {
  Block* b = Find(hglb);
  if (!b) return 0;
  if (fuAlloc & GMEM_MODIFY) {
    if (fuAlloc & GMEM_DISCARDABLE)
      b->flags |= GMEM_DISCARDABLE;
    else
      b->flags &= static_cast<UINT>(~GMEM_DISCARDABLE);
    return hglb;
  }
  // A fixed or locked block cannot move; growing one in place is all that is
  // possible, and a flat heap cannot promise that.
  if (!(b->flags & GMEM_MOVEABLE) && cbNewSize > b->size && !(fuAlloc & GMEM_MOVEABLE)) return 0;
  if (cbNewSize > kMaxBlock || win16::detail::AllocationShouldFail(cbNewSize)) return 0;
  Heap& heap = H();
  if (cbNewSize > b->size && heap.used + (cbNewSize - b->size) > win16::detail::MemoryLimit()) return 0;
  if (b->locks && cbNewSize > b->size) return 0;
  std::unique_ptr<uint8_t[]> data;
  if (cbNewSize) {
    data.reset(new (std::nothrow) uint8_t[cbNewSize]);
    if (!data) return 0;
    uint32_t keep = std::min<uint32_t>(b->size, cbNewSize);
    if (keep && b->data) std::memcpy(data.get(), b->data.get(), keep);
    std::memset(data.get() + keep, (fuAlloc & GMEM_ZEROINIT) ? 0 : kFillByte, cbNewSize - keep);
  }
  heap.used = heap.used - b->size + cbNewSize;
  b->data = std::move(data);
  b->size = cbNewSize;
  return hglb;
}

namespace win16::detail {
void ResetMemory() {
  H().blocks.clear();
  H().used = 0;
  H().next = 0x1006;
}
}  // namespace win16::detail
