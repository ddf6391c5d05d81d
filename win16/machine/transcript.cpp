// The transcript: one JSON object per line, kept in memory for tests and
// appended to a file for the tools. Strings are the program's ANSI bytes,
// written as JSON escapes of the characters they stand for.
#include <cstdio>
#include <string>

#include "internal.h"
#include "win16host/text.h"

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

}  // namespace

void Transcript(const char* event, std::initializer_list<TranscriptField> fields) {
  std::string line = "{\"event\":";
  text::AppendJson(line, event);
  for (const TranscriptField& f : fields) {
    line += ',';
    text::AppendJson(line, f.name);
    line += ':';
    if (auto* s = std::get_if<std::string>(&f.value))
      text::AppendJson(line, *s);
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
