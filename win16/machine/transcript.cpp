// The transcript: one JSON object per line, kept in memory for tests and
// appended to a file for the tools. Strings are the program's ANSI bytes,
// written as JSON escapes of the characters they stand for.
#include <cstdio>
#include <string>

#include "internal.h"

namespace win16 {
namespace {

struct TranscriptState {
  std::vector<std::string> lines;
  std::FILE* file = nullptr;
};

TranscriptState& T() {
  static TranscriptState& t = *new TranscriptState;
  return t;
}

// Code points of the ANSI bytes 0x80-0x9F; the rest of the upper half is Latin-1.
const uint16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendString(std::string& out, const std::string& s) {
  out += '"';
  char buf[8];
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\', out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      unsigned cp = c >= 0x80 && c < 0xA0 ? kAnsiHigh[c - 0x80] : c;
      std::snprintf(buf, sizeof buf, "\\u%04x", cp);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

void Transcript(const char* event, std::initializer_list<TranscriptField> fields) {
  std::string line = "{\"event\":";
  AppendString(line, event);
  for (const TranscriptField& f : fields) {
    line += ',';
    AppendString(line, f.name);
    line += ':';
    if (auto* s = std::get_if<std::string>(&f.value))
      AppendString(line, *s);
    else if (auto* i = std::get_if<int64_t>(&f.value))
      line += std::to_string(*i);
    else
      line += std::get<bool>(f.value) ? "true" : "false";
  }
  line += '}';
  TranscriptState& t = T();
  if (t.file) {
    std::fputs(line.c_str(), t.file);
    std::fputc('\n', t.file);
    std::fflush(t.file);
  }
  t.lines.push_back(std::move(line));
}

const std::vector<std::string>& TranscriptLines() { return T().lines; }

bool SetTranscriptFile(const std::filesystem::path& file, std::string* error) {
  TranscriptState& t = T();
  if (t.file) std::fclose(t.file), t.file = nullptr;
  if (file.empty()) return true;
  t.file = std::fopen(file.c_str(), "a");
  if (!t.file && error) *error = "cannot open transcript file " + file.string();
  return t.file != nullptr;
}

namespace detail {
void ClearTranscript() { T().lines.clear(); }
}  // namespace detail

}  // namespace win16
