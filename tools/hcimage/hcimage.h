// hcimage's link to the codec: compressed resources are the 4-byte decoded size
// followed by the coded stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "resfiles/resfiles.h"

namespace hcimage {

constexpr size_t kImageLength = DOCUMENT_START_OFFSET;

bool Encode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error);
bool Decode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error);

}  // namespace hcimage
