// hclzh: encodes and decodes the installer's compressed-data format (the
// 4-byte decoded size, then the bit stream) between files or standard streams.
//
// The input is read whole (the format bounds it) and coded from memory; the
// codec writes its output in large blocks. A file named with -o is written
// under a temporary name beside it and renamed into place once it is
// complete, so a failed run leaves any earlier file of that name as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec.h"
#include "common/cli.h"
#include "common/input.h"
#include "common/output.h"

namespace {

const char kUsage[] =
    "usage: hclzh encode [-o OUT] [IN]\n"
    "       hclzh decode [-o OUT] [IN]\n"
    "       hclzh --help | --version\n"
    "Reads IN (standard input when absent or -) and writes OUT (standard output\n"
    "when absent or -). OUT must not be IN. Exit status: 0 done, 1 bad data or an\n"
    "I/O error, 2 misuse.\n";

// The format's decoded size is a signed 32-bit count.
constexpr size_t kMaxInput = INT32_MAX;

// The files as given, "-" for the standard streams.
std::string inPath = "-";
std::string outPath = "-";

int Misuse(const std::string& why) {
  hctool::Error(why);
  std::fputs(kUsage, stderr);
  return hctool::kExitMisuse;
}

using hctool::Fail;

// "cannot VERB NAME: reason", EIO when nothing set errno.
int FailIo(const std::string& verb, const std::string& name, int err) {
  return Fail(hctool::IoError(verb, name, err ? err : EIO));
}

bool fProgressShown;

void ShowProgress(int32_t cbDone, int32_t cbTotal) {
  int pct = cbTotal > 0 ? static_cast<int>(static_cast<int64_t>(cbDone) * 100 / cbTotal) : 100;
  std::fprintf(stderr, "\rhclzh: %3d%% (%d of %d bytes)", pct, cbDone, cbTotal);
  std::fflush(stderr);
  fProgressShown = true;
}

void EndProgress() {
  if (fProgressShown) std::fprintf(stderr, "\r\033[K");
  fProgressShown = false;
}

// The reason a run failed, in words, naming the file at fault; err is errno
// as the codec left it.
int CodecFailure(int32_t result, int err) {
  EndProgress();
  if (result == LZH_NOMEM) return Fail("not enough memory");
  switch (LzhLastError()) {
    case LZH_ETRUNCATED: return Fail("compressed data is truncated");
    case LZH_EBADSIZE: return Fail("compressed data is damaged: its size is negative");
    case LZH_EREAD: return FailIo("read", inPath, err);
    case LZH_EWRITE: return FailIo("write", outPath, err);
    case LZH_ESHORT:
      return Fail(hctool::DisplayName(inPath, false) + " ended before its length was read (was it changed meanwhile?)");
    default: return Fail(LzhErrorText(LzhLastError()));
  }
}

int Encode(const std::vector<uint8_t>& in, FILE* out) {
  static const uint8_t kEmpty[1] = {0};
  errno = 0;
  int32_t n = static_cast<int32_t>(in.size());
  LzhSetInputLimit(n);
  int32_t r = LzhEncode(n, nullptr, out, in.empty() ? kEmpty : in.data(), nullptr);
  int err = errno;
  if (r < 0) return CodecFailure(r, err);
  EndProgress();
  return 0;
}

int Decode(const std::vector<uint8_t>& in, FILE* out) {
  if (in.size() < LZH_HEADER_BYTES)
    return Fail(in.empty() ? "compressed data is truncated: the input is empty" : "compressed data is truncated");
  int32_t size = LzhHeaderSize(in.data());
  errno = 0;
  int32_t r = LzhDecodeEx(0, size, nullptr, out, in.data() + LZH_HEADER_BYTES,
                          static_cast<int32_t>(in.size() - LZH_HEADER_BYTES), nullptr);
  int err = errno;
  if (r < 0) return CodecFailure(r, err);
  EndProgress();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  hctool::SetToolName("hclzh");
  if (argc < 2) return Misuse("no command given");
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("hclzh %s\n", HCLZH_VERSION);
    return 0;
  }
  if (cmd != "encode" && cmd != "decode") return Misuse("unknown command '" + cmd + "'");

  std::string in, out;
  bool haveIn = false, haveOut = false;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-o") {
      if (i + 1 >= argc) return Misuse("-o needs a file name");
      if (haveOut) return Misuse("more than one output file given");
      out = argv[++i];
      haveOut = true;
      if (out.empty()) return Misuse("-o needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      return Misuse("unknown option '" + a + "'");
    } else if (!haveIn) {
      in = a;
      haveIn = true;
      if (in.empty()) return Misuse("the input file name is empty");
    } else {
      return Misuse("more than one input file given");
    }
  }
  if (!out.empty()) outPath = out;
  if (!in.empty()) inPath = in;
  if (cmd == "encode" && hctool::IsStdStream(outPath) && isatty(STDOUT_FILENO))
    return Misuse("compressed data would go to a terminal; give -o OUT or redirect");

  int fdIn = STDIN_FILENO;
  if (!hctool::IsStdStream(inPath)) {
    fdIn = open(inPath.c_str(), O_RDONLY);
    if (fdIn < 0) return FailIo("open", inPath, errno);
  }
  // Writing a file over itself would destroy the input before it is read.
  if (hctool::SameFile(inPath, outPath))
    return Misuse(hctool::DisplayName(inPath, false) + " and " + hctool::DisplayName(outPath) + " are the same file");

  std::vector<uint8_t> data;
  int err = hctool::ReadAll(fdIn, kMaxInput, &data);
  if (fdIn != STDIN_FILENO) close(fdIn);
  if (err == EFBIG)
    return Fail(hctool::DisplayName(inPath, false) + " is too large: the format holds at most 2147483647 bytes");
  if (err != 0) return FailIo("read", inPath, err);

  if (!hctool::IsStdStream(outPath)) hctool::OutputFile::RemoveTempOnSignal();
  hctool::OutputFile output;
  std::string error;
  if (!output.Open(outPath, &error)) return Fail(error);
  if (isatty(STDERR_FILENO)) LzhSetProgressHook(ShowProgress, 4 << 20);

  int rc = cmd == "encode" ? Encode(data, output.stream()) : Decode(data, output.stream());
  if (rc != 0) return rc;
  if (!output.Commit(&error)) return Fail(error);
  return 0;
}
