// The local service: what it holds and how it answers one request.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ServiceWire.h"

namespace hmservice {

struct Account {
  uint32_t id = 0;
  std::string name, digest, nick, avatar;
  uint32_t flags = 1;
  uint16_t value = 0;
};

struct Transfer {
  Bytes data;
  bool upload = false;
  uint32_t expected = 0;   // uploads: the announced size
  uint32_t nextChunk = 0;  // uploads: the chunk that must come next
  std::string meta;        // uploads: where the content goes when complete
};

// One answer: a status and a body, or no reply at all.
struct Answer {
  bool reply = true;
  uint16_t status = 0;
  Bytes body;
};

class Registrations;

// The web pages by the program's page numbers: the built-in paths, then the state folder's
// "webpages" file ("page path" lines), which wins.
std::map<uint32_t, std::string> PagePaths(const std::string& stateFolder);
constexpr uint32_t kRegistrationPage = 14;  // the base of the registration requests
constexpr uint32_t kNoticeListPage = 7;     // the notice list of the notice window

class Service {
 public:
  explicit Service(std::string stateFolder);
  // Registration then needs a name verified through the web side; null registers any name.
  void SetRegistrations(Registrations* r) { registrations_ = r; }
  Answer Handle(const Request& q, const std::string& transport);
  void Log(const std::string& line);
  const std::string& Folder() const { return folder_; }
  void SeedUser(const std::string& name, const std::string& password, const std::string& nick,
                const std::string& avatar);

 private:
  Answer Version(const Request& q);
  Answer Login(const Request& q);
  Answer Register(const Request& q);
  Answer Avatar(const Request& q);
  Answer Logoff(const Request& q);
  Answer WebPage(const Request& q);
  Answer DownloadChunk(const Request& q);
  Answer UploadChunk(const Request& q);
  // Style catalogue, questions, notices (the second half of the service).
  Answer StyleUpdate(const Request& q);
  Answer StyleDetail(const Request& q);
  Answer StyleData(const Request& q);
  Answer Recommended(const Request& q);
  Answer StyleScore(const Request& q);
  Answer UploadStyle(const Request& q);
  Answer QnAUpdate(const Request& q);
  Answer Question(const Request& q);
  Answer NoticeUpdate(const Request& q);

  Answer Offer(Bytes data);  // opens a download transfer: transfer id and size
  bool KnownLogin(uint32_t userId);
  void LoadAccounts();
  void SaveAccounts();
  void SaveLogins();
  std::string ReadSetting(const std::string& file);

  std::string folder_;
  std::mutex lock_, logLock_;
  Registrations* registrations_ = nullptr;
  std::map<std::string, Account> accounts_;  // by name
  std::map<uint32_t, std::string> logins_;   // user id -> installation (MAC)
  std::map<uint32_t, Transfer> transfers_;
  uint32_t nextTransfer_ = 1;
  uint32_t nextUser_ = 10001;
  uint32_t nextQuestion_ = 0;
};

// Loads or builds the starter catalogue on first use (second half of the service).
void EnsureCatalogue(const std::string& folder);

}  // namespace hmservice
