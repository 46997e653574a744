/*
 * IPv4 TCP and UDP sockets as plain C functions over the system's socket calls. Addresses and
 * ports are in host byte order on the caller's side; Addr and the ntoh calls convert them at the
 * edge. A failing system call normally goes through Fail, which keeps errno in a per-thread
 * variable for SockLastError, so the reason must be asked for on the thread that saw the failure.
 * A TCP client goes from SockOpenTcp to SockConnect, a server from SockOpenTcp through SockBind
 * and SockListen to SockAccept.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "WinSockets.h"

namespace {
// A later success does not clear this, so the value means something only after a call has reported
// failure.
thread_local int t_lastError = 0;

int Fail() {
  t_lastError = errno;
  return -1;
}

sockaddr_in Addr(uint32_t addr, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(addr);
  return sa;
}
}  // namespace

extern "C" int SockOpenUdp(void) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail();
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return fd;
}

extern "C" int SockOpenTcp(void) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail();
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // Urgent bytes stay in the ordinary stream, so SockRecv gets them without MSG_OOB.
  setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return fd;
}

// Answers the bound port, or -1. With port 0 the system picks a free one, which is why the address
// is read back instead of returning the argument.
extern "C" int SockBind(int fd, uint32_t addr, uint16_t port) {
  sockaddr_in sa = Addr(addr, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail();
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail();
  return ntohs(sa.sin_port);
}

extern "C" int SockListen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : Fail(); }

extern "C" int SockAccept(int fd, uint32_t* addr, uint16_t* port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  if (c < 0) return Fail();
  if (addr) *addr = ntohl(sa.sin_addr.s_addr);
  if (port) *port = ntohs(sa.sin_port);
  int on = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return c;
}

// Answers 0 when connected, 1 on time-out, -1 on failure. The socket is made non-blocking for the
// length of the call so that poll can bound the wait. After a time-out the attempt goes on in the
// system, and another call on the same socket takes up the wait again.
extern "C" int SockConnect(int fd, uint32_t addr, uint16_t port, uint32_t timeoutMs) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  sockaddr_in sa = Addr(addr, port);
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  int result = 0;
  if (rc != 0 && errno == EISCONN) rc = 0;  // an earlier call's connection has completed
  if (rc != 0) {
    // A connection still under way from an earlier call is waited for like a new one.
    if (errno != EINPROGRESS && errno != EALREADY) {
      result = Fail();
    } else {
      pollfd p{fd, POLLOUT, 0};
      int n;
      do {
        // A time-out of 0xFFFFFFFF becomes -1 here, which poll takes as no limit.
        n = ::poll(&p, 1, int(timeoutMs));
      } while (n < 0 && errno == EINTR);
      if (n == 0) {
        result = 1;
      } else if (n < 0) {
        result = Fail();
      } else {
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded.
        // The reason arrives in err and not in errno, so it is stored without Fail.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) {
          t_lastError = err;
          result = -1;
        }
      }
    }
  }
  // Fail has already saved errno by now, so this call cannot overwrite the reason.
  fcntl(fd, F_SETFL, flags);
  return result;
}

extern "C" long SockSend(int fd, const void* data, size_t size) {
  ssize_t n;
  do {
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which ends the
    // process by default.
    n = ::send(fd, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail() : long(n);
}

// One send may take only part of the data, so this repeats from the first unsent byte: of 1000
// bytes with 600 taken, the next round offers 400 from offset 600. Size 0 answers 0 without a
// system call.
extern "C" long SockSendAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    long n = SockSend(fd, p + done, size - done);
    if (n <= 0) return n < 0 ? -1 : long(done);
    done += size_t(n);
  }
  return long(done);
}

extern "C" long SockSendTo(int fd, const void* data, size_t size, uint32_t addr, uint16_t port) {
  sockaddr_in sa = Addr(addr, port);
  ssize_t n;
  do {
    n = ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail() : long(n);
}

// On a TCP socket, 0 for a non-empty buffer means the peer has closed its sending side.
extern "C" long SockRecv(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::recv(fd, buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail() : long(n);
}

extern "C" long SockRecvFrom(int fd, void* buffer, size_t size, uint32_t* addr, uint16_t* port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t n;
  do {
    n = ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&sa), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail();
  if (addr) *addr = ntohl(sa.sin_addr.s_addr);
  if (port) *port = ntohs(sa.sin_port);
  return long(n);
}

extern "C" int SockWaitReadable(int fd, uint32_t timeoutMs) {
  // poll ignores a negative descriptor and would sit out the whole time-out, so it is refused
  // first.
  if (fd < 0) return -1;
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, int(timeoutMs));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail();
  if (n == 0) return 0;
  if (p.revents & POLLNVAL) return -1;
  // A hang-up or socket error also counts as readable; the receive that follows then reports it
  // without blocking.
  return 1;
}

extern "C" int SockShutdown(int fd) { return ::shutdown(fd, SHUT_RDWR) == 0 ? 0 : Fail(); }

extern "C" int SockClose(int fd) { return ::close(fd) == 0 ? 0 : Fail(); }

extern "C" int SockLastError(void) { return t_lastError; }

extern "C" int SockResolveIPv4(const char* host, int stream, uint32_t* addr) {
  if (!host || !*host || !addr) return 1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host, nullptr, &hints, &res);
  if (rc != 0) return (rc == EAI_NONAME || rc == EAI_NODATA) ? 1 : rc;
  int found = 1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (a->ai_family == AF_INET && sa->sin_addr.s_addr != 0) {
      *addr = ntohl(sa->sin_addr.s_addr);
      found = 0;
      break;
    }
  }
  freeaddrinfo(res);
  return found;
}
