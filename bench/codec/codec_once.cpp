// One coding run over one generated file, for counting instructions:
//   valgrind --tool=callgrind codec_once encode|decode CLASS BYTES
// or the generated file itself on standard output, for whole-process runs of
// the tools:  codec_once write CLASS BYTES > FILE
// CLASS file=PATH takes the first BYTES bytes of a file instead (a real
// executable, say).
// The data is generated (and, for decode, encoded) before the counted run;
// callgrind's --toggle-collect=RunOnce limits the count to the run itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "corpus.h"

using Bytes = std::vector<uint8_t>;

extern "C" __attribute__((noinline)) int32_t RunOnce(bool encode, const Bytes& in, Bytes& out, size_t n) {
  if (encode) return LzhEncode(static_cast<int32_t>(n), nullptr, nullptr, in.data(), out.data());
  return LzhDecodeEx(0, static_cast<int32_t>(n), nullptr, nullptr, in.data() + 4, static_cast<int32_t>(in.size() - 4),
                     out.data());
}

static Bytes FileStart(const std::string& path, size_t n) {
  Bytes b(n);
  FILE* fp = std::fopen(path.c_str(), "rb");
  size_t got = fp ? std::fread(b.data(), 1, n, fp) : 0;
  if (fp) std::fclose(fp);
  b.resize(got);
  return b;
}

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "encode") != 0 && std::strcmp(argv[1], "decode") != 0 &&
                    std::strcmp(argv[1], "write") != 0)) {
    std::fprintf(stderr,
                 "usage: codec_once encode|decode|write text|binary|random|runs|deep|repetitive|file=PATH BYTES\n");
    return 2;
  }
  bool encode = std::strcmp(argv[1], "encode") == 0;
  std::string cls = argv[2];
  size_t n = std::strtoul(argv[3], nullptr, 10);
  Bytes data = cls.rfind("file=", 0) == 0 ? FileStart(cls.substr(5), n)
               : cls == "text"            ? corpus::Text(n)
               : cls == "binary"          ? corpus::Binary(n)
               : cls == "random"          ? corpus::Random(n)
               : cls == "runs"            ? corpus::Runs(n)
               : cls == "deep"            ? corpus::DeepTrees(n)
               : cls == "repetitive"      ? corpus::Repetitive(n)
                                          : Bytes();
  if (data.size() != n) {
    std::fprintf(stderr, "codec_once: unknown class %s\n", cls.c_str());
    return 2;
  }
  if (std::strcmp(argv[1], "write") == 0) return std::fwrite(data.data(), 1, n, stdout) != n;
  Bytes packed;
  if (!encode) {
    packed.resize(static_cast<size_t>(LZH_MAX_ENCODED(n)));
    int32_t r = LzhEncode(static_cast<int32_t>(n), nullptr, nullptr, data.data(), packed.data());
    packed.resize(4 + static_cast<size_t>(r));
  }
  Bytes out(encode ? static_cast<size_t>(LZH_MAX_ENCODED(n)) : n);
  int32_t got = RunOnce(encode, encode ? data : packed, out, n);
  std::printf("%s %s %zu -> %d\n", argv[1], cls.c_str(), n, got);
  return got < 0;
}
