// Global atoms: strings shared between tasks, compared case-insensitively and
// reference-counted. "#nnn" names an integer atom (below 0xC000), which needs
// no table entry.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "../machine/inifile.h"
#include "win16/kernel.h"

namespace {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr size_t kMaxAtomName = 255;

struct Atom {
  std::string name;  // spelling of the first add
  uint32_t refs = 0;
};

// Allocated once and never deleted, so the table stays usable while other static objects are being
// destroyed.
std::map<ATOM, Atom>& Table() {
  static auto& t = *new std::map<ATOM, Atom>;
  return t;
}

// An integer atom: "#" then decimal digits, value 1 to 0xBFFF; or an
// integer-resource style pointer.
bool IntegerAtom(LPCSTR s, ATOM* out) {
  if (IS_INTRESOURCE(s)) {
    *out = static_cast<ATOM>(reinterpret_cast<uintptr_t>(s));
    return true;
  }
  // A lone "#" is not an integer atom and goes on to be treated as an ordinary name.
  if (s[0] != '#' || !s[1]) return false;
  uint32_t v = 0;
  for (const char* p = s + 1; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    // Stopping here keeps v from overflowing. "#65536" therefore counts as a string name, while
    // "#50000" is still an integer, which the callers reject as not below 0xC000.
    if (v > 0xFFFF) return false;
  }
  *out = static_cast<ATOM>(v);
  return true;
}

ATOM Lookup(const char* s) {
  for (auto& [atom, entry] : Table())
    if (win16::detail::AnsiEqualNoCase(entry.name, s)) return atom;
  return 0;
}

}  // namespace

ATOM GlobalAddAtom(LPCSTR lpszString) {
  if (!lpszString) return 0;
  ATOM a;
  if (IntegerAtom(lpszString, &a)) return a < kFirstStringAtom ? a : 0;
  size_t len = std::strlen(lpszString);
  if (len == 0 || len > kMaxAtomName) return 0;
  if (ATOM found = Lookup(lpszString)) {
    Table()[found].refs++;
    return found;
  }
  auto& t = Table();
  // The map is ordered by atom, so the first mismatch is the lowest free number: with 0xC000,
  // 0xC001 and 0xC003 in use, the new atom is 0xC002. Deleted numbers are thus reused.
  ATOM next = kFirstStringAtom;
  for (auto& [atom, entry] : t) {
    if (atom != next) break;
    next++;
  }
  if (next < kFirstStringAtom) return 0;  // wrapped: table full
  t[next] = Atom{lpszString, 1};
  return next;
}

ATOM GlobalFindAtom(LPCSTR lpszString) {
  if (!lpszString) return 0;
  ATOM a;
  if (IntegerAtom(lpszString, &a)) return a < kFirstStringAtom ? a : 0;
  return Lookup(lpszString);
}

ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < kFirstStringAtom) return 0;
  auto it = Table().find(atom);
  if (it == Table().end()) return atom;
  // The entry goes with its last reference, so each successful add of a name needs one delete.
  if (--it->second.refs == 0) Table().erase(it);
  return 0;
}

UINT GlobalGetAtomName(ATOM atom, LPSTR lpszBuffer, int16_t cbBuffer) {
  if (!lpszBuffer || cbBuffer <= 0 || atom == 0) return 0;
  std::string name;
  if (atom < kFirstStringAtom) {
    name = "#" + std::to_string(atom);
  } else {
    auto it = Table().find(atom);
    if (it == Table().end()) return 0;
    name = it->second.name;
  }
  // One byte is kept for the terminator: "Hello" with a buffer of 4 becomes "Hel" and returns 3.
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(cbBuffer - 1));
  std::memcpy(lpszBuffer, name.data(), n);
  lpszBuffer[n] = '\0';
  return static_cast<UINT>(n);
}

namespace win16::detail {
// String atoms handed out earlier stop resolving, and numbering starts again at 0xC000.
void ResetAtoms() { Table().clear(); }
}  // namespace win16::detail
