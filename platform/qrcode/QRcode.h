// QRcode: the QR-code encoder the program draws its QR pictures with (on libqrencode).
//
// One call: the text (8-bit, as given) becomes the modules of one symbol, row by row, one byte a
// module, bit 0 set for a dark one. The caller owns the 10,000-byte buffer; a symbol wider than
// 100 modules is not drawn.
#pragma once
#include <stdint.h>

#define QR_EXPORT extern "C" __attribute__((visibility("default")))

#define QR_BUFFER_SIZE 10000
#define QR_MAX_WIDTH 100

// The symbol's width in modules (width × width bytes written to buffer); 0 when the text is
// empty or null, or the symbol would be wider than 100 modules.
QR_EXPORT int QR_Encode(const char* text, uint8_t* buffer);

typedef int (*PFN_QR_Encode)(const char* text, uint8_t* buffer);
