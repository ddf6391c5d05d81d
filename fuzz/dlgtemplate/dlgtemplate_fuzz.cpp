// Fuzzes the dialog-template reader: any input is refused with a reason or
// read into a template that writes out and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "win16host/dlgtemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  win16::DialogTemplate t;
  std::string error;
  if (!win16::ParseDialogTemplate(std::span<const uint8_t>(data, size), &t, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<uint8_t> bytes = win16::BuildDialogTemplate(t);
  win16::DialogTemplate again;
  if (!win16::ParseDialogTemplate(bytes, &again, &error)) std::abort();
  if (win16::BuildDialogTemplate(again) != bytes) std::abort();
  return 0;
}
