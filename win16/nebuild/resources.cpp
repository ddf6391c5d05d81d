// Builders for the resource formats the images carry: the message-string
// table and 16-colour icons (dialog templates have their own reader and
// writer, in dlgtemplate.h).
#include <algorithm>
#include <cctype>

#include "win16host/nebuild.h"

namespace win16::ne {
namespace {

void Put8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
// Low byte first, as the formats need whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, uint16_t(v)), Put16(b, uint16_t(v >> 16)); }
void PutStr(std::vector<uint8_t>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

}  // namespace

bool BuildMessageTable(const std::vector<std::string>& texts, size_t length, std::vector<uint8_t>* out,
                       std::string* error) {
  if (texts.empty() || texts.size() > 0x7FFF) return *error = "a message table needs 1 to 32767 entries", false;
  std::vector<uint8_t> b;
  Put16(b, uint16_t(texts.size()));
  // The offset slots are reserved first and filled as each text is appended. For "Hi" and "Bye"
  // the count is at 0, the slots at 2 and 4, and the texts start at 6 and 9.
  b.resize(2 + 2 * texts.size(), 0);
  for (size_t k = 0; k < texts.size(); k++) {
    // Each text ends at its zero byte, so one inside would cut it short for a reader.
    if (texts[k].find('\0') != std::string::npos) return *error = "a message text contains a NUL byte", false;
    // A text's start has to fit its 16-bit slot.
    if (b.size() > 0xFFFF) return *error = "the message texts exceed 64 KB", false;
    b[2 + 2 * k] = uint8_t(b.size());
    b[3 + 2 * k] = uint8_t(b.size() >> 8);
    PutStr(b, texts[k]);
  }
  // A length of 0 leaves the table at its natural size; any other length is filled up with zeros,
  // and a table too long for it is an error rather than cut.
  if (length) {
    if (b.size() > length)
      return *error = "the message texts need " + std::to_string(b.size()) + " bytes, more than the table's " +
                      std::to_string(length),
             false;
    b.resize(length, 0);
  }
  *out = std::move(b);
  return true;
}

namespace {
// The standard 16-colour palette, as RGB.
constexpr uint32_t kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
}  // namespace

bool BuildIcon(const std::vector<std::string>& art, uint16_t iconId, std::vector<uint8_t>* image,
               std::vector<uint8_t>* group, std::string* error) {
  constexpr int kSize = 32;
  if (art.size() != kSize) return *error = "icon art needs 32 rows, has " + std::to_string(art.size()), false;
  for (size_t y = 0; y < art.size(); y++) {
    if (art[y].size() != kSize)
      return *error = "icon art row " + std::to_string(y + 1) + " is not 32 characters", false;
    for (char c : art[y])
      if (c != '.' && !std::isxdigit(static_cast<unsigned char>(c)))
        return *error = "icon art row " + std::to_string(y + 1) + " holds '" + std::string(1, c) +
                        "' (a hex digit or '.' expected)",
               false;
  }
  // Four bits a pixel make 512 bytes of colour and one bit a pixel makes 128 bytes of mask. Rows
  // of 16 and 4 bytes are already multiples of four, so they need no padding.
  const uint32_t xorBytes = kSize * kSize / 2, andBytes = kSize * kSize / 8;
  std::vector<uint8_t> b;
  Put32(b, 40);  // BITMAPINFOHEADER
  Put32(b, kSize);
  Put32(b, 2 * kSize);  // the colour image and the mask
  Put16(b, 1);
  Put16(b, 4);
  Put32(b, 0);
  Put32(b, xorBytes + andBytes);
  Put32(b, 0), Put32(b, 0), Put32(b, 0), Put32(b, 0);
  // A palette entry is stored as blue, green, red and a zero, so 0x800000 becomes 00 00 80 00.
  for (uint32_t rgb : kPalette)
    Put8(b, uint8_t(rgb)), Put8(b, uint8_t(rgb >> 8)), Put8(b, uint8_t(rgb >> 16)), Put8(b, 0);
  auto pixel = [&](int x, int y) -> int {  // -1 transparent
    char c = art[size_t(y)][size_t(x)];
    return c == '.' ? -1 : std::stoi(std::string(1, c), nullptr, 16);
  };
  for (int y = kSize - 1; y >= 0; y--)  // rows bottom-up
    for (int x = 0; x < kSize; x += 2) {
      // The left pixel goes into the high four bits: "f." gives 0xF0. A transparent pixel is
      // colour 0 here and is told from black only by the mask.
      int a = std::max(pixel(x, y), 0), c = std::max(pixel(x + 1, y), 0);
      Put8(b, uint8_t((a << 4) | c));
    }
  for (int y = kSize - 1; y >= 0; y--)
    for (int x = 0; x < kSize; x += 8) {
      uint8_t m = 0;
      // The leftmost of eight pixels is the top bit, and a set bit means transparent.
      for (int i = 0; i < 8; i++)
        if (pixel(x + i, y) < 0) m |= uint8_t(0x80 >> i);
      Put8(b, m);
    }
  std::vector<uint8_t> g;
  Put16(g, 0), Put16(g, 1), Put16(g, 1);  // reserved, type icon, one image
  Put8(g, kSize), Put8(g, kSize), Put8(g, 16), Put8(g, 0);
  Put16(g, 1), Put16(g, 4);
  // The image's full size, 40 + 64 + 512 + 128 = 744 bytes, so b must be complete and not yet
  // moved away.
  Put32(g, uint32_t(b.size()));
  // The group finds its image by this number, so it must be the id the icon resource is stored
  // under.
  Put16(g, iconId);
  *image = std::move(b);
  *group = std::move(g);
  return true;
}

}  // namespace win16::ne
