// The song upload: the right check, the upload form, the MP3 rendering (or the last one again
// while the song is unchanged), the project copy that goes along, the upload job and the song's
// page. No control sends the command: the upload button stays hidden.
#include <cstring>
#include <filesystem>

#include "ComposeDriver.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "ManageSongFormUnit.h"
#include "ProgressFormUnit.h"
#include "Project.h"
#include "UploadFormUnit.h"

namespace {

constexpr int32_t kNoUploadRight = 0x8010;  // the account's upload limit is reached
constexpr size_t kReplySize = 516;

struct JobOutcome {
  int modal;
  int32_t status;
};

// Without a reply buffer the job only asks for the right to upload.
JobOutcome RunUploadJob(const UnicodeString& path, void* reply) {
  auto* p = new TProgressForm(nullptr);
  const int modal = p->StartUploadSong(path, reply);
  const int32_t status = p->JobResult();
  delete p;
  return {modal, status};
}

int ShowManageSong(uint32_t songId, bool uploaded) {
  auto* m = new TManageSongForm(nullptr, songId, uploaded);
  const int r = m->ShowModal();
  delete m;
  return r;
}

// The copy lives only for the job: it goes whatever the job's outcome.
void DeleteProjectCopy() {
  const char* copy = g_infoSong.pszProjectFile;
  if (!copy || !*copy) return;
  std::error_code ec;
  std::filesystem::remove(std::filesystem::u8path(copy), ec);
}

}  // namespace

void TMainForm::UploadClick(TObject*) {}

void TMainForm::UMUploadSong(TMessage&) {
  if (!LoggedIn) {
    SendMessage(Handle(), UM_LOGIN_REQUEST, 1, 0);
    if (!LoggedIn) return;
  }
  SendMessage(Handle(), UM_STOP_PLAYBACK, 3, 0);
  model::ComposeSong();
  if (!m_strExportPath.empty() && !LastExportReusable()) {
    m_strExportPath.clear();
    LastExportMark = ExportMark();
  }
  const JobOutcome check = RunUploadJob(UnicodeString(), nullptr);
  if (check.modal != mrOk) return;
  if (check.status == kNoUploadRight) {
    ShowManageSong(0, false);
    return;
  }
  if (check.status != 0) {
    ShowOperationError(check.status, u"验证失败!");
    return;
  }
  auto* form = new TUploadForm(nullptr);
  while (form->ShowModal() == mrOk) {
    UnicodeString path = m_strExportPath;
    int32_t status = 0;
    if (path.empty()) {
      const UnicodeString folder = UserDataFolder + u"Save/";
      std::error_code ec;
      std::filesystem::create_directory(std::filesystem::u8path(WideToAnsi(folder)), ec);
      // The title as typed may hold a path: the rendering stays in "Save/" whatever it is.
      path = folder + SongFileName(form->m_editSongName->GetText()) + u".mp3";
      status = ExportSong(true, path, EXPORT_TYPE_MP3, EXPORT_ALL);
    }
    if (status == 0) {
      if (g_infoSong.pszProjectFile && *g_infoSong.pszProjectFile)
        model::WriteProjectFile(g_infoSong.pszProjectFile, model::SAVE_KIND_UPLOAD, 0);
      uint8_t reply[kReplySize];
      std::memset(reply, 0, sizeof reply);
      const JobOutcome up = RunUploadJob(path, reply);
      DeleteProjectCopy();
      if (up.modal == mrOk && up.status == 0) {
        uint32_t songId = 0;
        std::memcpy(&songId, reply, sizeof songId);
        ShowManageSong(songId, true);
        break;
      }
      status = up.status;
    }
    if (status == 0 || status == -1 || status == JOB_CANCELED) continue;  // the form again
    if (status == kNoUploadRight) {
      if (ShowManageSong(0, false) == mrOk) continue;
      break;
    }
    ShowOperationError(status, u"上传失败!");
    break;
  }
  delete form;
  Update();
}
