// The starter catalogue of the local service: real styles written as patterns in code and
// encoded in the "KSD" style data format, with their information records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace svc {

struct StarterStyle {
  int32_t id;
  std::string name;
  std::string description;
  int meter;  // 0 4/4, 1 3/4, 2 2/4, 3 6/8
  int bpm;
  std::vector<uint8_t> info;  // the 1,780-byte information record
  std::vector<uint8_t> blob;  // the compressed style data
};

std::vector<StarterStyle> BuildStarterStyles();

}  // namespace svc
