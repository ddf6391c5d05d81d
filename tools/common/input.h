// Inputs read whole, from a file or a stream, up to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hctool {

// Reads all of `fd` into `data`: a regular file in one piece of its size (and
// whatever it has grown by), anything else (a pipe, a device) in growing
// blocks. 0, or errno; EFBIG when it holds more than `limit` bytes.
int ReadAll(int fd, size_t limit, std::vector<uint8_t>* data);
int ReadAll(int fd, size_t limit, std::string* data);

// The same for the file `path` ("-": standard input). 0, or errno; `*opened`
// tells a failure to open from one to read.
int ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>* data, bool* opened = nullptr);
int ReadFile(const std::string& path, size_t limit, std::string* data, bool* opened = nullptr);

}  // namespace hctool
