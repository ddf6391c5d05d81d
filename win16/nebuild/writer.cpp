// NE image writer.
//
// File layout written here:
//   0x0000  MZ header (64 bytes; e_lfanew at 0x3C) and a real-mode stub that
//           prints a line and exits
//   0x0080  NE header (64 bytes), then its tables, in the usual order: segment
//           table, resource table, resident names, module references, imported
//           names, entry table, non-resident names
//   ...     segment data, then resource data, each aligned to 1 << alignShift
//   ...     zero padding up to the requested file length
//
// Resource table: WORD alignment shift; then per type a TYPEINFO (WORD type id,
// 0x8000 | n for an integer type or else an offset of its name from the table's
// start; WORD count; DWORD reserved) followed by `count` NAMEINFOs (WORD offset
// and WORD length in alignment units, WORD flags, WORD id coded like the type,
// DWORD reserved); a WORD 0 ends the types; then the names as length-prefixed
// strings, ended by a zero byte.
#include <algorithm>
#include <cstring>
#include <map>

#include "win16host/text.h"
#include "win16host/nebuild.h"

namespace win16::ne {
namespace {

constexpr uint32_t kNeHeaderOffset = 0x80;
constexpr size_t kNeHeaderSize = 0x40;
constexpr size_t kMaxTable = 0x10000;  // NE tables are addressed by 16-bit offsets

using text::Upper;

struct Writer {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
  void bytes(const void* p, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b.insert(b.end(), q, q + n);
  }
  void pascal(std::string_view s) {
    u8(uint8_t(s.size()));
    bytes(s.data(), s.size());
  }
  void put16(size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
  void put32(size_t at, uint32_t v) { put16(at, uint16_t(v)), put16(at + 2, uint16_t(v >> 16)); }
  void align(uint32_t unit) {
    while (b.size() % unit) b.push_back(0);
  }
};

// The real-mode stub: push cs / pop ds / mov dx, msg / mov ah, 9 / int 21h /
// mov ax, 4C01h / int 21h, then the '$'-terminated message.
void WriteStub(Writer& w) {
  static const char kMessage[] = "This program needs Windows 3.1.\r\n$";
  const uint16_t headerParas = 4;
  std::vector<uint8_t> code = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  code.insert(code.end(), kMessage, kMessage + sizeof kMessage - 1);
  const uint32_t loadSize = headerParas * 16 + uint32_t(code.size());
  w.bytes("MZ", 2);
  w.u16(uint16_t(loadSize % 512));          // bytes on the last page
  w.u16(uint16_t((loadSize + 511) / 512));  // pages
  w.u16(0);                                 // relocations
  w.u16(headerParas);
  w.u16(0x0010);  // minimum extra paragraphs
  w.u16(0xFFFF);  // maximum extra paragraphs
  w.u16(0);       // SS
  w.u16(0x00B8);  // SP
  w.u16(0);       // checksum
  w.u16(0);       // IP
  w.u16(0);       // CS
  w.u16(0x0040);  // relocation table offset: 0x40 marks a new-format executable
  w.u16(0);       // overlay
  while (w.b.size() < 0x3C) w.u8(0);
  w.u32(kNeHeaderOffset);
  w.bytes(code.data(), code.size());
  while (w.b.size() < kNeHeaderOffset) w.u8(0);
}

bool NameOk(std::string_view name, std::string* error, const char* what) {
  if (name.empty() || name.size() > 255) {
    *error = std::string(what) + " must be 1 to 255 characters: \"" + std::string(name) + "\"";
    return false;
  }
  return true;
}

}  // namespace

bool WriteImage(const ImageLayout& layout, std::vector<uint8_t>* out, std::string* error) {
  if (!NameOk(layout.moduleName, error, "the module name")) return false;
  if (layout.description.size() > 255) return *error = "the description is over 255 characters", false;
  if (layout.alignShift < 1 || layout.alignShift > 12) return *error = "the alignment shift must be 1 to 12", false;
  if (layout.segments.size() > 254) return *error = "too many segments", false;
  if (layout.autoDataSegment > layout.segments.size() || layout.entrySegment > layout.segments.size())
    return *error = "the entry or data segment does not exist", false;
  for (const auto& e : layout.exports) {
    if (!NameOk(e.name, error, "an exported name")) return false;
    if (e.segment < 1 || e.segment > layout.segments.size())
      return *error = "export " + e.name + " names a segment that does not exist", false;
  }
  for (const auto& m : layout.imports)
    if (!NameOk(m, error, "an imported module name")) return false;
  for (const auto& s : layout.segments) {
    if (s.data.size() > 0x10000) return *error = "a segment is over 64 KB", false;
    if (s.relocations.size() > 0xFFFF) return *error = "a segment has too many relocations", false;
    for (const auto& r : s.relocations)
      if (size_t(r.offset) + 4 > s.data.size() || r.module < 1 || r.module > layout.imports.size())
        return *error = "a relocation points outside its segment or names no imported module", false;
  }

  const uint32_t unit = 1u << layout.alignShift;
  Writer w;
  WriteStub(w);
  const size_t ne = w.b.size();
  w.b.resize(ne + kNeHeaderSize, 0);

  // Segment table; the sector offsets are patched once the data is placed.
  const size_t segTab = w.b.size();
  for (const auto& s : layout.segments) {
    w.u16(0);
    w.u16(uint16_t(s.data.size()));  // 0 means 64 KB
    w.u16(uint16_t(s.relocations.empty() ? s.flags & ~kSegRelocInfo : s.flags | kSegRelocInfo));
    w.u16(s.minAlloc ? s.minAlloc : uint16_t(s.data.size()));
  }

  // Resource table, types in order of first appearance.
  const size_t rsrcTab = w.b.size();
  std::vector<ResId> types;
  for (const auto& r : layout.resources) {
    if (r.type.isInt() ? r.type.id > 0x7FFF : !NameOk(r.type.name, error, "a resource type name")) {
      if (error->empty()) *error = "bad resource type";
      return false;
    }
    if (r.name.isInt() ? r.name.id > 0x7FFF : !NameOk(r.name.name, error, "a resource name")) {
      if (error->empty()) *error = "bad resource name";
      return false;
    }
    if (r.data.size() > (size_t(0xFFFF) << layout.alignShift))
      return *error = "resource " + r.type.ToString(true) + " " + r.name.ToString() + " is too large", false;
    for (const auto& o : layout.resources) {
      if (&o == &r) break;
      if (o.type == r.type && o.name == r.name)
        return *error = "resource " + r.type.ToString(true) + " " + r.name.ToString() + " is defined twice", false;
    }
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  }
  std::vector<size_t> dataSlots(layout.resources.size());
  std::vector<std::pair<size_t, std::string>> namePatches;  // where a name offset goes, which name
  if (!layout.resources.empty()) {
    w.u16(layout.alignShift);
    for (const auto& t : types) {
      size_t count = 0;
      for (const auto& r : layout.resources) count += r.type == t;
      if (t.isInt())
        w.u16(uint16_t(0x8000 | t.id));
      else
        namePatches.emplace_back(w.b.size(), t.name), w.u16(0);
      w.u16(uint16_t(count));
      w.u32(0);
      for (size_t i = 0; i < layout.resources.size(); i++) {
        const auto& r = layout.resources[i];
        if (!(r.type == t)) continue;
        dataSlots[i] = w.b.size();
        w.u16(0);
        w.u16(uint16_t((r.data.size() + unit - 1) >> layout.alignShift));
        w.u16(r.flags);
        if (r.name.isInt())
          w.u16(uint16_t(0x8000 | r.name.id));
        else
          namePatches.emplace_back(w.b.size(), r.name.name), w.u16(0);
        w.u32(0);
      }
    }
    w.u16(0);
    std::map<std::string, uint16_t> placed;
    for (const auto& [at, name] : namePatches) {
      auto it = placed.find(name);
      if (it == placed.end()) {
        it = placed.emplace(name, uint16_t(w.b.size() - rsrcTab)).first;
        w.pascal(name);
      }
      w.put16(at, it->second);
    }
    w.u8(0);
  }

  const size_t resNameTab = w.b.size();
  w.pascal(Upper(layout.moduleName));
  w.u16(0);
  for (size_t i = 0; i < layout.exports.size(); i++) w.pascal(Upper(layout.exports[i].name)), w.u16(uint16_t(i + 1));
  w.u8(0);

  const size_t modRefTab = w.b.size();
  w.b.resize(w.b.size() + 2 * layout.imports.size(), 0);
  const size_t impNameTab = w.b.size();
  w.u8(0);  // offset 0 of the imported names is an empty name
  for (size_t i = 0; i < layout.imports.size(); i++) {
    w.put16(modRefTab + 2 * i, uint16_t(w.b.size() - impNameTab));
    w.pascal(Upper(layout.imports[i]));
  }

  // Entry table: bundles of fixed-segment entries, one bundle per run of the same segment.
  const size_t entryTab = w.b.size();
  for (size_t i = 0; i < layout.exports.size();) {
    size_t j = i;
    while (j < layout.exports.size() && j - i < 255 && layout.exports[j].segment == layout.exports[i].segment) j++;
    w.u8(uint8_t(j - i));
    w.u8(uint8_t(layout.exports[i].segment));
    for (; i < j; i++) w.u8(0x01), w.u16(layout.exports[i].offset);  // exported, shared data
  }
  w.u8(0);
  const size_t entryLen = w.b.size() - entryTab;

  const size_t nonResTab = w.b.size();
  w.pascal(layout.description);
  w.u16(0);
  w.u8(0);
  const size_t nonResLen = w.b.size() - nonResTab;

  if (w.b.size() - ne > kMaxTable) return *error = "the header tables exceed 64 KB", false;

  for (size_t i = 0; i < layout.segments.size(); i++) {
    const auto& s = layout.segments[i];
    if (s.data.empty()) continue;
    w.align(unit);
    if ((w.b.size() >> layout.alignShift) > 0xFFFF)
      return *error = "the segments lie beyond what the alignment shift can address", false;
    w.put16(segTab + 8 * i, uint16_t(w.b.size() >> layout.alignShift));
    w.bytes(s.data.data(), s.data.size());
    if (!s.relocations.empty()) {
      w.u16(uint16_t(s.relocations.size()));
      for (const auto& r : s.relocations) {
        w.u8(3);  // a 32-bit far pointer
        w.u8(1);  // to an entry imported by ordinal
        w.u16(r.offset);
        w.u16(r.module);
        w.u16(r.ordinal);
      }
    }
  }
  for (size_t i = 0; i < layout.resources.size(); i++) {
    const auto& r = layout.resources[i];
    w.align(unit);
    if ((w.b.size() >> layout.alignShift) > 0xFFFF)
      return *error = "the resources lie beyond what the alignment shift can address", false;
    w.put16(dataSlots[i], uint16_t(w.b.size() >> layout.alignShift));
    w.bytes(r.data.data(), r.data.size());
    w.align(unit);
  }

  // The NE header.
  size_t h = ne;
  auto H8 = [&](uint8_t v) { w.b[h++] = v; };
  auto H16 = [&](uint16_t v) { w.put16(h, v), h += 2; };
  auto H32 = [&](uint32_t v) { w.put32(h, v), h += 4; };
  H8('N'), H8('E');
  H8(5), H8(1);  // linker version
  H16(uint16_t(entryTab - ne));
  H16(uint16_t(entryLen));
  H32(0);  // CRC
  H16(layout.flags);
  H16(layout.autoDataSegment);
  H16(layout.heapSize);
  H16(layout.stackSize);
  H32((uint32_t(layout.entrySegment) << 16) | layout.entryOffset);  // CS:IP
  H32((uint32_t(layout.autoDataSegment) << 16) | 0);                // SS:SP, SP 0 = top of the data segment
  H16(uint16_t(layout.segments.size()));
  H16(uint16_t(layout.imports.size()));
  H16(uint16_t(nonResLen));
  H16(uint16_t(segTab - ne));
  H16(uint16_t(rsrcTab - ne));
  H16(uint16_t(resNameTab - ne));
  H16(uint16_t(modRefTab - ne));
  H16(uint16_t(impNameTab - ne));
  H32(uint32_t(nonResTab));
  H16(0);  // movable entries: every entry is in a fixed-segment bundle
  H16(layout.alignShift);
  H16(uint16_t(layout.resources.size()));
  H8(2);           // target: Windows
  H8(0);           // other flags
  H16(0), H16(0);  // gangload area
  H16(0);          // minimum code swap area
  H16(0x030A);     // expected Windows version 3.10

  if (layout.fileLength) {
    // Sector numbers are 16-bit: a longer file holds nothing its tables could
    // point at, only zeros, and would be made whole in memory.
    const uint64_t most = uint64_t(0x10000) << layout.alignShift;
    if (layout.fileLength > most)
      return *error = "the fixed length of " + std::to_string(layout.fileLength) + " bytes is more than the " +
                      std::to_string(most) + " an image aligned to " + std::to_string(unit) + " bytes can address",
             false;
    if (w.b.size() > layout.fileLength)
      return *error = "the image needs " + std::to_string(w.b.size()) + " bytes, more than its fixed length of " +
                      std::to_string(layout.fileLength) + " (" + std::to_string(w.b.size() - layout.fileLength) +
                      " bytes too many)",
             false;
    w.b.resize(layout.fileLength, 0);
  }
  *out = std::move(w.b);
  return true;
}

}  // namespace win16::ne
