/*
 * calfirst.h - first-arrival picker, module ZUXCalFirstDLL.
 *
 * Contract:
 *   bool ZUXCalFirst(const int16_t *samples, int32_t sampleCount,
 *                    CalFirstResult *out);
 *
 *   - samples: sampleCount signed 16-bit values, read only.
 *   - sampleCount < 1, samples == NULL or out == NULL: returns false and
 *     touches nothing.
 *   - Inputs longer than 512 samples are decimated by
 *     stride = sampleCount / 512; positions and widths in the record are in
 *     the caller's sample index, the period is in decimated samples.
 *   - true: at least slot 0 is reported. Only reported slots, period and
 *     resultFactor are written; bytes 0..3 and byte 7 are never written,
 *     so a host that reuses a record must clear it first.
 *   - false: the record is untouched byte for byte (also when memory runs
 *     out).
 *   - No state between calls, no globals written: calls on different
 *     threads are independent as long as they use different records.
 *
 * Calling convention: cdecl on 32-bit Windows, exported undecorated.
 */
#ifndef CALFIRST_H
#define CALFIRST_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define ZUXCALFIRST_CALL __cdecl
#else
#define ZUXCALFIRST_CALL
#endif

#if defined(ZUXCALFIRST_STATIC)
#define ZUXCALFIRST_API
#elif defined(_WIN32)
#if defined(ZUXCALFIRST_BUILD)
#define ZUXCALFIRST_API __declspec(dllexport)
#else
#define ZUXCALFIRST_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(ZUXCALFIRST_BUILD)
#define ZUXCALFIRST_API __attribute__((visibility("default")))
#else
#define ZUXCALFIRST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 76 bytes, little-endian, naturally aligned. */
typedef struct CalFirstResult {
    int32_t hostData;          /* 0: never read or written */
    uint8_t candidateValid[3]; /* 4: 1 for each reported slot */
    uint8_t reserved;          /* 7: never written */
    int32_t onsetIndex[3];     /* 8: feature start, host sample index */
    float peakLevel[3];        /* 20: signed peak deviation from baseline */
    int32_t peakIndex[3];      /* 32: peak, host sample index */
    float featureWidth[3];     /* 44: half-wave width, host samples */
    float spareMeasure[3];     /* 56: always 0.0 */
    int32_t period;            /* 68: period in decimated samples */
    float resultFactor;        /* 72: always 1.0 */
} CalFirstResult;

#ifdef __cplusplus
#define CALFIRST_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define CALFIRST_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, candidateValid) == 4, "candidateValid");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, reserved) == 7, "reserved");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, onsetIndex) == 8, "onsetIndex");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, peakLevel) == 20, "peakLevel");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, peakIndex) == 32, "peakIndex");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, featureWidth) == 44, "featureWidth");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, spareMeasure) == 56, "spareMeasure");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, period) == 68, "period");
CALFIRST_STATIC_ASSERT(offsetof(CalFirstResult, resultFactor) == 72, "resultFactor");
CALFIRST_STATIC_ASSERT(sizeof(CalFirstResult) == 76, "CalFirstResult size");
#undef CALFIRST_STATIC_ASSERT

ZUXCALFIRST_API bool ZUXCALFIRST_CALL ZUXCalFirst(const int16_t *samples, int32_t sampleCount,
                                                  CalFirstResult *out);

#ifdef __cplusplus
}
#endif

#endif /* CALFIRST_H */
