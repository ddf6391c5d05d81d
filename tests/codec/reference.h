// The reference codec: same entry points as codec.h, in namespace ref.
#ifndef TESTS_CODEC_REFERENCE_H
#define TESTS_CODEC_REFERENCE_H

#include <cstdint>
#include <cstdio>

namespace ref {
int32_t LzhDecode(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut);
int32_t LzhDecodeEx(int16_t fPassThrough, int32_t cbLimit, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, int32_t cbIn,
                    uint8_t* hpOut);
int32_t LzhEncode(int32_t cbLength, FILE* fpIn, FILE* fpOut, const uint8_t* hpIn, uint8_t* hpOut);
int16_t RleExpand(FILE* fpIn, int32_t cbLimit, uint8_t* hpOut);
int16_t LzhLastError(void);
int32_t LzhLastCount(void);
// The offset code's tables, built from its description; false when the
// description is not a complete prefix code of consecutive codes.
extern const bool fOffsetCodeSound;
extern uint8_t OffsetLength[64];
extern uint8_t OffsetCode[64];
extern uint8_t OffsetOfPrefix[256];
extern uint8_t LengthOfPrefix[256];
}  // namespace ref

#endif
