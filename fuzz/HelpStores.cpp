// The service client's notice store and question-and-answer stores: their files under the
// profile's Help folder, and the update blobs the service sends for them. Choice byte: 0 the
// notice file, 1 the common questions, 2 the user's own questions, 3 a notice update, 4 a
// question update.
#include "Bytes.h"
#include "FuzzTarget.h"
#include "HelpStores.h"

namespace fuzz {

namespace {

const char* const kFiles[3] = {"notice.ntc", "common.qna", "local.qna"};

std::string Base() { return ScratchPath("base"); }

void Text(hm::ByteWriter& w, const std::string& s) {
  w.U32(uint32_t(s.size()));
  w.Bytes(s.data(), s.size());
}

// Updates as the service sends them: notices (id, 0 add or 1 remove, extra, title, text) and
// questions (id, kind, state: 5 removes, 6 answers for everyone; question, answer).
Bytes NoticeUpdate() {
  hm::ByteWriter w;
  w.U32(3);
  w.U32(7);
  w.U16(0);
  w.U16(1);
  Text(w, "维护通知");
  Text(w, "服务将于今晚暂停。");
  w.U32(8);
  w.U16(0);
  w.U16(0);
  Text(w, "New styles");
  Text(w, std::string(700, 'x'));
  w.U32(7);
  w.U16(1);
  return w.data();
}

Bytes QnAUpdate() {
  hm::ByteWriter w;
  w.U32(3);
  for (uint32_t id : {11u, 12u}) {
    w.U32(id);
    w.U32(1);
    w.U32(id == 11 ? 6 : 2);
    Text(w, "如何导入旋律？");
    Text(w, "从文件菜单打开 MIDI 文件。");
  }
  w.U32(12);
  w.U32(1);
  w.U32(5);
  return w.data();
}

}  // namespace

void Start() {}

void Seeds(SeedSink& out) {
  FreshFolder(Base());
  wirelo::NoticeStore notices;
  notices.Load(Base());
  for (int32_t kind : {0, 1}) notices.ApplyUpdate(NoticeUpdate().size(), NoticeUpdate().data(), kind);
  notices.Release();
  wirelo::QnAStore qna;
  qna.Load(Base());
  qna.ApplyUpdate(QnAUpdate().size(), QnAUpdate().data());
  qna.KeepQuestion(20, 1, "我的问题");
  qna.SetListVersion(5);
  qna.Release();
  for (uint8_t i = 0; i < 3; ++i) out.Add(i, ReadFile(Base() + "/Help/" + kFiles[i]));
  out.Add(3, NoticeUpdate());
  out.Add(4, QnAUpdate());
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size < 1 || size > (1 << 20)) return 0;
  const int choice = data[0] % 5;
  FreshFolder(Base() + "/Help");
  if (choice < 3) WriteFile(Base() + "/Help/" + kFiles[choice], data + 1, size - 1);
  static std::vector<NoticeEntry> notices(64);
  static std::vector<QnAEntry> questions(64);
  wirelo::NoticeStore n;
  n.Load(Base());
  if (choice == 3) n.ApplyUpdate(size - 1, data + 1, 0);
  for (int32_t kind : {0, 1}) {
    int32_t count = int32_t(notices.size());
    n.CopyNotices(&count, notices.data(), kind);
    n.CountUnread(kind);
    int32_t ids[64], room = 64;
    n.HeldIds(&room, ids, kind);
  }
  n.Release();
  wirelo::QnAStore q;
  q.Load(Base());
  if (choice == 4) q.ApplyUpdate(size - 1, data + 1);
  for (bool own : {false, true}) {
    int32_t count = int32_t(questions.size());
    q.CopyQuestions(&count, questions.data(), own, 1);
  }
  int32_t ids[64], room = 64;
  q.OwnQuestionIds(&room, ids);
  q.SetListVersion(q.ListVersion() + 1);
  q.Release();
  return 0;
}
