// NE image reader: the headers and the resource table of an existing image,
// every offset checked against the file's length (the layout is the one the
// image builder writes; see nebuild.h).
//
// Resource table: WORD alignment shift; then per type a TYPEINFO (WORD type id,
// 0x8000 | n for an integer type or else an offset of its name from the table's
// start; WORD count; DWORD reserved) followed by `count` NAMEINFOs (WORD offset
// and WORD length in alignment units, WORD flags, WORD id coded like the type,
// DWORD reserved); a WORD 0 ends the types; then the names as length-prefixed
// strings, ended by a zero byte.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "win16host/text.h"
#include "win16host/ne.h"

namespace win16::ne {
namespace {

constexpr size_t kNeHeaderSize = 0x40;

using text::Upper;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The high word is widened before the shift, so a set top bit does not run into the sign of an
// int.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (uint32_t(Get16(p + 2)) << 16); }

}  // namespace

ResId ResId::Int(uint16_t id) {
  ResId r;
  r.id = id;
  return r;
}

ResId ResId::Name(std::string_view name) {
  ResId r;
  // Names are stored in upper case, so that two ids can be compared exactly and still match in any
  // case.
  r.name = Upper(name);
  return r;
}

namespace {
struct TypeName {
  const char* name;
  uint16_t id;
};
constexpr TypeName kTypeNames[] = {
    {"CURSOR", kRtCursor},
    {"BITMAP", kRtBitmap},
    {"ICON", kRtIcon},
    {"MENU", kRtMenu},
    {"DIALOG", kRtDialog},
    {"STRING", kRtString},
    {"FONTDIR", kRtFontDir},
    {"FONT", kRtFont},
    {"ACCELERATOR", kRtAccelerator},
    {"RCDATA", kRtRcData},
    {"GROUP_CURSOR", kRtGroupCursor},
    {"GROUP_ICON", kRtGroupIcon},
};
}  // namespace

bool ResId::Parse(std::string_view text, bool isType, ResId* out, std::string* error) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  // "12" and "#12" both give the integer 12. A lone "#" or a mixed text such as "12A" is not all
  // digits and goes on as a name.
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // More than six digits are not converted but replaced by a value the range check refuses, so
    // stoul cannot overflow. Leading zeros count as digits: "000001" is 1, "0000001" is out of
    // range.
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
    // Only a type can be given by a predefined name; "icon" as a resource's own name stays a name.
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

// --- Reading ------------------------------------------------------------------

namespace {

// Wraps the caller's read function with bounds checks and messages. It keeps a reference to that
// function and the error pointer, so it must not outlive the ReadImage call that made it.
struct Reader {
  uint64_t size;
  const ReadAt& read;
  std::string* error;

  bool Fail(const std::string& why) {
    *error = why;
    return false;
  }
  bool Get(uint64_t off, size_t n, uint8_t* out, const char* what) {
    // Comparing n with size - off, after off is known to be no larger than size, avoids the
    // overflow that off + n could have with offsets taken from the file.
    if (off > size || n > size - off) return Fail(std::string(what) + " lies outside the file");
    if (!read(off, n, out)) return Fail(std::string("cannot read ") + what);
    return true;
  }
  // A length-prefixed string.
  bool Pascal(uint64_t off, std::string* s, const char* what) {
    uint8_t len;
    if (!Get(off, 1, &len, what)) return false;
    s->assign(len, '\0');
    // The length byte has been read already; an empty string needs no second read, which could
    // otherwise be asked for at the very end of the file.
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
  // The MZ header holds the file offset of the NE header here. Table offsets taken from the NE
  // header below are relative to it, except where noted.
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
  // With a shift of at most 15 the largest offset, 0xFFFF << 15 = 0x7FFF8000, still fits 32 bits.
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
      // A length word of 0 stands for 64 KB, which 16 bits cannot hold; the minimum allocation is
      // read the same way.
      s.length = Get16(p + 2) ? Get16(p + 2) : 0x10000;
      s.flags = Get16(p + 4);
      s.minAlloc = Get16(p + 6) ? Get16(p + 6) : 0x10000;
      // An offset of 0 means the segment has no bytes in the file. This must follow the line above
      // it that turns a length word of 0 into 0x10000, and it lets such a segment skip the bounds
      // and relocation checks.
      if (s.offset == 0) s.length = 0;
      if (s.offset && (s.offset > fileSize || s.length > fileSize - s.offset))
        return r.Fail("segment " + std::to_string(i + 1) + " lies outside the file");
      if (s.offset && (s.flags & kSegRelocInfo)) {
        uint8_t count[2];
        if (!r.Get(uint64_t(s.offset) + s.length, 2, count, "a segment's relocation count")) return false;
        s.relocations = uint16_t(count[0] | count[1] << 8);
        // The relocations follow the segment's bytes: a count word, then 8 bytes each. Three of
        // them take 2 + 24 = 26 bytes after the segment's end.
        if (uint64_t(s.offset) + s.length + 2 + 8ull * s.relocations > fileSize)
          return r.Fail("the relocations of segment " + std::to_string(i + 1) + " lie outside the file");
      }
      info->segments.push_back(s);
    }
  }

  // Module name and description.
  if (!r.Pascal(uint64_t(ne) + resNameTab, &info->moduleName, "the resident name table")) return false;
  // This offset counts from the start of the file, not from the NE header. With a table length of
  // 0 the description stays empty.
  if (nonResLen && !r.Pascal(nonResTab, &info->description, "the non-resident name table")) return false;

  // Resource table: it ends where the resident names begin.
  if (rsrcTab == resNameTab) return true;  // no resources
  if (rsrcTab < kNeHeaderSize || rsrcTab > resNameTab)
    return r.Fail("the resource table offset is inconsistent with the resident name table");
  // The table has no length field, so its size is the distance to the resident names. The checks
  // below measure each entry and name against this buffer.
  std::vector<uint8_t> t(resNameTab - rsrcTab);
  if (!r.Get(uint64_t(ne) + rsrcTab, t.size(), t.data(), "the resource table")) return false;
  if (t.size() < 4) return r.Fail("the resource table is too short");
  info->resourceShift = Get16(t.data());
  if (info->resourceShift > 15) return r.Fail("the resource alignment shift is out of range");
  const int shift = info->resourceShift;

  auto name = [&](uint16_t v, ResId* out) {
    // The top bit marks an integer id: 0x8003 is 3. Without it the value is the offset of a name
    // from the table's start, so 0x8000 would be integer 0, which is refused.
    if (v & 0x8000) {
      *out = ResId::Int(uint16_t(v & 0x7FFF));
      if (!out->id) return r.Fail("a resource has the integer id 0");
      return true;
    }
    // Offsets 0 and 1 hold the alignment shift, so no name can start there.
    if (v < 2 || v >= t.size()) return r.Fail("a resource name lies outside the resource table");
    size_t len = t[v];
    if (len == 0 || v + 1 + len > t.size()) return r.Fail("a resource name runs past the resource table");
    *out = ResId::Name(std::string_view(reinterpret_cast<const char*>(&t[v + 1]), len));
    return true;
  };

  size_t p = 2;
  for (;;) {
    // The terminating zero word must lie inside the table; running out of bytes before it is an
    // error, not an end.
    if (p + 2 > t.size()) return r.Fail("the resource table is not terminated");
    const uint16_t typeId = Get16(&t[p]);
    if (typeId == 0) break;
    if (p + 8 > t.size()) return r.Fail("a resource type entry runs past the resource table");
    ResId type;
    if (!name(typeId, &type)) return false;
    const uint16_t count = Get16(&t[p + 2]);
    p += 8;
    // The whole run of 12-byte entries is checked once here, so the loop below can index them
    // without further checks. The subtraction cannot wrap, as p + 8 was checked before p moved.
    if (size_t(count) * 12 > t.size() - p)
      return r.Fail("the resources of type " + type.ToString(true) + " run past the resource table");
    // The step over an entry is in the loop header, so that a skipped entry also moves p on.
    for (uint16_t i = 0; i < count; i++, p += 12) {
      ResourceEntry e;
      e.type = type;
      e.offset = uint32_t(Get16(&t[p])) << shift;
      e.length = uint32_t(Get16(&t[p + 2])) << shift;
      e.flags = Get16(&t[p + 4]);
      if (!name(Get16(&t[p + 6]), &e.name)) return false;
      if (e.offset > fileSize || e.length > fileSize - e.offset) {
        // With skipCut, a resource reaching past the file's end is counted and left out, while
        // damage to the table itself still fails the read.
        if (skipCut) {
          info->cutResources++;
          continue;
        }
        return r.Fail("resource " + e.type.ToString(true) + " " + e.name.ToString() + " lies outside the file");
      }
      // An empty resource covers no bytes, so its offset may lie anywhere in the file.
      if (e.length && e.offset < uint64_t(ne) + kNeHeaderSize)
        return r.Fail("resource " + e.type.ToString(true) + " " + e.name.ToString() + " overlaps the headers");
      info->resources.push_back(std::move(e));
    }
  }
  return true;
}

bool ReadImage(std::span<const uint8_t> file, ImageInfo* info, std::string* error, bool skipCut) {
  // The span is copied but its bytes are not; they need to stay in place only until ReadImage
  // returns.
  ReadAt read = [file](uint64_t off, size_t n, uint8_t* out) {
    if (off > file.size() || n > file.size() - off) return false;
    std::memcpy(out, file.data() + off, n);
    return true;
  };
  return ReadImage(file.size(), read, info, error, skipCut);
}

bool ReadImageFile(const std::string& hostPath, ImageInfo* info, std::string* error, bool skipCut) {
  std::error_code ec;
  // Opening a folder can succeed on some systems and fail only on reading, so it is refused here.
  // A missing path passes this test and gets the message about opening.
  if (std::filesystem::exists(hostPath, ec) && !std::filesystem::is_regular_file(hostPath, ec))
    return *error = hostPath + " is not a file", false;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return *error = "cannot open " + hostPath, false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return *error = "cannot read " + hostPath, false;
  ReadAt read = [&in](uint64_t off, size_t n, uint8_t* out) {
    // A short read leaves the stream in a failed state, in which later seeks and reads would fail
    // too, so the state is reset first.
    in.clear();
    in.seekg(std::streamoff(off));
    in.read(reinterpret_cast<char*>(out), std::streamsize(n));
    return in.gcount() == std::streamsize(n);
  };
  return ReadImage(uint64_t(size), read, info, error, skipCut);
}

const ResourceEntry* FindEntry(const ImageInfo& info, const ResId& type, const ResId& name) {
  // Passing a name through ResId::Name puts it in upper case, so an id whose name field was set by
  // hand still matches the entries read.
  const ResId t = type.isInt() ? type : ResId::Name(type.name);
  const ResId n = name.isInt() ? name : ResId::Name(name.name);
  for (const auto& e : info.resources)
    if (e.type == t && e.name == n) return &e;
  return nullptr;
}

}  // namespace win16::ne
