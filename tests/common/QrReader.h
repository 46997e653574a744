// Reads QR codes back with zbar, as a phone would: from a grey picture, or from a module matrix
// drawn with a quiet zone. Texts come back as the bytes encoded (no character set guessing).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hmtest {

// Every QR code zbar finds in a width × height grey picture, one byte a pixel (0 black).
std::vector<std::string> ReadQrCodes(const uint8_t* grey, int width, int height);
// The n × n modules (bit 0 dark), drawn at scale pixels a module inside a 4-module quiet zone.
std::vector<std::string> ReadQrModules(const uint8_t* modules, int n, int scale = 4);

}  // namespace hmtest
