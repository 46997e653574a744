/*
 * Finds QR codes in a grey picture with zbar and returns their contents as byte strings. A module
 * matrix is first painted as such a picture and then takes the same path.
 */
#include "QrReader.h"

#include <zbar.h>

namespace hmtest {
using namespace zbar;

std::vector<std::string> ReadQrCodes(const uint8_t* grey, int width, int height) {
  std::vector<std::string> found;
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // Switches every symbology off first, so the next line leaves QR codes alone enabled.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, unsigned(width), unsigned(height));
  // With no cleanup handler zbar never frees the pixels; they stay the caller's and must outlive
  // the image.
  zbar_image_set_data(image, grey, unsigned(width) * unsigned(height), nullptr);
  if (zbar_scan_image(scanner, image) > 0)
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
      found.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return found;
}

std::vector<std::string> ReadQrModules(const uint8_t* modules, int n, int scale) {
  int side = (n + 8) * scale;
  std::vector<uint8_t> grey(size_t(side) * size_t(side), 0xFF);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // With n 21 and scale 4 the side is 116, and pixel 16 is the first of module 0; smaller ones
      // give negative indexes and stay white.
      int r = y / scale - 4, c = x / scale - 4;
      if (r >= 0 && r < n && c >= 0 && c < n && (modules[size_t(r * n + c)] & 1)) grey[size_t(y * side + x)] = 0;
    }
  return ReadQrCodes(grey.data(), side, side);
}

}  // namespace hmtest
