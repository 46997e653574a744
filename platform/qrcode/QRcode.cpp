#include "QRcode.h"

#include <qrencode.h>

#include <cstring>

HM_EXPORT int QR_Encode(const char* text, uint8_t* buffer) {
  if (!text || !*text || !buffer) return 0;
  // The whole text as 8-bit data, medium error correction, the smallest version that holds it.
  QRcode* q = QRcode_encodeString8bit(text, 0, QR_ECLEVEL_M);
  if (!q) return 0;
  int w = q->width;
  if (w <= 0 || w > QR_MAX_WIDTH) {
    QRcode_free(q);
    return 0;
  }
  for (int i = 0; i < w * w; ++i) buffer[i] = q->data[i] & 1;
  QRcode_free(q);
  return w;
}
