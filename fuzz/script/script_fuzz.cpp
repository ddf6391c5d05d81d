// Fuzzes the scripted user's parser on arbitrary text: a script it accepts,
// written back action by action, parses again to the same actions.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "win16host/usersim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<win16::ScriptAction> actions;
  std::string error;
  if (!win16::ParseScript(script, &actions, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::string written;
  for (const auto& a : actions) written += a.ToString() + ";";
  std::vector<win16::ScriptAction> again;
  if (!win16::ParseScript(written, &again, &error)) std::abort();
  if (again.size() != actions.size()) std::abort();
  for (size_t i = 0; i < actions.size(); ++i)
    if (again[i].kind != actions[i].kind || again[i].text != actions[i].text) std::abort();
  return 0;
}
