/*
 * Lets the user choose the sound of a track, either a preset of a sound font or a channel of a VST
 * instrument. Two tabs share two lists: the library list sets ChosenPort, and the program list
 * sets ChosenProgram or ChosenChannel depending on FVstiTab. Ports below 0x80 index SoundFontList,
 * 0x80 to 0xFE index VstInstrumentList from 0x80 up, and 0xFF picks a font from the slot table by
 * program. The library list has to be filled before the program list, which stays empty without a
 * selected library. Changes of choice stop the running audition.
 */
#include "SwitchProgFormUnit.h"

#include <cstring>
#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "Settings.h"
#include "Text.h"
#include "VSTiFormUnit.h"

namespace {

constexpr uint8_t kSongLibrary = 0xFF;
constexpr uint8_t kDrumChannel = 9;
constexpr int kChannels = 16;
// The fonts whose melodic presets follow General MIDI and show by its names: the first 16 slot
// fonts and the two default sets.
constexpr int kGmSlotFonts = 16;

UnicodeString FieldName(const char* field, size_t size) { return AnsiToWide(hm::FieldText(field, size)); }

bool IsGmFont(const SoundFontRecord* f) {
  const std::string name = hm::FieldText(f->name, sizeof f->name);
  if (name == "Pro default" || name == "Pop default") return true;
  // Slots are compared by record address, not by name. A slot covers eight programs, so 16 of them
  // span programs 0 to 127.
  for (int slot = 0; slot < kGmSlotFonts; ++slot)
    if (ExtendedFontSlots[slot] == f) return true;
  return false;
}

TModalResult ShowModally(TVSTiForm* form) { return form->ShowModal(); }

}  // namespace

// OpenVstiSettings shows its dialog through this pointer, so the modal call can be replaced. A
// replacement must return mrOk to accept and must not delete the form, because the caller still
// reads and deletes it.
TModalResult (*TSwitchProgForm::ShowVstiForm)(TVSTiForm*) = ShowModally;

uint8_t TSwitchProgForm::SongLibraryPort() { return uint8_t(DefaultFontIndex < 0 ? 0 : DefaultFontIndex); }

TSwitchProgForm::TSwitchProgForm(TComponent* AOwner, uint8_t port, uint8_t program, uint8_t channel)
    : TForm(AOwner), TrackPort(port), TrackProgram(program), TrackChannel(channel) {
  // The choices and the tab flag have to be set before FormCreate runs, since it fills the lists
  // from them.
  ChosenPort = StartPort();
  ChosenProgram = program;
  ChosenChannel = channel;
  FVstiTab = port >= 0x80 && port < kSongLibrary;
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_BKGPanel", &m_BKGPanel}, std::pair{"m_tabSF2", &m_tabSF2},
                      std::pair{"m_tabVSTi", &m_tabVSTi}, std::pair{"m_shpSoundFont", &m_shpSoundFont},
                      std::pair{"m_shpProgram", &m_shpProgram}, std::pair{"m_lblSoundFont", &m_lblSoundFont},
                      std::pair{"m_lblProgram", &m_lblProgram}, std::pair{"m_panFont", &m_panFont},
                      std::pair{"m_panProg", &m_panProg}, std::pair{"m_btnSet", &m_btnSet},
                      std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_btnCancel", &m_btnCancel});
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    auto* c = dynamic_cast<TControl*>(target);
    if (!c || event != "OnClick") return false;
    // The member pointer is copied by an init-capture because a structured binding cannot be
    // captured directly in C++17. A handler name that matches no pair falls through to false.
    for (auto [name, h] : {std::pair{"SF2Click", &TSwitchProgForm::SF2Click}, std::pair{"VSTiClick", &TSwitchProgForm::VSTiClick},
                           std::pair{"VSTSetClick", &TSwitchProgForm::VSTSetClick}})
      if (handler == name) return c->OnClick = [this, h = h](TObject* s) { (this->*h)(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TSwitchProgForm", b, err)) throw std::runtime_error("TSwitchProgForm: " + err);
}

// An audition started by a double click must not outlive the dialog.
TSwitchProgForm::~TSwitchProgForm() { ::MM_Stop(); }

uint8_t TSwitchProgForm::StartPort() const {
  // Port 0xFF is kept only while ExtendFont is on; otherwise the default font stands in, or font 0
  // when the default index is negative.
  return TrackPort < kSongLibrary || ExtendFont ? TrackPort : SongLibraryPort();
}

void TSwitchProgForm::FormCreate(TObject*) {
  m_BKGPanel->Font()->SetSize(FontSize9);
  for (TTextButton* button : {m_btnSet, m_btnOk, m_btnCancel}) button->SetFontSize(FontSize9);
  LibraryList = new TListPanel(this);
  LibraryList->SetParent(m_panFont);
  LibraryList->SetAlign(alClient);
  LibraryList->SetFont(u"Tahoma", FontSize9);
  ProgramList = new TListPanel(this);
  ProgramList->SetParent(m_panProg);
  ProgramList->SetAlign(alClient);
  ProgramList->SetFont(u"Tahoma", FontSize9);
  ProgramList->OnDblClick = [this](TObject* s) { ProgramDblClick(s); };
  if (FVstiTab) {
    m_tabVSTi->BringToFront();
    m_tabVSTi->SetDown(true);
    m_tabSF2->SetDown(false);
    m_btnSet->Show();
  }
  UpdateLists(false);
  MakeLabelsTransparent(this);
}

void TSwitchProgForm::UpdateButtons() {
  // Both lists need a selection before the choice can be accepted.
  m_btnOk->SetEnabled(LibraryList->SelectedItemIndex() >= 0 && ProgramList->SelectedItemIndex() >= 0);
  m_btnSet->SetEnabled(FVstiTab && LibraryList->SelectedItemIndex() >= 0);
}

void TSwitchProgForm::UpdateLists(bool scroll) {
  FillLibraryList();
  FillProgramList();
  if (scroll) {
    LibraryList->UpdateScrollBar();
    ProgramList->UpdateScrollBar();
  }
  m_lblProgram->SetCaption(FVstiTab ? u"通道/乐器" : u"音色/乐器");
  UpdateButtons();
}

void TSwitchProgForm::FillLibraryList() {
  LibraryList->Clear();
  int selected = -1;
  auto handler = [this](TListPanel* s, int i) { LibraryClick(s, i); };
  if (!FVstiTab) {
    const bool drums = TrackChannel == kDrumChannel;
    // Style records may carry any byte as the program; above 127 it names no group.
    const SoundFontRecord* slotFont = ChosenProgram < 128 ? ExtendedFontSlots[ChosenProgram / 8] : nullptr;
    for (size_t i = 0; i < SoundFontList.size(); ++i) {
      const SoundFontRecord* f = SoundFontList[i];
      // Fonts without presets of the needed kind get no row, so row numbers and font indexes can
      // differ. The Tag keeps the real index: if font 0 is skipped, font 1 sits in row 0 with Tag
      // 1.
      if (drums ? f->drums.empty() : f->melodic.empty()) continue;
      auto* item = new TListPanelItem(FieldName(f->name, sizeof f->name), handler);
      item->Tag = int(i);
      LibraryList->AddItem(item);
      // With port 0xFF the row is found by the slot's record, as no font index equals the port; an
      // empty slot selects nothing.
      const bool chosen = ExtendFont && ChosenPort == kSongLibrary ? f == slotFont && slotFont : int(i) == ChosenPort;
      if (chosen) selected = LibraryList->ItemsCount() - 1;
    }
  } else {
    for (size_t n = 0; n < VstInstrumentList.size() && n < size_t(kMaxVstInstruments); ++n) {
      // A null record still gets a row, with an empty caption. The Tag is the port itself, so the
      // third instrument has 130.
      const VstPluginRecord* r = VstInstrumentList[n];
      auto* item = new TListPanelItem(r ? FieldName(r->name, sizeof r->name) : UnicodeString(), handler);
      item->Tag = int(0x80 + n);
      LibraryList->AddItem(item);
      if (item->Tag == ChosenPort) selected = LibraryList->ItemsCount() - 1;
    }
  }
  LibraryList->SetSelectedItemIndex(selected);
}

void TSwitchProgForm::FillProgramList() {
  ProgramList->Clear();
  if (LibraryList->SelectedItemIndex() < 0) return;
  auto handler = [this](TListPanel* s, int i) { ProgramClick(s, i); };
  int selected = -1;
  if (!FVstiTab) {
    const SoundFontRecord* f = nullptr;
    if (ExtendFont && ChosenPort > 0xFE)
      f = ChosenProgram < 128 ? ExtendedFontSlots[ChosenProgram / 8] : nullptr;
    else if (ChosenPort < SoundFontList.size())
      f = SoundFontList[ChosenPort];
    if (!f) return;
    const bool drums = TrackChannel == kDrumChannel;
    const bool gm = !drums && IsGmFont(f);
    for (const SoundFontPreset& p : drums ? f->drums : f->melodic) {
      // The range check guards the index into the 128 General MIDI names; other presets show the
      // name stored in the font.
      const bool named = gm && p.program >= 0 && p.program < 128;
      auto* item = new TListPanelItem(named ? GmInstrumentNames[p.program] : FieldName(p.name, sizeof p.name), handler);
      item->Tag = p.program;
      ProgramList->AddItem(item);
      if (p.program == ChosenProgram) selected = ProgramList->ItemsCount() - 1;
    }
  } else {
    // For ports below 0x80 this wraps to a huge value, so the next line tests the port before
    // using it.
    const size_t n = size_t(ChosenPort) - 0x80;
    const VstPluginRecord* r = ChosenPort >= 0x80 && n < VstInstrumentList.size() ? VstInstrumentList[n] : nullptr;
    size_t entry = 0;
    // Channels and stored programs are walked side by side, which relies on the programs being in
    // ascending order of number. With entries for 0 and 3, rows 0 and 3 show their names and row 1
    // shows "Channel 2". Every channel gets a row, so row and channel number agree.
    for (int channel = 0; channel < kChannels; ++channel) {
      UnicodeString caption;
      while (r && entry < r->programs.size() && r->programs[entry].number < channel) ++entry;
      if (r && entry < r->programs.size() && r->programs[entry].number == channel)
        caption = FieldName(r->programs[entry++].name, sizeof r->programs[0].name);
      else
        caption = vcl::FromUtf8("Channel " + std::to_string(channel + 1));
      auto* item = new TListPanelItem(caption, handler);
      item->Tag = channel;
      ProgramList->AddItem(item);
      if (channel == ChosenChannel) selected = channel;
    }
  }
  ProgramList->SetSelectedItemIndex(selected);
}

void TSwitchProgForm::LibraryClick(TListPanel*, int Index) {
  if (Index < 0 || Index >= LibraryList->ItemsCount()) return;
  const int tag = LibraryList->GetItem(Index)->Tag;
  // Clicking the current font again does nothing, but clicking the current instrument opens its
  // settings again.
  if (tag != ChosenPort || FVstiTab) {
    const bool changed = tag != ChosenPort;
    if (changed) {
      ChosenPort = uint8_t(tag);
      // Emptied at once so that the former instrument's channels are not listed while the settings
      // dialog is open.
      ProgramList->Clear();
    }
    if (!FVstiTab) {
      ::MM_Stop();
      // A program of the former font means nothing in the new one, so the user has to pick again.
      ChosenProgram = 0xFF;
      FillProgramList();
      ProgramList->UpdateScrollBar();
    } else {
      OpenVstiSettings(changed);
    }
  }
  UpdateButtons();
}

void TSwitchProgForm::ProgramClick(TListPanel*, int Index) {
  if (Index < 0 || Index >= ProgramList->ItemsCount()) return;
  const int tag = ProgramList->GetItem(Index)->Tag;
  // The reference lets one handler serve both tabs: a row's Tag is a channel on the VSTi tab and a
  // program on the other.
  uint8_t& chosen = FVstiTab ? ChosenChannel : ChosenProgram;
  if (tag != chosen) {
    ::MM_Stop();
    chosen = uint8_t(tag);
  }
  UpdateButtons();
}

// The result points to a font or an instrument record depending on the port, so it is of use only
// together with that port. It is null for 0xFF and for an index past the end of its list.
const void* TSwitchProgForm::RecordOfPort(uint8_t port) const {
  if (port == kSongLibrary) return nullptr;
  if (port >= 0x80) {
    const size_t n = size_t(port) - 0x80;
    return n < VstInstrumentList.size() ? VstInstrumentList[n] : nullptr;
  }
  return port < SoundFontList.size() ? SoundFontList[port] : nullptr;
}

void TSwitchProgForm::ProgramDblClick(TObject*) {
  const int i = ProgramList->SelectedItemIndex();
  if (i < 0) return;
  // The Tag is passed as channel or program and the unused one as -1: channel 3 of an instrument
  // gives 3 and -1, preset 40 of a font gives -1 and 40.
  const int tag = ProgramList->GetItem(i)->Tag;
  ::MM_PlayDemo(Handle(), double(AuditionStart), FVstiTab ? tag : -1, FVstiTab ? -1 : tag, ChosenPort,
                RecordOfPort(ChosenPort));
}

void TSwitchProgForm::SwitchTab(bool vsti) {
  ::MM_Stop();
  // Switching tabs drops unsaved choices and starts again from the track's own values. If the
  // track's port belongs to the other tab, no library row matches and both lists start without a
  // selection.
  ChosenPort = StartPort();
  ChosenProgram = TrackProgram;
  ChosenChannel = TrackChannel;
  FVstiTab = vsti;
  TPNGButton* active = vsti ? m_tabVSTi : m_tabSF2;
  active->BringToFront();
  m_tabVSTi->SetDown(vsti);
  m_tabSF2->SetDown(!vsti);
  UpdateLists(true);
  m_btnSet->SetVisible(vsti);
}

void TSwitchProgForm::SF2Click(TObject*) {
  // A click on the active tab is ignored, as SwitchTab would discard the choices made there.
  if (FVstiTab) SwitchTab(false);
}

void TSwitchProgForm::VSTiClick(TObject*) {
  if (!FVstiTab) SwitchTab(true);
}

void TSwitchProgForm::VSTSetClick(TObject*) { OpenVstiSettings(false); }

void TSwitchProgForm::OpenVstiSettings(bool portChanged) {
  ::MM_Stop();
  // The form has no owner, so it is deleted at the end, after its channel and editor state have
  // been read.
  auto* form = new TVSTiForm(nullptr, ChosenPort, ChosenChannel, AuditionStart, AuditionLength);
  const bool ok = ShowVstiForm(form) == mrOk;
  const size_t n = size_t(ChosenPort) - 0x80;
  VstPluginRecord* r = ChosenPort >= 0x80 && n < VstInstrumentList.size() ? VstInstrumentList[n] : nullptr;
  if (ok) {
    if (r) {
      // The stored programs are replaced by what the engine reports now. The loop is capped at 16
      // entries, the size of both buffers, even if the count is larger.
      r->programs.clear();
      uint8_t channels[kChannels] = {};
      char names[kChannels][64] = {};
      const int count = ::MM_GetVSTiPrograms(ChosenPort, channels, names);
      for (int p = 0; p < count && p < kChannels; ++p) {
        VstProgramEntry e{};
        hm::CopyToField(e.name, sizeof e.name, hm::FieldText(names[p], sizeof names[p]).c_str());
        e.number = int8_t(channels[p]);
        r->programs.push_back(e);
      }
    }
    ChosenChannel = uint8_t(form->Channel());
    FillProgramList();
    ProgramList->UpdateScrollBar();
    // Saving is needed only if the plug-in's editor was shown; the last argument is 1 after OK and
    // 0 after a cancel.
    if (form->EditorShown()) ::MM_SaveVSTParams(-1, ChosenPort, 1);
  } else {
    if (form->EditorShown()) ::MM_SaveVSTParams(-1, ChosenPort, 0);
    // Cancelling right after picking another instrument undoes the pick: the port returns to the
    // track's and the row is deselected, so LibraryClick's UpdateButtons then disables OK.
    if (portChanged) {
      ChosenPort = StartPort();
      LibraryList->SetSelectedItemIndex(-1);
    }
  }
  delete form;
}
