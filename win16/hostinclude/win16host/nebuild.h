// Building NE images, at build time and in tests: the writer lays out an MZ
// stub, the NE header with its tables, the segments and the resources; the
// builders of the resource formats the images carry; and the resource-script
// compiler. Linked from the nebuild library; the running platform only reads
// images (ne.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "win16host/ne.h"

namespace win16::ne {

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
  uint16_t flags = 0;                   // kSegData for a data segment
  uint16_t minAlloc = 0;                // bytes to allocate; 0 means the data's length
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
  uint32_t fileLength = 0;  // pad with zeros to exactly this length (at most 0x10000 units); 0: no padding
};

// Lays out the image. False with a reason (a table over 64 KB, a resource that
// does not fit into fileLength, a name too long, ...).
bool WriteImage(const ImageLayout& layout, std::vector<uint8_t>* out, std::string* error);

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
bool CompileScript(const std::string& scriptPath, const Encoder& encode, std::vector<uint8_t>* out, std::string* error);

}  // namespace win16::ne
