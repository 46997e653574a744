// The online commands of the style panels that the main window carries out: the service's style
// results handed to them, rating a style.
#include <cstring>

#include "AudStylePanel.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "PreStylePanel.h"
#include "ProgressFormUnit.h"
#include "ScoreFormUnit.h"
#include "Stylvault.h"
#include "Text.h"

namespace {

// Where a style's information keeps its score (16 bits, hundredths of a star) and its name
// (UTF-8), by the list it comes from: published styles, else shared ones.
struct ScoreFields {
  int scoreAt, nameAt, nameBytes, scoreKind;
};
ScoreFields FieldsOf(const tagProStyle& s) {
  return s.kind == 0 ? ScoreFields{2, 72, 40, 1} : ScoreFields{4, 104, 40, 3};
}

int16_t ReadScore(const uint8_t* info, int at) { return int16_t(info[at] | info[at + 1] << 8); }
void WriteScore(uint8_t* info, int at, int32_t score) {
  info[at] = uint8_t(score);
  info[at + 1] = uint8_t(score >> 8);
}

// Runs one rating job; its modal result, with the job's status.
int RunScoreJob(int styleId, int kind, int32_t* styleScore, int32_t* ownScore, int& status) {
  auto* progress = new TProgressForm(nullptr);
  const int modal = progress->StartStyleScore(styleId, kind, styleScore, ownScore);
  status = progress->JobResult();
  delete progress;
  return modal;
}

}  // namespace

void TMainForm::PassStyleResult(TMessage& m) {
  // The service posts these to this window only; the library is what shows the styles (a first
  // start's catalogue arrives this way, after the library was filled from an empty store).
  if (!m_panelAudStyle) return;
  m_panelAudStyle->Perform(m.Msg, m.WParam, m.LParam);
  const uint32_t type = uint32_t(m.WParam) >> 16, status = uint32_t(m.WParam) & 0xFFFF;
  if (type == REPLY_STYLE_DOWNLOADED && status == 0 && !CurrentStyleItem && m_panelPreStyle)
    m_panelPreStyle->LoadStyle(STYLE_KIND_STORE, int32_t(m.LParam));
}

void TMainForm::UMScoreStyle(TMessage& m) {
  auto* style = reinterpret_cast<tagProStyle*>(m.LParam);
  if (!style || !style->info) return;
  if (!LoggedIn) SendMessage(Handle(), UM_LOGIN_REQUEST, 1, 0);
  if (!LoggedIn) return;
  const ScoreFields f = FieldsOf(*style);
  int32_t styleScore = ReadScore(style->info, f.scoreAt), earlier = -1;
  int status = 0;
  if (RunScoreJob(style->id, f.scoreKind, &styleScore, &earlier, status) != mrOk) return;
  if (status != 0) return ShowOperationError(status, u"获取评分失败!");
  WriteScore(style->info, f.scoreAt, styleScore);

  const int x = int(uint32_t(m.WParam) >> 16), y = int(uint32_t(m.WParam) & 0xFFFF);
  auto* score = new TScoreForm(nullptr);
  int top = Top() + y;
  const bool below = ClientHeight() - 42 >= y + score->Height();
  if (!below) top -= score->Height() + 20;  // near the bottom it opens above the row
  score->SetBubbleShape(below);
  score->SetBounds(Left() + x - score->Width(), top, score->Width(), score->Height());
  const std::string name = hm::FieldText(reinterpret_cast<const char*>(style->info) + f.nameAt, size_t(f.nameBytes));
  score->SetStyleScore(Utf8ToAnsi(name.c_str()), styleScore);
  score->SetMyScore(earlier, true);
  const int result = score->ShowModal();
  int32_t chosen = score->MyScore;
  delete score;
  if (result != mrOk) return;
  if (chosen == earlier) {
    MessageForm->ShowMessageBox(u"成功修改评分。", MB_ICONINFORMATION, UnicodeString());
    return;
  }
  if (RunScoreJob(style->id, f.scoreKind, &styleScore, &chosen, status) != mrOk) return;
  if (status != 0) return ShowOperationError(status, u"提交评分失败!");
  WriteScore(style->info, f.scoreAt, styleScore);
  MessageForm->ShowMessageBox(earlier >= 0 ? u"成功修改评分。" : u"成功提交评分。", MB_ICONINFORMATION, UnicodeString());
}
