// Fuzzes the body of POST /input: any bytes either give events the machine can
// take (points on the screen, keys it knows) or a reason, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "action.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<win16::InputEvent> events;
  std::string why;
  if (!hcinstall::ParseInputAction(body, 7, &events, &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (!why.empty()) std::abort();
  for (const win16::InputEvent& e : events) {
    if (e.time != 7) std::abort();
    if (e.x < 0 || e.x >= 640 || e.y < 0 || e.y >= 480) std::abort();
    if ((e.kind == win16::InputEvent::KeyDown || e.kind == win16::InputEvent::KeyUp) && e.vk == 0) std::abort();
  }
  return 0;
}
