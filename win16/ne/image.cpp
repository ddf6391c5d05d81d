// NE image writer and reader.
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
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "win16host/ne.h"
#include "../text.h"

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

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (uint32_t(Get16(p + 2)) << 16); }

// The real-mode stub: push cs / pop ds / mov dx, msg / mov ah, 9 / int 21h /
// mov ax, 4C01h / int 21h, then the '$'-terminated message.
void WriteStub(Writer& w) {
  static const char kMessage[] = "This program needs Windows 3.1.\r\n$";
  const uint16_t headerParas = 4;
  std::vector<uint8_t> code = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  code.insert(code.end(), kMessage, kMessage + sizeof kMessage - 1);
  const uint32_t loadSize = headerParas * 16 + uint32_t(code.size());
  w.bytes("MZ", 2);
  w.u16(uint16_t(loadSize % 512));        // bytes on the last page
  w.u16(uint16_t((loadSize + 511) / 512));  // pages
  w.u16(0);                               // relocations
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

ResId ResId::Int(uint16_t id) {
  ResId r;
  r.id = id;
  return r;
}

ResId ResId::Name(std::string_view name) {
  ResId r;
  r.name = Upper(name);
  return r;
}

namespace {
struct TypeName {
  const char* name;
  uint16_t id;
};
constexpr TypeName kTypeNames[] = {
    {"CURSOR", kRtCursor},       {"BITMAP", kRtBitmap},       {"ICON", kRtIcon},
    {"MENU", kRtMenu},           {"DIALOG", kRtDialog},       {"STRING", kRtString},
    {"FONTDIR", kRtFontDir},     {"FONT", kRtFont},           {"ACCELERATOR", kRtAccelerator},
    {"RCDATA", kRtRcData},       {"GROUP_CURSOR", kRtGroupCursor}, {"GROUP_ICON", kRtGroupIcon},
};
}  // namespace

bool ResId::Parse(std::string_view text, bool isType, ResId* out, std::string* error) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned long v = digits.size() > 6 ? 0x10000 : std::stoul(std::string(digits));
    if (v < 1 || v > 0x7FFF) {
      *error = "integer id out of range (1 to 32767): " + std::string(text);
      return false;
    }
    *out = Int(uint16_t(v));
    return true;
  }
  if (text.empty() || text.size() > 255) {
    *error = "a resource name must be 1 to 255 characters";
    return false;
  }
  if (isType) {
    std::string up = Upper(text);
    for (const auto& t : kTypeNames)
      if (up == t.name) {
        *out = Int(t.id);
        return true;
      }
  }
  *out = Name(text);
  return true;
}

std::string ResId::ToString(bool isType) const {
  if (!isInt()) return name;
  if (isType)
    for (const auto& t : kTypeNames)
      if (t.id == id) return t.name;
  return std::to_string(id);
}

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
  H32((uint32_t(layout.autoDataSegment) << 16) | 0);               // SS:SP, SP 0 = top of the data segment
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
  H8(2);     // target: Windows
  H8(0);  // other flags
  H16(0), H16(0);  // gangload area
  H16(0);          // minimum code swap area
  H16(0x030A);     // expected Windows version 3.10

  if (layout.fileLength) {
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

// --- Reading ------------------------------------------------------------------

namespace {

struct Reader {
  uint64_t size;
  const ReadAt& read;
  std::string* error;

  bool Fail(const std::string& why) {
    *error = why;
    return false;
  }
  bool Get(uint64_t off, size_t n, uint8_t* out, const char* what) {
    if (off > size || n > size - off) return Fail(std::string(what) + " lies outside the file");
    if (!read(off, n, out)) return Fail(std::string("cannot read ") + what);
    return true;
  }
  // A length-prefixed string.
  bool Pascal(uint64_t off, std::string* s, const char* what) {
    uint8_t len;
    if (!Get(off, 1, &len, what)) return false;
    s->assign(len, '\0');
    return len == 0 || Get(off + 1, len, reinterpret_cast<uint8_t*>(s->data()), what);
  }
};

}  // namespace

bool ReadImage(uint64_t fileSize, const ReadAt& read, ImageInfo* info, std::string* error, bool skipCut) {
  Reader r{fileSize, read, error};
  *info = ImageInfo();
  uint8_t mz[0x40];
  if (fileSize < sizeof mz) return r.Fail("the file is too short for an executable header");
  if (!r.Get(0, sizeof mz, mz, "the MZ header")) return false;
  if (mz[0] != 'M' || mz[1] != 'Z') return r.Fail("not an executable: no MZ signature");
  const uint32_t ne = Get32(mz + 0x3C);
  uint8_t h[kNeHeaderSize];
  if (!r.Get(ne, sizeof h, h, "the NE header")) return false;
  if (h[0] != 'N' || h[1] != 'E') return r.Fail("not a 16-bit Windows executable: no NE signature");
  info->neOffset = ne;

  const uint16_t segCount = Get16(h + 0x1C);
  const uint16_t segTab = Get16(h + 0x22);
  const uint16_t rsrcTab = Get16(h + 0x24);
  const uint16_t resNameTab = Get16(h + 0x26);
  const uint32_t nonResTab = Get32(h + 0x2C);
  const uint16_t nonResLen = Get16(h + 0x20);
  info->segmentShift = Get16(h + 0x32);
  if (info->segmentShift > 15) return r.Fail("the segment alignment shift is out of range");
  if (resNameTab < kNeHeaderSize) return r.Fail("the resident name table overlaps the NE header");

  // Segments.
  if (segCount) {
    if (segTab < kNeHeaderSize) return r.Fail("the segment table overlaps the NE header");
    std::vector<uint8_t> st(size_t(segCount) * 8);
    if (!r.Get(uint64_t(ne) + segTab, st.size(), st.data(), "the segment table")) return false;
    for (size_t i = 0; i < segCount; i++) {
      const uint8_t* p = &st[8 * i];
      SegmentEntry s;
      s.offset = uint32_t(Get16(p)) << info->segmentShift;
      s.length = Get16(p + 2) ? Get16(p + 2) : 0x10000;
      s.flags = Get16(p + 4);
      s.minAlloc = Get16(p + 6) ? Get16(p + 6) : 0x10000;
      if (s.offset == 0) s.length = 0;
      if (s.offset && (s.offset > fileSize || s.length > fileSize - s.offset))
        return r.Fail("segment " + std::to_string(i + 1) + " lies outside the file");
      if (s.offset && (s.flags & kSegRelocInfo)) {
        uint8_t count[2];
        if (!r.Get(uint64_t(s.offset) + s.length, 2, count, "a segment's relocation count")) return false;
        s.relocations = uint16_t(count[0] | count[1] << 8);
        if (uint64_t(s.offset) + s.length + 2 + 8ull * s.relocations > fileSize)
          return r.Fail("the relocations of segment " + std::to_string(i + 1) + " lie outside the file");
      }
      info->segments.push_back(s);
    }
  }

  // Module name and description.
  if (!r.Pascal(uint64_t(ne) + resNameTab, &info->moduleName, "the resident name table")) return false;
  if (nonResLen && !r.Pascal(nonResTab, &info->description, "the non-resident name table")) return false;

  // Resource table: it ends where the resident names begin.
  if (rsrcTab == resNameTab) return true;  // no resources
  if (rsrcTab < kNeHeaderSize || rsrcTab > resNameTab)
    return r.Fail("the resource table offset is inconsistent with the resident name table");
  std::vector<uint8_t> t(resNameTab - rsrcTab);
  if (!r.Get(uint64_t(ne) + rsrcTab, t.size(), t.data(), "the resource table")) return false;
  if (t.size() < 4) return r.Fail("the resource table is too short");
  info->resourceShift = Get16(t.data());
  if (info->resourceShift > 15) return r.Fail("the resource alignment shift is out of range");
  const int shift = info->resourceShift;

  auto name = [&](uint16_t v, ResId* out) {
    if (v & 0x8000) {
      *out = ResId::Int(uint16_t(v & 0x7FFF));
      if (!out->id) return r.Fail("a resource has the integer id 0");
      return true;
    }
    if (v < 2 || v >= t.size()) return r.Fail("a resource name lies outside the resource table");
    size_t len = t[v];
    if (len == 0 || v + 1 + len > t.size()) return r.Fail("a resource name runs past the resource table");
    *out = ResId::Name(std::string_view(reinterpret_cast<const char*>(&t[v + 1]), len));
    return true;
  };

  size_t p = 2;
  for (;;) {
    if (p + 2 > t.size()) return r.Fail("the resource table is not terminated");
    const uint16_t typeId = Get16(&t[p]);
    if (typeId == 0) break;
    if (p + 8 > t.size()) return r.Fail("a resource type entry runs past the resource table");
    ResId type;
    if (!name(typeId, &type)) return false;
    const uint16_t count = Get16(&t[p + 2]);
    p += 8;
    if (size_t(count) * 12 > t.size() - p) return r.Fail("the resources of type " + type.ToString(true) +
                                                         " run past the resource table");
    for (uint16_t i = 0; i < count; i++, p += 12) {
      ResourceEntry e;
      e.type = type;
      e.offset = uint32_t(Get16(&t[p])) << shift;
      e.length = uint32_t(Get16(&t[p + 2])) << shift;
      e.flags = Get16(&t[p + 4]);
      if (!name(Get16(&t[p + 6]), &e.name)) return false;
      if (e.offset > fileSize || e.length > fileSize - e.offset) {
        if (skipCut) {
          info->cutResources++;
          continue;
        }
        return r.Fail("resource " + e.type.ToString(true) + " " + e.name.ToString() + " lies outside the file");
      }
      if (e.length && e.offset < uint64_t(ne) + kNeHeaderSize)
        return r.Fail("resource " + e.type.ToString(true) + " " + e.name.ToString() + " overlaps the headers");
      info->resources.push_back(std::move(e));
    }
  }
  return true;
}

bool ReadImage(std::span<const uint8_t> file, ImageInfo* info, std::string* error, bool skipCut) {
  ReadAt read = [file](uint64_t off, size_t n, uint8_t* out) {
    if (off > file.size() || n > file.size() - off) return false;
    std::memcpy(out, file.data() + off, n);
    return true;
  };
  return ReadImage(file.size(), read, info, error, skipCut);
}

bool ReadImageFile(const std::string& hostPath, ImageInfo* info, std::string* error, bool skipCut) {
  std::error_code ec;
  if (std::filesystem::exists(hostPath, ec) && !std::filesystem::is_regular_file(hostPath, ec)) return *error = hostPath + " is not a file", false;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return *error = "cannot open " + hostPath, false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return *error = "cannot read " + hostPath, false;
  ReadAt read = [&in](uint64_t off, size_t n, uint8_t* out) {
    in.clear();
    in.seekg(std::streamoff(off));
    in.read(reinterpret_cast<char*>(out), std::streamsize(n));
    return in.gcount() == std::streamsize(n);
  };
  return ReadImage(uint64_t(size), read, info, error, skipCut);
}

const ResourceEntry* FindEntry(const ImageInfo& info, const ResId& type, const ResId& name) {
  const ResId t = type.isInt() ? type : ResId::Name(type.name);
  const ResId n = name.isInt() ? name : ResId::Name(name.name);
  for (const auto& e : info.resources)
    if (e.type == t && e.name == n) return &e;
  return nullptr;
}

}  // namespace win16::ne
