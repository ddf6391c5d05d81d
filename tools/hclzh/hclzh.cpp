// hclzh: encodes and decodes the installer's compressed-data format (the
// 4-byte decoded size, then the bit stream) between files or standard streams.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec.h"

namespace {

const char kUsage[] =
    "usage: hclzh encode [-o OUT] [IN]\n"
    "       hclzh decode [-o OUT] [IN]\n"
    "       hclzh --help | --version\n"
    "Reads IN (standard input when absent or -) and writes OUT (standard output\n"
    "when absent or -). Exit status: 0 done, 1 bad data or an I/O error, 2 misuse.\n";

std::string inName = "standard input";
std::string outName = "standard output";
std::string outPath;  // a file to remove when the run fails
int savedErrno;

int Misuse(const std::string& why) {
  std::fprintf(stderr, "hclzh: %s\n%s", why.c_str(), kUsage);
  return 2;
}

std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && (s.size() < 2 || !(s[1] >= 'A' && s[1] <= 'Z')))
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "hclzh: %s\n", why.c_str());
  if (!outPath.empty()) std::remove(outPath.c_str());
  return 1;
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

// The reason a run failed, in words, naming the file at fault.
int CodecFailure(int32_t result) {
  EndProgress();
  if (result == LZH_NOMEM) return Fail("not enough memory");
  switch (LzhLastError()) {
    case LZH_ETRUNCATED: return Fail("compressed data is truncated");
    case LZH_EBADSIZE: return Fail("compressed data is damaged: its size is negative");
    case LZH_EREAD: return Fail("cannot read " + inName + ": " + ErrnoText(savedErrno ? savedErrno : EIO));
    case LZH_EWRITE: return Fail("cannot write " + outName + ": " + ErrnoText(savedErrno ? savedErrno : EIO));
    case LZH_ESHORT: return Fail(inName + " ended before its length was read (was it changed meanwhile?)");
    default: return Fail(LzhErrorText(LzhLastError()));
  }
}

bool IsTerminal(FILE* fp) { return isatty(fileno(fp)) != 0; }

// Copies a stream of unknown length to a temporary file, counting it.
FILE* Spool(FILE* in, int64_t* length) {
  FILE* tmp = std::tmpfile();
  if (!tmp) return nullptr;
  char buf[65536];
  size_t n;
  *length = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, n, tmp) != n) {
      std::fclose(tmp);
      return nullptr;
    }
    *length += static_cast<int64_t>(n);
  }
  if (std::ferror(in) || std::fflush(tmp) != 0) {
    std::fclose(tmp);
    return nullptr;
  }
  std::rewind(tmp);
  return tmp;
}

int Encode(FILE* in, FILE* out) {
  int64_t length = -1;
  struct stat st;
  FILE* spooled = nullptr;
  if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode)) {
    off_t pos = lseek(fileno(in), 0, SEEK_CUR);
    length = static_cast<int64_t>(st.st_size) - (pos > 0 ? pos : 0);
  } else {
    spooled = Spool(in, &length);
    if (!spooled) return Fail("cannot read " + inName + ": " + ErrnoText(errno));
    in = spooled;
  }
  if (length > INT32_MAX) {
    if (spooled) std::fclose(spooled);
    return Fail(inName + " is too large: the format holds at most 2147483647 bytes");
  }
  errno = 0;
  int32_t r = LzhEncode(static_cast<int32_t>(length), in, out, nullptr, nullptr);
  savedErrno = errno;
  if (spooled) std::fclose(spooled);
  if (r < 0) return CodecFailure(r);
  EndProgress();
  return 0;
}

int Decode(FILE* in, FILE* out) {
  uint8_t header[LZH_HEADER_BYTES];
  size_t got = std::fread(header, 1, LZH_HEADER_BYTES, in);
  if (got < LZH_HEADER_BYTES) {
    if (std::ferror(in)) return Fail("cannot read " + inName + ": " + ErrnoText(errno));
    return Fail(got == 0 ? "compressed data is truncated: the input is empty" : "compressed data is truncated");
  }
  int32_t size = LzhHeaderSize(header);
  errno = 0;
  int32_t r = LzhDecode(0, size, in, out, nullptr, nullptr);
  savedErrno = errno;
  if (r < 0) return CodecFailure(r);
  EndProgress();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
  bool haveIn = false;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-o") {
      if (i + 1 >= argc) return Misuse("-o needs a file name");
      out = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return Misuse("unknown option '" + a + "'");
    } else if (!haveIn) {
      in = a;
      haveIn = true;
    } else {
      return Misuse("more than one input file given");
    }
  }

  FILE* fin = stdin;
  if (!in.empty() && in != "-") {
    inName = in;
    fin = std::fopen(in.c_str(), "rb");
    if (!fin) return Fail("cannot open " + in + ": " + ErrnoText(errno));
  }
  FILE* fout = stdout;
  if (!out.empty() && out != "-") {
    outName = out;
    fout = std::fopen(out.c_str(), "wb");
    if (!fout) return Fail("cannot create " + out + ": " + ErrnoText(errno));
    struct stat st;
    if (fstat(fileno(fout), &st) == 0 && S_ISREG(st.st_mode)) outPath = out;
  } else if (cmd == "encode" && IsTerminal(stdout)) {
    return Misuse("compressed data would go to a terminal; give -o OUT or redirect");
  }
  if (IsTerminal(stderr)) LzhSetProgressHook(ShowProgress, 4 << 20);

  int rc = cmd == "encode" ? Encode(fin, fout) : Decode(fin, fout);
  if (fin != stdin) std::fclose(fin);
  if (fout != stdout) {
    if (std::fclose(fout) != 0 && rc == 0) rc = Fail("cannot write " + outName + ": " + ErrnoText(errno));
  } else if (std::fflush(stdout) != 0 && rc == 0) {
    rc = Fail("cannot write " + outName + ": " + ErrnoText(errno));
  }
  return rc;
}
