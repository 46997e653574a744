// The local notice store ("notice.ntc") and question-and-answer stores ("common.qna",
// "local.qna") under <base>/Help/. Each store has a lock of its own: the service thread
// merges updates while the caller's threads read.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Wirelo.h"

namespace wirelo {

constexpr size_t kMaxStoredText = 64 * 1024;

class NoticeStore {
 public:
  void Load(const std::string& baseFolder);
  void Release();
  int HeldIds(int32_t* count, int32_t* ids, int32_t kind);
  int ApplyUpdate(size_t size, const uint8_t* blob, int32_t kind);
  int CopyNotices(int32_t* count, NoticeEntry* entries, int32_t kind);
  int CountUnread(int32_t kind);
  std::string Path();

 private:
  struct Record {
    uint32_t id, kind;
    uint16_t read, extra;
    std::string title, text;
  };
  void SaveLocked();
  std::mutex lock_;
  std::vector<Record> records_;
  std::string path_;
  bool changed_ = false;
};

class QnAStore {
 public:
  void Load(const std::string& baseFolder);
  void Release();
  uint32_t ListVersion();
  int OwnQuestionIds(int32_t* count, int32_t* ids);
  int ApplyUpdate(size_t size, const uint8_t* blob);
  void SetListVersion(uint32_t version);
  int CopyQuestions(int32_t* count, QnAEntry* entries, bool own, int32_t kind);
  int KeepQuestion(uint32_t id, int32_t kind, const char* question);
  std::string Path(bool own);

 private:
  struct Record {
    uint32_t id, state, kind;
    std::string question, answer;
  };
  struct List {
    uint32_t version = 0;
    std::vector<Record> records;  // ascending by id
    std::string path;
    bool changed = false;
    Record* Find(uint32_t id);
    void Insert(Record r);
    bool Remove(uint32_t id);
  };
  void SaveLocked(List& list);
  static void LoadList(List& list);
  std::mutex lock_;
  List common_, own_;
};

}  // namespace wirelo
