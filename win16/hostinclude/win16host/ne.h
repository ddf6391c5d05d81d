// New-executable (NE) images: the 16-bit Windows executable format, as the
// resource calls and the host-side tools read it. The reader parses the headers
// and the resource table of an existing file and checks every offset against
// the file's length, so a damaged image is rejected with a reason instead of
// being read past its end. Writing images is build-time work: nebuild.h.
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

}  // namespace win16::ne
