// The local service's web side: HTTP on 127.0.0.1 only. Under the registration page's path it
// answers "captcha" (GET), "sendRegCode" and "verifyRegCode" (POST, form-encoded UTF-8 bodies
// of at most 16 KB) with JSON {"code", "msg", "data"}; the pages of the page numbers, the home,
// "/help/video.html" and "/index.php/Web" answer small pages; page 7 the notice list, and
// "notices/pictures/NAME" its pictures (Notices.h); "index.php/Client/getUserMusicCover/userId/ID"
// (decimal ids) the address of the state folder's "covers/ID.png" (.jpg, .bmp) as plain text,
// empty when there is none, served at "covers/ID.EXT"; anything else 404.
//
// Every request is logged without its secrets: form values other than the contact and every
// query value show as "***". Faults of type http:<route> (status CODE, delay MS, close,
// notjson, nocode) replace or hold back the answer.
#pragma once
#include <string>

struct MHD_Daemon;

namespace hmservice {

class Faults;
class Registrations;
class Service;

// A JSON string holding UTF-8 text (quotes, backslashes and control characters escaped).
std::string JsonText(const std::string& s);

class WebSide {
 public:
  WebSide(Service& service, Faults& faults, Registrations& registrations);
  ~WebSide();
  WebSide(const WebSide&) = delete;
  WebSide& operator=(const WebSide&) = delete;
  // Listens on 127.0.0.1:port (0 picks one); answers the port, or -1.
  int Start(int port);

  // What a request's handling needs, shared with the daemon's callbacks.
  struct Reply {
    unsigned status = 200;
    std::string body, type = "application/json; charset=utf-8";
    bool close = false;  // no answer at all: the connection is dropped
  };
  Reply Answer(const std::string& method, const std::string& path, const std::string& query,
               const std::string& contentType, const std::string& body, bool tooLarge, std::string& logLine);

 private:
  Reply RegRoute(const std::string& route, const std::string& method, const std::string& contentType,
                 const std::string& body, bool tooLarge, std::string& logLine);
  Service& service_;
  Faults& faults_;
  Registrations& registrations_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
};

}  // namespace hmservice
