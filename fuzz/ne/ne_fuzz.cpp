// Fuzzes the NE reader: any input is either refused with a reason or gives
// resources that lie inside it; dialog templates found are parsed as well.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "win16host/dlgtemplate.h"
#include "win16host/ne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  win16::ne::ImageInfo info;
  std::string error;
  const bool strict = win16::ne::ReadImage(file, &info, &error);
  if (!strict && error.empty()) std::abort();
  if (!win16::ne::ReadImage(file, &info, &error, /*skipCut=*/true)) {
    if (strict || error.empty()) std::abort();  // tolerating cuts never refuses more
    return 0;
  }
  unsigned sum = 0;
  for (const auto& e : info.resources) {
    if (uint64_t(e.offset) + e.length > size) std::abort();
    auto bytes = file.subspan(e.offset, e.length);
    for (uint8_t b : bytes) sum += b;
    if (e.type == win16::ne::ResId::Int(win16::ne::kRtDialog)) {
      win16::DialogTemplate d;
      win16::ParseDialogTemplate(bytes, &d, &error);
    }
  }
  return sum == 0xFFFFFFFFu;
}
