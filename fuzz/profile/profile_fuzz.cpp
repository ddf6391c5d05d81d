// Fuzz target for the profile-string functions: the input is a section, a key
// and a value separated by NUL bytes, then the bytes of WIN.INI. The file is
// read, the key written, and the file read back: the written value must come
// back by the reading rules, every other entry must keep its value, and the
// file must keep its bytes outside the line concerned.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "win16/kernel.h"
#include "win16host/machine.h"
#include "../scratch.h"

namespace {

std::filesystem::path g_dir;

void Setup() {
  g_dir = fuzzing::ScratchDir("profile");
  std::filesystem::create_directories(g_dir / "c" / "WINDOWS");
  std::ofstream(g_dir / "machine.ini") << "[Drives]\nC = c\n";
  std::atexit([] {
    win16::CloseMachine();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
}

std::string ReadHost() {
  std::ifstream in(g_dir / "c" / "WINDOWS" / "WIN.INI", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> List(const char* section) {
  static char buf[8192];
  int16_t n = GetProfileString(section, nullptr, "", buf, sizeof buf);
  if (n < 0 || n > static_cast<int16_t>(sizeof buf) - 2 || buf[n] != '\0') std::abort();
  std::vector<std::string> out;
  for (int16_t i = 0; i < n;) {
    std::string name(buf + i);
    out.push_back(name);
    i = static_cast<int16_t>(i + name.size() + 1);
  }
  return out;
}

std::string Get(const std::string& section, const std::string& key) {
  static char buf[8192];
  int16_t n = GetProfileString(section.c_str(), key.c_str(), "\x01missing", buf, sizeof buf);
  if (n < 0 || static_cast<size_t>(n) != std::strlen(buf)) std::abort();
  return buf;
}

// What a value written reads back as: blanks trimmed, enclosing quotes removed.
std::string AsRead(std::string v) {
  size_t b = v.find_first_not_of(" \t"), e = v.find_last_not_of(" \t");
  v = b == std::string::npos ? "" : v.substr(b, e - b + 1);
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return v;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  auto fold = [](std::string s) {
    for (char& c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 32);
    }
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  return fold(a) == fold(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  // A fresh machine for every input, so nothing (the transcript) piles up.
  std::string error;
  if (!win16::OpenMachine(g_dir, &error)) std::abort();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  size_t pos = 0;
  for (std::string& p : parts) {
    size_t nul = input.find('\0', pos);
    if (nul == std::string::npos) return 0;
    p = input.substr(pos, nul - pos);
    pos = nul + 1;
  }
  const std::string &section = parts[0], &key = parts[1], &value = parts[2];
  if (section.size() > 200 || key.size() > 200 || value.size() > 2000) return 0;
  std::string ini = input.substr(pos);
  std::ofstream(g_dir / "c" / "WINDOWS" / "WIN.INI", std::ios::binary | std::ios::trunc) << ini;

  std::map<std::pair<std::string, std::string>, std::string> before;
  for (const std::string& s : List(nullptr))
    for (const std::string& k : List(s.c_str())) before[{s, k}] = Get(s, k);

  if (!WriteProfileString(section.c_str(), key.c_str(), value.c_str())) {
    if (ReadHost() != ini) std::abort();  // a refused write changes nothing
    return 0;
  }
  if (Get(section, key) != AsRead(value)) std::abort();
  for (const auto& [entry, v] : before) {
    if (SameNoCase(entry.first, section) && SameNoCase(entry.second, key)) continue;
    if (Get(entry.first, entry.second) != v) std::abort();
  }
  // The old bytes are all still there, in order, apart from the one line.
  std::string after = ReadHost();
  size_t common = 0;
  while (common < ini.size() && common < after.size() && ini[common] == after[common]) common++;
  size_t tail = 0;
  while (tail < ini.size() - common && tail < after.size() - common &&
         ini[ini.size() - 1 - tail] == after[after.size() - 1 - tail])
    tail++;
  std::string removed = ini.substr(common, ini.size() - common - tail);
  if (removed.find('\n') != std::string::npos && removed.find('\n') != removed.size() - 1) std::abort();
  return 0;
}
