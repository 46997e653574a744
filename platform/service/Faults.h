// The faults a test asks of the local service: the state folder's "faults" file, read again
// whenever it changes, one per line:
//   ACTION TYPE|*|http:ROUTE|http:* [ARG] [times=N] [on=udp|tcp]
// A numeric type (or *) names a service request; http:ROUTE a request of the web side
// ("captcha", "sendRegCode", "verifyRegCode", or a page's path). Counted faults are used up.
#pragma once
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace hmservice {

struct Fault {
  std::string action;
  int type = -1;      // -1: every service request
  std::string route;  // a web route; not empty for http: faults, "*" for all of them
  long arg = 0;
  int times = -1;  // -1: for ever
  std::string on;  // "", "udp" or "tcp"
};

class Faults {
 public:
  explicit Faults(std::string path) : path_(std::move(path)) {}
  // The faults that apply to this service request now.
  std::vector<Fault> For(int type, const std::string& transport) {
    return Take([&](const Fault& f) {
      return f.route.empty() && (f.type == -1 || f.type == type) && (f.on.empty() || f.on == transport);
    });
  }
  // The faults that apply to this web request now.
  std::vector<Fault> ForRoute(const std::string& route) {
    return Take([&](const Fault& f) { return f.route == "*" || (!f.route.empty() && f.route == route); });
  }
  bool Off(const std::string& transport) {
    std::lock_guard<std::mutex> g(lock_);
    Reload();
    for (const Fault& f : faults_)
      if (f.action == "off" && f.on == transport && f.route.empty()) return true;
    return false;
  }

 private:
  template <class Match>
  std::vector<Fault> Take(Match match) {
    std::lock_guard<std::mutex> g(lock_);
    Reload();
    std::vector<Fault> out;
    for (Fault& f : faults_) {
      if (!match(f) || f.times == 0) continue;
      if (f.times > 0) --f.times;
      out.push_back(f);
    }
    return out;
  }
  void Reload() {
    std::ifstream f(path_);
    std::stringstream ss;
    if (f) ss << f.rdbuf();
    std::string text = ss.str();
    if (text == text_) return;
    text_ = text;
    faults_.clear();
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::stringstream ls(line);
      Fault fault;
      std::string type;
      if (!(ls >> fault.action >> type)) continue;
      if (type.rfind("http:", 0) == 0) {
        fault.route = type.substr(5);
        if (fault.route.empty()) continue;
        fault.type = -2;
      } else {
        fault.type = type == "*" ? -1 : std::atoi(type.c_str());
      }
      std::string tok;
      while (ls >> tok) {
        if (tok.rfind("times=", 0) == 0)
          fault.times = std::atoi(tok.c_str() + 6);
        else if (tok.rfind("on=", 0) == 0)
          fault.on = tok.substr(3);
        else
          fault.arg = std::strtol(tok.c_str(), nullptr, 0);
      }
      faults_.push_back(fault);
    }
  }
  std::mutex lock_;
  std::string path_, text_;
  std::vector<Fault> faults_;
};

}  // namespace hmservice
