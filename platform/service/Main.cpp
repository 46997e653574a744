// HM_Service: a local stand-in for the online service, on UDP and TCP at 127.0.0.1, and its web
// side over HTTP at 127.0.0.1.
//
//   HM_Service --state DIR [--port N] [--port-file FILE] [--udp-only | --tcp-only]
//              [--http-port N] [--http-port-file FILE] [--time-scale F]
//              [--reveal-captcha] [--open-registration] [--user NAME:PASSWORD[:NICK[:AVATAR]]]...
//
// Port 0 picks a free port; the port is printed as "PORT n" and written to the port file; the
// web side's (default 12072) as "HTTP n" and to its port file. The time scale shortens the
// web side's expiries (0.001: a minute lasts 60 ms). Registration codes go to DIR/outbox;
// --reveal-captcha puts the captcha answers there too, and --open-registration registers names
// that were never verified (both for tests).
// Every request is logged to DIR/requests.log. Faults are read from DIR/faults whenever it
// changes, one per line: ACTION TYPE|*|http:ROUTE [ARG] [times=N] [on=udp|tcp]
//   drop, delay MS, dup, badseq, badtype, badlen, status CODE, split, close, stray, bump, off
// ("off" with type * and on=udp or on=tcp ignores that transport altogether); the web side's
//   status CODE, delay MS, close, notjson, nocode.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Faults.h"
#include "Registrations.h"
#include "Service.h"
#include "Web.h"
#include "WinSockets.h"

using namespace hmservice;

namespace {

Service* g_service = nullptr;
Faults* g_faults = nullptr;
bool g_udpOnly = false, g_tcpOnly = false;

using Sender = std::function<void(const Bytes&)>;

void Serve(const Request& q, const std::string& transport, const Sender& send, const Sender& stray,
           bool& closeAfter) {
  std::vector<Fault> faults = g_faults->For(q.type, transport);
  char line[160];
  std::snprintf(line, sizeof line, "%s type=%u seq=%u kind=%04X len=%u mac=%s", transport.c_str(), q.type, q.sequence,
                q.kind, q.length, q.MacHex().c_str());
  std::string logLine = line;
  if (q.type == 33 || q.type == 39) logLine += " user=" + q.Text(4, 32);
  for (const Fault& f : faults) logLine += " fault=" + f.action;
  g_service->Log(logLine);
  Answer a = g_service->Handle(q, transport);
  uint16_t seq = q.sequence, type = uint16_t(q.type + 1);
  int announce = -1;
  bool dup = false, split = false;
  for (const Fault& f : faults) {
    if (f.action == "drop") return;
    if (f.action == "close") {
      closeAfter = true;
      return;
    }
    if (f.action == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(f.arg));
    if (f.action == "badseq") seq = uint16_t(seq + 0x1111);
    if (f.action == "badtype") type = uint16_t(type + 2);
    if (f.action == "badlen") announce = int(a.body.size()) + 100;
    if (f.action == "status") a.status = uint16_t(f.arg);
    if (f.action == "bump" && !a.body.empty()) a.body[0] = uint8_t(a.body[0] + 1);  // a count that lies
    if (f.action == "dup") dup = true;
    if (f.action == "split") split = true;
    // Over UDP the stray comes from another port with the right numbers; over TCP it is a
    // late reply to an earlier request.
    if (f.action == "stray")
      stray(Reply(transport == "udp" ? seq : uint16_t(seq - 1), type, 0, Body().u32(0xDEAD).u32(0xDEAD).b));
  }
  if (!a.reply) return;
  Bytes out = Reply(seq, type, a.status, a.body, announce);
  if (split && out.size() > 3) {
    size_t third = out.size() / 3;
    send(Bytes(out.begin(), out.begin() + long(third)));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    send(Bytes(out.begin() + long(third), out.begin() + long(2 * third)));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    send(Bytes(out.begin() + long(2 * third), out.end()));
  } else {
    send(out);
  }
  if (dup) send(out);
}

void UdpLoop(int fd) {
  int strayFd = SockOpenUdp();
  uint8_t buf[9000];
  for (;;) {
    uint32_t addr = 0;
    uint16_t port = 0;
    long n = SockRecvFrom(fd, buf, sizeof buf, &addr, &port);
    if (n < 0) continue;
    if (g_faults->Off("udp")) continue;
    Request q;
    size_t used = 0;
    if (!ParseRequest(buf, size_t(n), q, used)) {
      g_service->Log("udp unreadable request");
      continue;
    }
    bool close = false;
    Serve(q, "udp", [&](const Bytes& b) { SockSendTo(fd, b.data(), b.size(), addr, port); },
          [&](const Bytes& b) { SockSendTo(strayFd, b.data(), b.size(), addr, port); }, close);
  }
}

void TcpClient(int fd) {
  Bytes pending;
  uint8_t buf[9000];
  for (;;) {
    long n = SockRecv(fd, buf, sizeof buf);
    if (n <= 0) break;
    if (g_faults->Off("tcp")) break;
    pending.insert(pending.end(), buf, buf + n);
    bool close = false;
    for (;;) {
      Request q;
      size_t used = 0;
      if (pending.size() >= 4 && (pending[0] != 0x7E || pending[1] != 0x6E || Be16(&pending[2]) > 8192)) {
        g_service->Log("tcp unreadable request");
        close = true;
        break;
      }
      if (!ParseRequest(pending.data(), pending.size(), q, used)) break;
      pending.erase(pending.begin(), pending.begin() + long(used));
      auto send = [&](const Bytes& b) { SockSendAll(fd, b.data(), b.size()); };
      Serve(q, "tcp", send, send, close);
      if (close) break;
    }
    if (close) break;
  }
  SockShutdown(fd);
  SockClose(fd);
}

void TcpLoop(int fd) {
  for (;;) {
    int c = SockAccept(fd, nullptr, nullptr);
    if (c < 0) continue;
    if (g_faults->Off("tcp")) {
      SockClose(c);
      continue;
    }
    std::thread(TcpClient, c).detach();
  }
}

void WritePortFile(const std::string& path, int port) {
  if (path.empty()) return;
  std::string tmp = path + ".tmp";
  std::ofstream(tmp) << port << "\n";
  std::rename(tmp.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string state, portFile, httpPortFile;
  int port = 12071, httpPort = 12072;
  double timeScale = 1.0;
  bool revealCaptcha = false, openRegistration = false;
  std::vector<std::string> users;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--state") state = next();
    else if (a == "--port") port = std::atoi(next().c_str());
    else if (a == "--port-file") portFile = next();
    else if (a == "--udp-only") g_udpOnly = true;
    else if (a == "--tcp-only") g_tcpOnly = true;
    else if (a == "--user") users.push_back(next());
    else if (a == "--http-port") httpPort = std::atoi(next().c_str());
    else if (a == "--http-port-file") httpPortFile = next();
    else if (a == "--time-scale") timeScale = std::strtod(next().c_str(), nullptr);
    else if (a == "--reveal-captcha") revealCaptcha = true;
    else if (a == "--open-registration") openRegistration = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (!(timeScale > 0 && timeScale <= 1000)) {
    std::fprintf(stderr, "--time-scale wants a number above 0\n");
    return 2;
  }
  if (state.empty()) {
    std::fprintf(stderr, "usage: HM_Service --state DIR [--port N] [--port-file F] [--udp-only|--tcp-only]\n");
    return 2;
  }
  Service service(state);
  Faults faults(state + "/faults");
  Registrations registrations(state + "/outbox", timeScale, revealCaptcha);
  if (!openRegistration) service.SetRegistrations(&registrations);
  g_service = &service;
  g_faults = &faults;
  for (const std::string& u : users) {
    std::vector<std::string> p;
    std::stringstream ss(u);
    std::string part;
    while (std::getline(ss, part, ':')) p.push_back(part);
    if (p.size() >= 2) service.SeedUser(p[0], p[1], p.size() > 2 ? p[2] : "", p.size() > 3 ? p[3] : "");
  }
  EnsureCatalogue(state);
  const uint32_t loopback = 0x7F000001;
  int udp = -1, tcp = -1, bound = -1;
  for (int tries = 0; tries < 50 && bound < 0; ++tries) {
    if (udp >= 0) SockClose(udp);
    if (tcp >= 0) SockClose(tcp);
    udp = SockOpenUdp();
    tcp = SockOpenTcp();
    int p = SockBind(udp, loopback, uint16_t(port));
    if (p < 0) {
      if (port != 0) break;
      continue;
    }
    if (SockBind(tcp, loopback, uint16_t(p)) < 0 || SockListen(tcp, 16) != 0) {
      if (port != 0) break;
      continue;
    }
    bound = p;
  }
  if (bound < 0) {
    std::fprintf(stderr, "HM_Service: cannot listen on port %d\n", port);
    return 1;
  }
  WebSide web(service, faults, registrations);
  int http = web.Start(httpPort);
  if (http < 0) {
    std::fprintf(stderr, "HM_Service: cannot listen for HTTP on port %d\n", httpPort);
    return 1;
  }
  std::printf("PORT %d\nHTTP %d\n", bound, http);
  std::fflush(stdout);
  // The HTTP port first: a test that sees the service port may use both at once.
  WritePortFile(httpPortFile, http);
  WritePortFile(portFile, bound);
  if (!g_tcpOnly) std::thread(UdpLoop, udp).detach();
  if (!g_udpOnly) std::thread(TcpLoop, tcp).detach();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
