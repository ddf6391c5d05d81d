// The codec through stdio streams, as the installer and the tools use it. The
// input: a control byte, a 16-bit failure point, a 16-bit size and noise word,
// then a pattern. The data coded is the pattern repeated to the size (up to
// 48 KiB: enough symbols for the model to rescale, when the noise makes most
// of them literals) with noise mixed in, so that it is neither all matches nor
// all literals.
//   control bit 0: the sink fails at the failure point (x 64 bytes)
//   control bit 1: the source fails there instead
//   control bit 2: decode with pass-through
//   control bit 3: the encoder is promised one byte more than the source holds
//   control bits 4 and 5: large data (else the pattern's own length)
// Streams must give what memory gives: the same coded bytes, the same decoded
// bytes, and for a damaged stream (one byte changed) the same result, reason
// and count; a failing stream must be reported as a read or write error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec.h"

namespace {

// A stdio stream over a vector that fails its reads or writes at a set offset.
struct Cookie {
  std::vector<uint8_t>* bytes;
  size_t pos = 0;
  size_t failAt = SIZE_MAX;
};

ssize_t CookieRead(void* c, char* buf, size_t n) {
  Cookie* k = static_cast<Cookie*>(c);
  if (k->pos >= k->failAt) return -1;
  size_t left = k->bytes->size() - k->pos;
  n = std::min({n, left, k->failAt - k->pos});
  std::memcpy(buf, k->bytes->data() + k->pos, n);
  k->pos += n;
  return ssize_t(n);
}

ssize_t CookieWrite(void* c, const char* buf, size_t n) {
  Cookie* k = static_cast<Cookie*>(c);
  if (k->pos + n > k->failAt) return -1;
  k->bytes->insert(k->bytes->end(), buf, buf + n);
  k->pos += n;
  return ssize_t(n);
}

FILE* Open(Cookie* c, const char* mode) {
  cookie_io_functions_t io{};
  io.read = CookieRead;
  io.write = CookieWrite;
  return fopencookie(c, mode, io);
}

struct Run {
  int32_t result;
  int16_t error;
  int32_t count;
  std::vector<uint8_t> out;
};

// Decodes `coded` from a stream into a stream, or from memory into memory.
Run Decode(bool streams, int16_t pass, int32_t limit, const std::vector<uint8_t>& coded) {
  Run r;
  if (streams) {
    std::vector<uint8_t> in = coded;
    Cookie src{&in}, dst{&r.out};
    FILE* fin = Open(&src, "r");
    FILE* fout = Open(&dst, "w");
    r.result = LzhDecode(pass, limit, fin, fout, nullptr, nullptr);
    r.error = LzhLastError();
    r.count = LzhLastCount();
    std::fclose(fin);
    std::fclose(fout);
  } else {
    r.out.resize(size_t(limit));
    r.result = LzhDecodeEx(pass, limit, nullptr, nullptr, coded.data(), int32_t(coded.size()), r.out.data());
    r.error = LzhLastError();
    r.count = LzhLastCount();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 4096) return 0;
  const uint8_t control = data[0];
  const size_t failAt = size_t(data[1] | data[2] << 8) * 64;
  const uint16_t shape = uint16_t(data[3] | data[4] << 8);
  const uint8_t* pattern = data + 5;
  const size_t n = size - 5;

  // The data: the pattern repeated, each byte changed with a chance of about
  // (shape & 0xFF) / 256 to a value from a small generator.
  size_t length = (control & 0x30) == 0x30 ? std::min<size_t>(size_t(shape >> 8) * 192 + n, 48 * 1024) : n;
  std::vector<uint8_t> plain(length);
  uint32_t seed = 0x2545F491u ^ shape;
  for (size_t i = 0; i < length; i++) {
    seed = seed * 1103515245u + 12345u;
    uint8_t b = pattern[i % n];
    if (((seed >> 16) & 0xFF) < (shape & 0xFF)) b = uint8_t(seed >> 24);
    plain[i] = b;
  }
  const int32_t len = int32_t(length);

  // Encoding: memory to memory, then stream to stream.
  std::vector<uint8_t> want(size_t(LZH_MAX_ENCODED(len)));
  const int32_t wantResult = LzhEncode(len, nullptr, nullptr, plain.data(), want.data());
  if (wantResult < 0) std::abort();
  want.resize(4 + size_t(wantResult));

  const bool failSink = control & 1, failSource = !failSink && (control & 2), promiseMore = control & 8;
  std::vector<uint8_t> source = plain, coded;
  Cookie src{&source}, dst{&coded};
  if (failSource) src.failAt = failAt;
  if (failSink) dst.failAt = failAt;
  FILE* fin = Open(&src, "r");
  FILE* fout = Open(&dst, "w");
  std::setvbuf(fout, nullptr, _IOFBF, 512);  // so that a failing write shows before the end
  const int32_t r = LzhEncode(len + (promiseMore ? 1 : 0), fin, fout, nullptr, nullptr);
  const int16_t err = LzhLastError();
  std::fclose(fin);
  std::fclose(fout);
  if (failSource && failAt < length) {
    if (r != LZH_FAILED || err != LZH_EREAD) std::abort();
    return 0;
  }
  if (promiseMore) {
    if (r != LZH_FAILED || err != LZH_ESHORT) std::abort();
    return 0;
  }
  if (failSink && failAt < want.size()) {
    if (r != LZH_FAILED || err != LZH_EWRITE) std::abort();
    return 0;
  }
  if (r != wantResult || coded != want) std::abort();

  // Decoding the whole stream, through streams and from memory.
  std::vector<uint8_t> stream(coded.begin() + 4, coded.end());
  const int16_t pass = control & 4 ? 1 : 0;
  Run a = Decode(true, pass, len, stream), b = Decode(false, pass, len, stream);
  // Passed through, the coded form may outgrow a memory sink of the decoded
  // size (each 0xE7 is two bytes there); a stream has no such bound.
  if (pass && b.error == LZH_ESINKFULL) return 0;
  if (a.result != b.result || a.error != b.error || a.count != b.count) std::abort();
  if (!pass && (a.result != len || a.out != plain || b.out != plain)) std::abort();
  if (pass) {
    b.out.resize(a.out.size() <= b.out.size() ? a.out.size() : b.out.size());
    if (a.out != b.out) std::abort();
  }

  // A damaged stream: one byte changed where the failure point says.
  if (stream.empty()) return 0;
  stream[failAt % stream.size()] ^= uint8_t(1 + (shape >> 3) % 255);
  a = Decode(true, 0, len, stream);
  b = Decode(false, 0, len, stream);
  if (a.result != b.result || a.error != b.error || a.count != b.count) std::abort();
  if (a.out.size() > b.out.size() || !std::equal(a.out.begin(), a.out.end(), b.out.begin())) std::abort();
  return 0;
}
