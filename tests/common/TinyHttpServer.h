// A web server of a test's own on the loopback: every connection gets one canned reply (which
// a test may change) after the request (headers and the body its length announces) was read.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hmtest {

// A whole HTTP/1.1 reply: status line ("200 OK"), content type, body.
inline std::string Reply(const std::string& status, const std::string& type, const std::string& body) {
  // The length counts the body's bytes, and the close header matches Run, which closes each
  // connection after one reply.
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Keeps the requests it read.
class TinyServer {
 public:
  // The port is left at 0, so the system picks a free one and getsockname tells which. The thread
  // starts last, when the socket listens and port is set.
  explicit TinyServer(std::string reply, int delayMs = 0) : reply_(std::move(reply)), delay_(delayMs) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // The flag is set first, then the shutdown wakes a waiting accept so that Run returns and the
  // join can finish.
  ~TinyServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
  // A copy made under the lock, as the server thread may be adding to the list.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }
  void SetReply(std::string reply) {
    std::lock_guard<std::mutex> g(lock_);
    reply_ = std::move(reply);
  }
  int port = 0;

 private:
  void Run() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string in;
      char buf[4096];
      // The full size of the request, unknown until the blank line after the headers has arrived.
      size_t want = std::string::npos;
      while (want == std::string::npos || in.size() < want) {
        ssize_t got = recv(c, buf, sizeof buf, 0);
        if (got <= 0) break;
        in.append(buf, size_t(got));
        size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos && want == std::string::npos) {
          size_t cl = in.find("Content-Length: ");
          // Headers ending at 100 with a length of 20 give 100 + 4 + 20 = 124 bytes. The length
          // counts only if it stands before the blank line, not in the body; without one the body
          // is taken as empty.
          want = end + 4 + (cl != std::string::npos && cl < end ? std::stoul(in.substr(cl + 16)) : 0);
        }
      }
      {
        std::lock_guard<std::mutex> g(lock_);
        // Stored before the reply goes out, so a client that has its reply finds its request here.
        // A request cut short is stored too.
        requests_.push_back(in);
      }
      if (delay_) std::this_thread::sleep_for(std::chrono::milliseconds(delay_));
      std::string reply;
      {
        // Copied after the delay, so a SetReply during the wait still counts, and sending does not
        // hold the lock.
        std::lock_guard<std::mutex> g(lock_);
        reply = reply_;
      }
      for (size_t at = 0; at < reply.size();) {
        // send may take only part of the reply. MSG_NOSIGNAL keeps a client that has hung up from
        // ending the test with SIGPIPE.
        ssize_t put = send(c, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
        if (put <= 0) break;
        at += size_t(put);
      }
      close(c);
    }
  }
  std::string reply_;
  int delay_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
};

}  // namespace hmtest
