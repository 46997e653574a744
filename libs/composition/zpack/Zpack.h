// Zpack: zlib's compress and uncompress under their own names, loaded by name ("Zpack.dll") by
// the composition library, which binds nothing else of zlib. Both answer zlib's codes (0 Z_OK).
#pragma once
#include "HmExport.h"

// Compresses sourceLen bytes into dest; *destLen: in the room, out the bytes written.
HM_EXPORT int compress(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                       unsigned long sourceLen);
// Uncompresses sourceLen bytes into dest; *destLen: in the room, out the bytes written.
HM_EXPORT int uncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                         unsigned long sourceLen);

// Function types of the exports, for binding by name.
typedef int (*PFN_compress)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                            unsigned long sourceLen);
typedef int (*PFN_uncompress)(unsigned char* dest, unsigned long* destLen,
                              const unsigned char* source, unsigned long sourceLen);
