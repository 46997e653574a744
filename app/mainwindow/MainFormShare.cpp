// Sharing or publishing a custom style from the style panels: the rules first, then the
// sharing window, the record the service takes, and the upload job.
#include <memory>
#include <type_traits>
#include <vector>

#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "ProgressFormUnit.h"
#include "StyleLists.h"
#include "StyleRulesFormUnit.h"
#include "StyleUploadFormUnit.h"
#include "Styleitem.h"

static_assert(sizeof(tagStyleShare) == 4360 && std::is_trivially_copyable_v<tagStyleShare>);
static_assert(sizeof(tagMakeStyleInfo) == 1784 && std::is_trivially_copyable_v<tagMakeStyleInfo>);

namespace {

constexpr int UPLOAD_KIND_PUBLISH = 2, UPLOAD_KIND_SHARE = 3;
constexpr int PUBLISH_BUFFER_SIZE = 1000000;

// Runs the upload job; its modal result, with the job's status.
int RunUploadJob(int kind, int size, void* data, int& status) {
  auto* progress = new TProgressForm(nullptr);
  const int modal = progress->StartUploadStyle(kind, size, data);
  status = progress->JobResult();
  delete progress;
  return modal;
}

}  // namespace

void TMainForm::UMShareStyle(TMessage& m) {
  auto* item = reinterpret_cast<TStyleItem*>(m.LParam);
  tagProStyle* style = item ? item->Style : nullptr;
  // Only a local style has the parts table read below.
  if (!style || !style->info || InfoSizeOfKind(style->kind) != sizeof(tagStyleLocal)) return;
  if (!LoggedIn) SendMessage(Handle(), UM_LOGIN_REQUEST, 1, 0);
  if (!LoggedIn) return;
  const auto& local = *reinterpret_cast<const tagStyleLocal*>(style->info);
  if (const uint8_t mask = StyleRuleMask(local)) {
    auto* rules = new TStyleRulesForm(nullptr, mask);
    rules->ShowModal();
    delete rules;
    return;
  }
  const bool share = StyleIsShare(local);
  auto* upload = new TStyleUploadForm(nullptr, share, style);
  if (upload->ShowModal() != mrOk) {
    delete upload;
    return;
  }

  int modal = mrCancel, status = 0;
  if (share) {
    auto record = std::make_unique<tagStyleShare>();  // value-initialised: all zero
    upload->FillShareInfo(record.get());
    delete upload;
    PutShareStyle(record.get(), UserAccount.userId, local);
    modal = RunUploadJob(UPLOAD_KIND_SHARE, int(sizeof(tagStyleShare)), record.get(), status);
  } else {
    auto info = std::make_unique<tagMakeStyleInfo>();
    InitPublishInfo(info.get(), UserAccount.userId, local);
    upload->FillPublishInfo(info.get());
    delete upload;
    std::vector<uint8_t> buffer(PUBLISH_BUFFER_SIZE);
    int size = PUBLISH_BUFFER_SIZE;
    const int made = CM_MakeStyle ? CM_MakeStyle(style->kind, style->id, info.get(), &size, buffer.data()) : 0x800A;
    // A build that failed leaves nothing worth sending.
    if (made != 0 || size <= 0 || size > PUBLISH_BUFFER_SIZE) return ShowOperationError(made, u"风格提交失败!");
    modal = RunUploadJob(UPLOAD_KIND_PUBLISH, size, buffer.data(), status);
  }
  if (modal != mrOk) return;
  if (status != 0) return ShowOperationError(status, share ? u"风格分享失败!" : u"风格提交失败!");
  MessageForm->ShowMessageBox(share ? u"风格分享成功!" : u"风格提交成功!", MB_ICONINFORMATION, UnicodeString());
}
