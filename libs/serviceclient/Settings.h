// Settings of the service client that are not arguments: the default service host and port,
// and a time scale for every wait and interval (1 in use; tests shrink it).
#pragma once
#include <cstdint>
#include <string>

namespace wirelo {

void LoadSettings();
std::string DefaultHost();
uint16_t ServicePortSetting();
double TimeScale();
// A duration of the protocol, scaled; never below 1 ms.
uint32_t Scaled(uint32_t ms);
// The service clock in milliseconds: real time divided by the scale.
uint64_t ServiceNowMs();
inline uint32_t ServiceNowSeconds() { return uint32_t(ServiceNowMs() / 1000); }

}  // namespace wirelo
