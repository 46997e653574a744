// The worker's side of the job runner: the thread, and the body of every job, which runs on it
// and reports to the dialog's window only by posting.
#include "ProgressThreadUnit.h"

#include <cstring>

#include "Globalunit.h"
#include "ProgressFormUnit.h"
#include "Text.h"

TProgressThread::~TProgressThread() {
  Terminate();
  WaitFor();
}

void TProgressThread::Execute() {
  FForm->RunJob();
  Terminate();
}

namespace {

// The service's reply type of a login: a registration ends as one.
constexpr uint32_t kLoginReply = 34;

void Post(HWND window, uint32_t message, int32_t code) {
  PostMessage(window, message, WPARAM(intptr_t(code)), 0);
}

// An engine job's end: its nonzero result is the failure's code.
void PostEngineResult(HWND window, int result) {
  if (result != 0) Post(window, UM_JOB_FAILED, result);
  else Post(window, UM_JOB_DONE, 0);
}

// A fixed text field of the song's information, in UTF-8 in the copy: cut on a character
// boundary to the field less its terminator, never past the field.
template <size_t N>
void CopyTextField(char (&to)[N], const char (&from)[N]) {
  hm::CopyToField(to, N, AnsiToUtf8(hm::FieldText(from, N).c_str()));
}

}  // namespace

void TProgressForm::RunJob() {
  const HWND w = FWindow;
  switch (m_nJob) {
    case JOB_LOAD_MELODY: {
      if (!MM_LoadMidiMelody || !MM_LoadAudio) break;
      std::string path = WideToAnsi(m_szPath);
      int r = m_nParam1 == MELODY_FILE_MIDI ? MM_LoadMidiMelody(w, path.c_str())
                                            : MM_LoadAudio(w, path.c_str(), m_nParam1 - 1, SongMeter, SongTempo);
      return PostEngineResult(w, r);
    }
    case JOB_LOGIN:
      if (!CS_Login) break;
      return Post(w, UM_JOB_DONE, CS_Login(&UserAccount, true));
    case JOB_SUBMIT_QNA:
      if (!CS_SubmitQnA) break;
      return Post(w, UM_JOB_DONE, CS_SubmitQnA(int32_t(UserAccount.userId), m_szText.c_str()));
    case JOB_REGISTER: {
      if (!CS_Register) break;
      int32_t s = CS_Register(&UserAccount, m_nParam1);
      // The main window learns of the new login before the dialog of the end.
      if (s == 0 && FMainWindow)
        PostMessage(FMainWindow, UM_SERVICE_RESULT, WPARAM(kLoginReply << 16), reinterpret_cast<LPARAM>(&UserAccount));
      return Post(w, UM_JOB_DONE, s);
    }
    case JOB_UPLOAD_SONG:
      if (!CS_UploadSong) break;
      return UploadSongJob();
    case JOB_STYLE_SCORE:
      if (!CS_StyleScore) break;
      return Post(w, UM_JOB_DONE,
                  CS_StyleScore(UserAccount.userId, uint32_t(m_nParam1), uint16_t(m_nParam2), m_pScore, m_pExtra));
    case JOB_UPLOAD_STYLE:
      if (!CS_UploadStyle) break;
      return Post(w, UM_JOB_DONE, CS_UploadStyle(m_nParam2, int32_t(UserAccount.userId), m_nParam1, m_pParam, w));
    case JOB_FX_PROCESS:
      if (!MM_AudioFxProcess) break;
      return PostEngineResult(w, MM_AudioFxProcess(SelectedAudioTrack, m_dFrom, m_dTo, w));
    default: break;
  }
  Post(w, UM_JOB_FAILED, -1);
}

void TProgressForm::UploadSongJob() {
  const HWND w = FWindow;
  void* user = reinterpret_cast<void*>(uintptr_t(UserAccount.userId));
  if (!m_pParam) return Post(w, UM_JOB_DONE, CS_UploadSong(user, nullptr, reinterpret_cast<void*>(w), nullptr));
  // The service's protocol carries UTF-8: a copy of the song's information with its texts so.
  const tagInfoSong& g = g_infoSong;
  tagInfoSong copy;
  std::memset(&copy, 0, sizeof copy);
  copy.iSize = sizeof copy;
  std::memset(copy.iMusicStyle, 0xFF, sizeof copy.iMusicStyle);
  CopyTextField(copy.szSongName, g.szSongName);
  CopyTextField(copy.szSinger, g.szSinger);
  CopyTextField(copy.szOriSinger, g.szOriSinger);
  CopyTextField(copy.szArranger, g.szArranger);
  CopyTextField(copy.szLyricist, g.szLyricist);
  CopyTextField(copy.szComposer, g.szComposer);
  CopyTextField(copy.szDescription, g.szDescription);
  std::memcpy(copy.iMusicStyle, g.iMusicStyle, sizeof copy.iMusicStyle);
  std::memcpy(copy.iStyleId, g.iStyleId, sizeof copy.iStyleId);
  copy.iCreateType = g.iCreateType;
  copy.bPublish = g.bPublish;
  copy.iSize = g.iSize;
  copy.iTempo = g.iTempo;
  copy.iMeter = g.iMeter;
  copy.iSingerSex = g.iSingerSex;
  copy.iReserved = g.iReserved;
  copy.iProjectVersion = g.iProjectVersion;
  if (g.pszCoverFile) copy.pszCoverFile = NewSongInfoText(g.pszCoverFile);
  if (g.pszLyrics) copy.pszLyrics = NewSongInfoText(AnsiToUtf8(g.pszLyrics).c_str());
  if (g.pszProjectFile) copy.pszProjectFile = NewSongInfoText(g.pszProjectFile);
  copy.pszAudioFile = NewSongInfoText(WideToAnsi(m_szPath).c_str());
  int32_t s = CS_UploadSong(user, &copy, reinterpret_cast<void*>(w), m_pParam);
  Post(w, UM_JOB_DONE, s);
  FreeSongInfoText(copy.pszCoverFile);
  FreeSongInfoText(copy.pszLyrics);
  FreeSongInfoText(copy.pszProjectFile);
  FreeSongInfoText(copy.pszAudioFile);
}
