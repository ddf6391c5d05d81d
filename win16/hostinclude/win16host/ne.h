// New-executable (NE) images: the 16-bit Windows executable format, as the
// host-side tools and the resource calls see it. The writer lays out an MZ stub,
// the NE header with its tables, the segments and the resources; the reader
// parses the headers and the resource table of an existing file and checks
// every offset against the file's length, so a damaged image is rejected with
// a reason instead of being read past its end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win16::ne {

// A resource type or name: an integer id (1 to 0x7FFF) or a name. Names are
// kept upper case, as the resource compiler stores them and FindResource looks
// them up.
struct ResId {
  uint16_t id = 0;   // non-zero: an integer id
  std::string name;  // otherwise: the name

  static ResId Int(uint16_t id);
  static ResId Name(std::string_view name);
  // "300", "#300" or a name; well-known type names (DIALOG, ICON, ...) when `isType`.
  static bool Parse(std::string_view text, bool isType, ResId* out, std::string* error);
  bool isInt() const { return id != 0; }
  std::string ToString(bool isType = false) const;
  bool operator==(const ResId& other) const { return id == other.id && name == other.name; }
};

// Predefined resource types.
enum : uint16_t {
  kRtCursor = 1,
  kRtBitmap = 2,
  kRtIcon = 3,
  kRtMenu = 4,
  kRtDialog = 5,
  kRtString = 6,
  kRtFontDir = 7,
  kRtFont = 8,
  kRtAccelerator = 9,
  kRtRcData = 10,
  kRtGroupCursor = 12,
  kRtGroupIcon = 14,
};

// Resource and segment flags.
enum : uint16_t {
  kResMoveable = 0x0010,
  kResPure = 0x0020,
  kResPreload = 0x0040,
  kResDiscardable = 0x1000,
  kSegData = 0x0001,
  kSegMoveable = 0x0010,
  kSegPreload = 0x0040,
  kSegRelocInfo = 0x0100,
  kSegDiscardable = 0x1000,
};

// --- Writing ------------------------------------------------------------------

// A fixup the loader applies to a segment: here, a far pointer (source type 3)
// at `offset` that receives the address of an imported entry (module index
// into the module reference table, 1-based, and the entry's ordinal).
struct Relocation {
  uint16_t offset = 0;
  uint16_t module = 1;
  uint16_t ordinal = 1;
};

struct Segment {
  std::vector<uint8_t> data;
  uint16_t flags = 0;     // kSegData for a data segment
  uint16_t minAlloc = 0;  // bytes to allocate; 0 means the data's length
  std::vector<Relocation> relocations;  // written after the data, with kSegRelocInfo set
};

struct Export {
  std::string name;
  uint16_t segment = 1;  // 1-based
  uint16_t offset = 0;
};

struct Resource {
  ResId type;
  ResId name;
  uint16_t flags = kResMoveable | kResPure;
  std::vector<uint8_t> data;
};

struct ImageLayout {
  std::string moduleName;   // the first resident name
  std::string description;  // the first non-resident name
  uint16_t alignShift = 4;  // file alignment of segments and resources: 1 << alignShift bytes
  uint16_t flags = 0x0302;  // multiple data, uses the windowing interface
  uint16_t heapSize = 0x0400;
  uint16_t stackSize = 0x2000;
  uint16_t autoDataSegment = 0;  // 1-based; 0: none
  uint16_t entrySegment = 0;     // 1-based CS of the entry point; 0: none
  uint16_t entryOffset = 0;
  std::vector<std::string> imports;  // module reference table
  std::vector<Export> exports;       // ordinals 1, 2, ... in this order
  std::vector<Segment> segments;
  std::vector<Resource> resources;
  uint32_t fileLength = 0;  // pad with zeros to exactly this length; 0: no padding
};

// Lays out the image. False with a reason (a table over 64 KB, a resource that
// does not fit into fileLength, a name too long, ...).
bool WriteImage(const ImageLayout& layout, std::vector<uint8_t>* out, std::string* error);

// --- Reading ------------------------------------------------------------------

struct ResourceEntry {
  ResId type;
  ResId name;
  uint32_t offset = 0;  // file offset of the data
  uint32_t length = 0;  // bytes, a whole number of alignment units
  uint16_t flags = 0;
};

struct SegmentEntry {
  uint32_t offset = 0;  // 0: no data in the file
  uint32_t length = 0;
  uint16_t flags = 0;
  uint32_t minAlloc = 0;
  uint16_t relocations = 0;  // fixup records after the data
};

struct ImageInfo {
  uint32_t neOffset = 0;
  std::string moduleName;
  std::string description;
  uint16_t segmentShift = 0;
  uint16_t resourceShift = 0;
  std::vector<SegmentEntry> segments;
  std::vector<ResourceEntry> resources;
  size_t cutResources = 0;  // left out: their data lies outside the file
};

// Fills n bytes at a file offset; false when they cannot be read.
using ReadAt = std::function<bool(uint64_t offset, size_t n, uint8_t* out)>;

// Parses the headers and the resource table of an image of `fileSize` bytes.
// Every table must lie inside the file. A resource whose data lies (partly)
// outside it is an error too, unless `skipCut` is set: then it is left out of
// info->resources and counted in info->cutResources, as a loader serves the
// resources of a truncated file that still lie inside it.
bool ReadImage(uint64_t fileSize, const ReadAt& read, ImageInfo* info, std::string* error, bool skipCut = false);
bool ReadImage(std::span<const uint8_t> file, ImageInfo* info, std::string* error, bool skipCut = false);
bool ReadImageFile(const std::string& hostPath, ImageInfo* info, std::string* error, bool skipCut = false);

// The entry for a type and name (names compared without regard to case); null if absent.
const ResourceEntry* FindEntry(const ImageInfo& info, const ResId& type, const ResId& name);

// --- Resource formats -------------------------------------------------------------

// The message-string table: a 16-bit count N, N 16-bit offsets, then the texts,
// each NUL-terminated, zero-filled to `length` bytes.
bool BuildMessageTable(const std::vector<std::string>& texts, size_t length, std::vector<uint8_t>* out,
                       std::string* error);

// Dialog templates: see dlgtemplate.h.

// A 32x32 16-colour icon from text art: 32 rows of 32 characters, a hex digit
// (an index into the standard 16-colour palette) or '.' for transparent.
// Produces the icon image (RT_ICON) and the group directory (RT_GROUP_ICON)
// that names it by `iconId`.
bool BuildIcon(const std::vector<std::string>& art, uint16_t iconId, std::vector<uint8_t>* image,
               std::vector<uint8_t>* group, std::string* error);

// --- The resource script -----------------------------------------------------------

// Codes a resource for the `compressed` statement: the 4-byte decoded size, then the stream.
using Encoder = std::function<bool(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error)>;

// Compiles the script in `scriptPath` (see res/README.md for the language) into an image.
bool CompileScript(const std::string& scriptPath, const Encoder& encode, std::vector<uint8_t>* out,
                   std::string* error);

}  // namespace win16::ne
