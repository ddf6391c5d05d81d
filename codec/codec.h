// The compression codec: LZSS over a 4096-byte window with adaptive Huffman
// coding of literals and match lengths, over a run-length layer (marker 0xE7).
// The stream format is described at the top of decoder.cpp.
//
// Compressed data = 4-byte little-endian decoded size, then the bit stream.
// The entry points never read the size header themselves: the caller reads it
// and passes it as cbLimit, with the source placed on the byte after it.
//
// All state is module-level: one run at a time, not reentrant.
#ifndef CODEC_CODEC_H
#define CODEC_CODEC_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The size header in front of every stream: LZH_HEADER_BYTES bytes holding the
// decoded size, signed 32-bit little-endian. A negative size is no stream.
#define LZH_HEADER_BYTES 4
static inline int32_t LzhHeaderSize(const uint8_t* pbHeader) {
  return (int32_t)((uint32_t)pbHeader[0] | (uint32_t)pbHeader[1] << 8 | (uint32_t)pbHeader[2] << 16 |
                   (uint32_t)pbHeader[3] << 24);
}

// Results of the entry points besides a byte count.
#define LZH_NOMEM (-1)   // working memory could not be allocated; nothing read or written
#define LZH_FAILED (-2)  // see LzhLastError() for why; LzhLastCount() has the bytes counted

// Reasons, as returned by LzhLastError() after every run.
#define LZH_OK 0
#define LZH_ENOMEM 1      // working memory could not be allocated
#define LZH_ETRUNCATED 2  // the source ended before the stream did
#define LZH_EBADSIZE 3    // a negative size (cbLimit or cbLength)
#define LZH_EREAD 4       // the source stream reported a read error
#define LZH_EWRITE 5      // a write to the sink stream failed (e.g. disk full)
#define LZH_ESHORT 6      // encoder: the source held fewer than cbLength bytes
#define LZH_ESINKFULL 7   // decoder, pass-through into memory: the coded form outgrew cbLimit bytes

// Decodes the bit stream from fpIn (or, if fpIn is null, from memory at hpIn)
// to fpOut (or, if null, to memory at hpOut; with both null it only counts).
// fPassThrough's low byte nonzero: the sink receives the run-length coded form
// unexpanded, counted as expanded. Returns the bytes counted at the sink
// (cbLimit after a complete decode without pass-through), 0 for cbLimit 0,
// LZH_NOMEM, or LZH_FAILED when the source ended before the stream did, when
// cbLimit is negative, or on a read or write error. A memory sink receives at
// most cbLimit bytes in either mode. A sink stream is written in blocks of up
// to 64 KiB, the last of them before the call returns. A memory source has no known end unless
// LzhSetInputLimit gave one: do that whenever the data is not trusted.
int32_t LzhDecode(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut);

// The memory source of the next LzhDecode or LzhEncode holds cbIn bytes: the
// run never reads hpIn[cbIn] or beyond, and a stream that needs more fails with
// LZH_ETRUNCATED (an encoder given less than cbLength, with LZH_ESHORT). The
// setting is used up by that run; stream sources ignore it.
void LzhSetInputLimit(int32_t cbIn);

// Nonzero when the last run's source ended early: the decoder needed bytes
// beyond the end of its input, or the encoder's source held fewer than
// cbLength bytes. Such a run returns LZH_FAILED.
int16_t LzhInputOverrun(void);

// LzhSetInputLimit(cbIn) followed by LzhDecode, in one call.
int32_t LzhDecodeEx(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, int32_t cbIn,
                    uint8_t* hpOut);

// Encodes cbLength bytes from fpIn (or, if null, from hpIn) to fpOut (or, if
// null, to hpOut; both null: count only). Writes the 4-byte header first.
// Returns the bytes written after the header (the whole output is 4 + result
// bytes), LZH_NOMEM, or LZH_FAILED (negative cbLength, a source stream shorter
// than cbLength, a read or a write error). A memory sink must hold
// LZH_MAX_ENCODED(cbLength) bytes; a sink stream is written in blocks of up
// to 64 KiB, the last of them before the call returns.
int32_t LzhEncode(int32_t cbLength, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut);

// Threads LzhEncode may use. For an input of 64 KiB or more, up to cThreads - 1
// threads find matches while the caller's thread codes (at most 6 of them);
// 0, the default, takes one fewer than the processors; 1 keeps every run on
// the caller's thread. The output is the same.
void LzhSetEncoderThreads(int16_t cThreads);

// The largest output of LzhEncode for n input bytes, header included. A coded
// symbol is at most 21 bits (the model's tree cannot grow deeper while its root
// count stays at or below 32768), the run-length form is at most 2n bytes, and
// a match never costs more per byte than a literal; then the pad byte and 0xFF.
#define LZH_MAX_ENCODED(n) (4 + ((int64_t)21 * 2 * ((n) > 0 ? (int64_t)(n) : 1) + 7) / 8 + 1)

// Expands run-length coded bytes from fpIn into hpOut (or only counts them if
// hpOut is null) until cbLimit bytes are produced; a stream at its end yields
// bytes 0xFF. Always returns 0.
int16_t RleExpand(FILE* fpIn, int32_t cbLimit, uint8_t* hpOut);

// Why the last run failed (LZH_OK when it did not), and the bytes it counted
// at the sink (for the decoder, expanded bytes; for the encoder, bytes after
// the header).
int16_t LzhLastError(void);
int32_t LzhLastCount(void);
// A short English text for an LZH_E* reason, e.g. "compressed data is truncated".
const char* LzhErrorText(int16_t err);

// Progress of long runs: after each lpfnProgress's cbEvery bytes (decoder:
// bytes out; encoder: bytes in) the hook gets the bytes done and the total.
// Null turns it off. It stays set across runs.
typedef void (*LZHPROGRESSPROC)(int32_t cbDone, int32_t cbTotal);
void LzhSetProgressHook(LZHPROGRESSPROC lpfnProgress, int32_t cbEvery);

// Test support: every working-memory allocation of the codec goes through
// this zero-filling allocator (calloc's contract); null restores calloc.
typedef void* (*LZHALLOCPROC)(size_t count, size_t size);
void LzhSetAllocHook(LZHALLOCPROC lpfnAlloc);

#endif
