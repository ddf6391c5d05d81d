// Program Manager's command strings come from any DDE client: parse them, carry
// them out on groups held in memory, and check that a quoted parameter reads
// back as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "win16host/progman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<win16::progman::Command> commands;
  std::string error;
  if (win16::progman::ParseCommands(text, &commands, &error)) {
    win16::progman::Manager manager(std::vector<win16::progman::Group>{});
    for (const auto& c : commands)
      if (!manager.Execute(c, &error)) break;
  }
  std::string quoted = win16::progman::QuoteParameter(text);
  if (!quoted.empty()) {
    std::vector<win16::progman::Command> back;
    if (!win16::progman::ParseCommands("[X(" + quoted + ")]", &back, &error) || back.size() != 1 ||
        back[0].params.size() != 1 || back[0].params[0] != text)
      std::abort();
  }
  return 0;
}
