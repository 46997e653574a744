// The real program as a child process of a test: where the build's programs are, a child with
// the test's environment and some more (its output in a file), and a file read whole.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace coretest {

using Clock = std::chrono::steady_clock;

inline std::string Bin() {
  const char* b = getenv("HARMORA_BIN");
  return std::filesystem::absolute(b ? b : ".").lexically_normal().string();
}
inline std::string Screenshots() { return Bin() + "/../screenshots/"; }

// A child process with the test's environment and some more, its output in a file.
struct Child {
  pid_t pid = -1;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    pid = fork();
    if (pid == 0) {
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char*> a, e;
      for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      e.push_back(nullptr);
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
  }
  // The exit status as waitpid gives it; -1 when it did not end in time (then it is killed).
  int Wait(int seconds) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return -1;
  }
  // Asked to end; killed when it has not within seconds (a program may hold a close back with
  // a question nobody answers).
  void Stop(int seconds = 10) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (waitpid(pid, nullptr, WNOHANG) != pid) {
      if (Clock::now() >= until) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
  }
  ~Child() { Stop(); }
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace coretest
