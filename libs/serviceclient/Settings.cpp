/*
 * Keeps the host, port and time scale in process-wide variables that LoadSettings takes from the
 * environment; an absent or out-of-range number leaves the present one in force.
 */
#include "Settings.h"

#include <chrono>
#include <cstdlib>

namespace wirelo {
namespace {
std::string g_host = "127.0.0.1";  // the local service unless a setting names another host
uint16_t g_port = 12071;
double g_scale = 1.0;
}  // namespace

void LoadSettings() {
  if (const char* h = std::getenv("HARMORA_SERVICE_HOST"); h && *h) g_host = h;
  if (const char* p = std::getenv("HARMORA_SERVICE_PORT"); p && *p) {
    long v = std::strtol(p, nullptr, 10);
    if (v > 0 && v < 65536) g_port = uint16_t(v);
  }
  if (const char* s = std::getenv("HARMORA_SERVICE_TIMESCALE"); s && *s) {
    double v = std::strtod(s, nullptr);
    // The lower bound also keeps ServiceNowMs from dividing by zero.
    if (v > 0.0001 && v <= 10) g_scale = v;
  }
}

std::string DefaultHost() { return g_host; }
uint16_t ServicePortSetting() { return g_port; }
double TimeScale() { return g_scale; }

uint32_t Scaled(uint32_t ms) {
  double v = double(ms) * g_scale;
  return v < 1 ? 1 : uint32_t(v);
}

// Dividing here matches the multiplying in Scaled: at scale 0.1 a 3000 ms wait becomes 300 ms, in
// which this clock advances 3000.
uint64_t ServiceNowMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  double ms = double(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) / 1000.0;
  return uint64_t(ms / g_scale);
}

}  // namespace wirelo
