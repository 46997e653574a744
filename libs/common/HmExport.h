// What every exported header of the libraries shares: the export mark, the meter indexes and
// the rest of a signed pitch byte. Valid C, so that a header that is valid C stays so.
#pragma once

#ifdef __cplusplus
#define HM_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define HM_EXPORT __attribute__((visibility("default")))
#endif

// Meter indexes. Beats per bar: 4, 3, 2, 3 (a 6/8 bar counts three dotted beats).
#define HM_METER_4_4 0
#define HM_METER_3_4 1
#define HM_METER_2_4 2
#define HM_METER_6_8 3

// A rest where a pitch is a signed byte (0x80 as an unsigned one).
#define HM_REST (-128)
