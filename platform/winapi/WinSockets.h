// IPv4 sockets for the service client and the local service: thin wrappers over POSIX sockets
// that never raise SIGPIPE (every send uses MSG_NOSIGNAL). Addresses are IPv4 in host order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Winapi.h"

extern "C" {

enum { HM_INVALID_SOCKET = -1 };

// -1 when it cannot be made. UDP sockets get address reuse; TCP ones no-delay, keep-alive
// and out-of-band data inline.
WINAPI_EXPORT int SockOpenUdp(void);
WINAPI_EXPORT int SockOpenTcp(void);
// Binds to addr:port (port 0: any free one) and answers the bound port, or -1.
WINAPI_EXPORT int SockBind(int fd, uint32_t addr, uint16_t port);
WINAPI_EXPORT int SockListen(int fd, int backlog);
// Accepts one connection, -1 on failure; the peer's address and port are reported.
WINAPI_EXPORT int SockAccept(int fd, uint32_t* addr, uint16_t* port);
// Connects with a time-out; 0 connected, 1 time-out, -1 refused or failed. After a time-out
// the attempt goes on: calling again waits for it further.
WINAPI_EXPORT int SockConnect(int fd, uint32_t addr, uint16_t port, uint32_t timeoutMs);
// One send call; the count or -1.
WINAPI_EXPORT long SockSend(int fd, const void* data, size_t size);
// Sends everything unless the socket fails; the count or -1.
WINAPI_EXPORT long SockSendAll(int fd, const void* data, size_t size);
WINAPI_EXPORT long SockSendTo(int fd, const void* data, size_t size, uint32_t addr, uint16_t port);
// One receive call; the count, 0 when the peer closed, -1 on an error.
WINAPI_EXPORT long SockRecv(int fd, void* buffer, size_t size);
WINAPI_EXPORT long SockRecvFrom(int fd, void* buffer, size_t size, uint32_t* addr, uint16_t* port);
// 1 readable (or closed/shut down), 0 time-out, -1 error.
WINAPI_EXPORT int SockWaitReadable(int fd, uint32_t timeoutMs);
// Shuts both directions down, which wakes a thread blocked in a wait or receive on it.
WINAPI_EXPORT int SockShutdown(int fd);
WINAPI_EXPORT int SockClose(int fd);
// The last socket error number of this thread.
WINAPI_EXPORT int SockLastError(void);
// Resolves a host name or dotted address to IPv4; 0 found, 1 not found, else the resolver's code.
WINAPI_EXPORT int SockResolveIPv4(const char* host, int stream, uint32_t* addr);

}  // extern "C"
