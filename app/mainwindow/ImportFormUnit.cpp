/*
 * Builds a modal dialog from a named form layout and keeps one tempo in step between a slider, a
 * text edit and an up-down through their change handlers. A change of the path text runs
 * DoFilePathChange, which decides whether OK is enabled and whether the tempo block is shown, and
 * sizes the window to match. The caller passes starting values to the constructor, runs ShowModal
 * and then reads mFileName, mTimeSignature and mTempo.
 */
#include "ImportFormUnit.h"

#include <algorithm>
#include <stdexcept>

#include "Dialogs.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "SaveFormUnit.h"
#include "SkinKit.h"

namespace {
constexpr int kMinTempo = 50, kMaxTempo = 200;
}  // namespace

TImportForm::TImportForm(TComponent* AOwner, const UnicodeString& path, int meter, int tempo, int mode)
    : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(
      std::pair{"m_panGeneral", &m_panGeneral}, std::pair{"m_MediaFilePathLabel", &m_MediaFilePathLabel},
      std::pair{"m_MediaFilePath", &m_MediaFilePath}, std::pair{"m_BrowsButton", &m_BrowsButton},
      std::pair{"ts_44", &ts_44}, std::pair{"ts_34", &ts_34}, std::pair{"ts_24", &ts_24}, std::pair{"ts_68", &ts_68},
      std::pair{"m_TSLabel", &m_TSLabel}, std::pair{"m_TSTrackBar", &m_TSTrackBar},
      std::pair{"m_TempoLabel", &m_TempoLabel}, std::pair{"m_ShowTempoMin", &m_ShowTempoMin},
      std::pair{"m_ShowTempoMax", &m_ShowTempoMax}, std::pair{"m_TempoTrackBar", &m_TempoTrackBar},
      std::pair{"m_ShowTempo", &m_ShowTempo}, std::pair{"m_TempoUpDown", &m_TempoUpDown},
      std::pair{"m_TipsLabel", &m_TipsLabel}, std::pair{"m_OKButton", &m_OKButton},
      std::pair{"m_CancelButton", &m_CancelButton});
  // Attaches nothing named in the layout; the handlers are assigned by hand further down, once the
  // controls hold their starting values.
  b.connect = [](TComponent*, const std::string&, const std::string&) { return false; };
  std::string err;
  if (!controls::LoadFormLayout(this, "TImportForm", b, err)) throw std::runtime_error("TImportForm: " + err);
  m_ShowTempo->SetNumbersOnly(true);
  // Three digits cover the largest tempo, 200, and keep the typed number far from overflowing the
  // int in DoShowTempoChange.
  m_ShowTempo->SetMaxLength(3);
  m_ShowTempo->SetNumberMax(kMaxTempo);
  m_ShowTempo->SetAlignment(taCenter);
  m_TSTrackBar->SetMin(0);
  m_TSTrackBar->SetMax(3);
  m_TempoTrackBar->SetMax(kMaxTempo);
  m_TempoTrackBar->SetMin(kMinTempo);
  m_TempoUpDown->Min = kMinTempo;
  m_TempoUpDown->Max = kMaxTempo;

  mMode = mode;
  m_MediaFilePath->SetText(path);
  mFileName = path;
  mTimeSignature = meter;
  mTempo = tempo;
  m_TSTrackBar->SetPosition(meter);
  m_TempoTrackBar->SetPosition(tempo);
  // The up-down and the text are read back from the slider, not from tempo, so the three agree
  // whatever the slider made of the value.
  m_TempoUpDown->Position = m_TempoTrackBar->Position();
  m_ShowTempo->SetText(vcl::FromUtf8(std::to_string(m_TempoTrackBar->Position())));
  if (mode == IMPORT_MODE_CLIP) m_panGeneral->SetCaption(u"插入音频片段");
  // The window title is copied from the panel, so a clip's caption has to be in place first.
  SetCaption(m_panGeneral->Caption());
  MakeLabelsTransparent(this);

  // Attached only now, so setting the starting values above runs none of these handlers.
  m_MediaFilePath->OnChange = [this](TObject* s) { DoFilePathChange(s); };
  m_BrowsButton->OnClick = [this](TObject* s) { DoBrows(s); };
  m_TempoTrackBar->OnChange = [this](TObject* s) { DoTempoTrackBar(s); };
  m_TSTrackBar->OnChange = [this](TObject* s) { DoTSTrackBar(s); };
  m_ShowTempo->OnChange = [this](TObject* s) { DoShowTempoChange(s); };
  m_TempoUpDown->OnClick = [this](TObject* s, TUDBtnType bt) { DoTempoUpDown(s, bt); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  // The path was set before its handler existed, so the OK button, the tempo block and the height
  // are settled by this direct call.
  DoFilePathChange(this);
  FormCreate(this);
}

void TImportForm::FormCreate(TObject*) {
  m_panGeneral->Font()->SetSize(FontSize9);
  for (TTextButton* bt : {m_BrowsButton, m_OKButton, m_CancelButton}) bt->SetFontSize(FontSize9);
  m_MediaFilePath->SetTextFont(u"Tahoma", FontSize9);
  m_ShowTempo->SetTextFont(u"Tahoma", FontSize9);
}

// The fields are refreshed after a cancel too, so the caller must look at the result before using
// them. For a clip, the meter and tempo then hold the hidden sliders' positions.
int TImportForm::ShowModal() {
  const int result = TForm::ShowModal();
  mTimeSignature = m_TSTrackBar->Position();
  mTempo = m_TempoTrackBar->Position();
  mFileName = m_MediaFilePath->GetText();
  return result;
}

void TImportForm::DoFilePathChange(TObject*) {
  mFileName = m_MediaFilePath->GetText();
  m_OKButton->SetEnabled(!mFileName.empty() && FileExists(mFileName));
  const UnicodeString ext = LowerFileExt(mFileName);
  const bool tempo = mMode == IMPORT_MODE_MELODY && (ext == u".wav" || ext == u".mp3");
  for (TControl* c : std::initializer_list<TControl*>{ts_44, ts_34, ts_24, ts_68, m_TSLabel, m_TSTrackBar,
                                                      m_TempoLabel, m_ShowTempoMin, m_ShowTempoMax, m_TempoTrackBar,
                                                      m_ShowTempo, m_TempoUpDown, m_TipsLabel})
    c->SetVisible(tempo);
  // Both pairs differ by 66, the height of the hidden block, so the buttons stay 51 above the
  // bottom edge: 206 - 155 and 140 - 89.
  const int height = tempo ? 206 : 140, buttons = tempo ? 155 : 89;
  SetClientHeight(height);
  m_panGeneral->SetHeight(height);
  if (tempo) m_TipsLabel->SetTop(162);
  m_OKButton->SetTop(buttons);
  m_CancelButton->SetTop(buttons);
}

void TImportForm::DoBrows(TObject*) {
  TOpenDialog d(nullptr);
  d.Title = u"打开";
  d.Options |= ofFileMustExist;
  const UnicodeString path = m_MediaFilePath->GetText();
  d.FileName = ExtractFileName(path);
  d.InitialDir = ExtractFilePath(path);
  d.Filter = u"mp3文件 (*.mp3)|*.MP3|Wave文件 (*.wav)|*.WAV";
  if (mMode == IMPORT_MODE_MELODY) d.Filter += u"|midi文件 (*.mid)|*.MID";
  const UnicodeString ext = LowerFileExt(path);
  // FilterIndex counts from 1 in the order of Filter, so a .wav path selects 2 and an empty path
  // falls to 1.
  d.FilterIndex = ext == u".mid" ? 3 : ext == u".wav" ? 2 : 1;
  if (!d.Execute()) return;
  m_MediaFilePath->SetText(d.FileName);
  mFileName = d.FileName;
}

void TImportForm::DoTempoTrackBar(TObject*) {
  m_ShowTempo->SetText(vcl::FromUtf8(std::to_string(m_TempoTrackBar->Position())));
}

// Half-typed text moves nothing: on the way to 120 the values 1 and 12 are below 50 and ignored,
// and only 120 reaches the slider. ShowModal reads the slider, so unfinished text leaves the last
// valid tempo in force.
void TImportForm::DoShowTempoChange(TObject*) {
  const UnicodeString text = m_ShowTempo->GetText();
  if (text.empty()) return;
  int v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return;
    v = v * 10 + (c - u'0');
  }
  if (v < kMinTempo || v > kMaxTempo) return;
  // Setting the slider only when it differs ends the round trip, since the slider's own handler
  // writes the number back into the edit.
  if (m_TempoTrackBar->Position() != v) m_TempoTrackBar->SetPosition(v);
  m_TempoUpDown->Position = v;
}

void TImportForm::DoTempoUpDown(TObject*, TUDBtnType Button) {
  const int d = Button == btNext ? 1 : -1;
  // One click is one step, held at the ends: btNext at 200 leaves the up-down at 200. The edit is
  // not written here; its text comes from the slider's handler.
  m_TempoUpDown->Position = std::clamp(m_TempoUpDown->Position + d, kMinTempo, kMaxTempo);
  m_TempoTrackBar->SetPosition(m_TempoTrackBar->Position() + d);
}

void TImportForm::DoTSTrackBar(TObject*) { mTimeSignature = m_TSTrackBar->Position(); }

void TImportForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Enter follows the OK button, so a path that does not exist cannot be confirmed from the
  // keyboard.
  if (Key == VK_RETURN && m_OKButton->Enabled()) SetModalResult(mrOk);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
}
