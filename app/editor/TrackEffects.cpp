// The effect chain of the track panel's audio track: the list, its menus, adding, editing,
// switching, deleting and moving effects, and the undo steps 0x70 to 0x73. The model's chain,
// the engine's chain and the list rows stay in step: an engine refusal changes none of them.
#include <cstring>

#include "AudioFxFormUnit.h"
#include "AudioTrack.h"
#include "ComposeDriver.h"
#include "Fxdef.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "MenuUnit.h"
#include "MessageFormUnit.h"
#include "Messages.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "VSTPluginFormUnit.h"

using namespace model;

// When set, answers the choice of a plug-in's program in place of TVSTPluginForm. It returns an
// index into the plug-in's programs; an index out of range gives up the adding.
std::function<int(const VstPluginRecord* plugin)> TTrackPanel::ChooseProgram;

namespace {

// A plug-in's kind is EFFECT_KIND_VST plus its position in VstEffectList. Null means either a
// built-in effect or a position past the list's end, so callers test the kind to tell these apart.
const VstPluginRecord* PluginOf(int32_t kind) {
  if (kind < EFFECT_KIND_VST) return nullptr;
  const size_t n = size_t(kind - EFFECT_KIND_VST);
  return n < VstEffectList.size() ? VstEffectList[n] : nullptr;
}

// The key of an audio track's records.
int32_t AudioKey(int index) { return int32_t(uint32_t(TRACK_KIND_AUDIO) | uint32_t(index) << 16); }

// A copy of count values the undo history may own.
float* CopyValues(const float* values, int count) {
  // Null stands for a step without values, which PushEffectUndo and UndoRedoEffect test for.
  if (!values || count <= 0) return nullptr;
  auto* copy = static_cast<float*>(NewUndoRecord(sizeof(float) * size_t(count)));
  std::memcpy(copy, values, sizeof(float) * size_t(count));
  return copy;
}

// Turns a position among the programs into the number the engine takes. Built-in effects and
// positions out of range give 0.
int EngineProgramValue(const VstPluginRecord* plugin, int preset) {
  return plugin && preset >= 0 && size_t(preset) < plugin->programs.size() ? plugin->programs[size_t(preset)].number
                                                                           : 0;
}

}  // namespace

// Accepts both kinds of path separator. The dot is searched only in the name, so a dot in a folder
// does no harm, and only the last one cuts: "fx/my.verb.dll" gives "my.verb".
UnicodeString TTrackPanel::PluginFileTitle(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  return vcl::FromUtf8(dot ? std::string(name, size_t(dot - name)) : std::string(name));
}

UnicodeString TTrackPanel::EffectDisplayName(const tagAudioFx& fx) {
  if (fx.kind >= EFFECT_KIND_VST) {
    const VstPluginRecord* plugin = PluginOf(fx.kind);
    if (!plugin) return UnicodeString();
    if (fx.preset >= 0 && size_t(fx.preset) < plugin->programs.size()) {
      const VstProgramEntry& e = plugin->programs[size_t(fx.preset)];
      // The length is bounded by the field, as a name that fills it has no terminating zero.
      return vcl::FromUtf8(std::string(e.name, strnlen(e.name, sizeof e.name)));
    }
    return PluginFileTitle(plugin->path);
  }
  const int index = EffectIndexOfKind(fx.kind);
  return index < 0 ? UnicodeString() : vcl::FromUtf8(EffectNames[index]);
}

// Points at the live chain of the shown track, or is null when no audio track is shown. Take it
// anew for each action, since the shown track can change.
std::vector<tagAudioFx*>* TTrackPanel::Chain() const {
  if (ShownKind != TRACK_KIND_AUDIO) return nullptr;
  TAudioTrack* t = SongAudio->Track(ShownIndex);
  return t ? &t->effects : nullptr;
}

void TTrackPanel::FillEffectRows() {
  if (!EffectList) return;
  EffectList->Clear();
  if (std::vector<tagAudioFx*>* chain = Chain())
    for (const tagAudioFx* fx : *chain) EffectList->InsertItem(EffectDisplayName(*fx), fx->off == 0, -1, false);
  EffectList->RefreshRows(-1, 10, -1);
}

void TTrackPanel::StopPlayback() {
  // Sent, not posted: the handler has run by the time this returns, so the effect work that
  // follows starts after it.
  if (Parent() && Parent()->HandleAllocated()) SendMessageA(Parent()->Handle(), UM_STOP_PLAYBACK, 15, 0);
}

// Without a message form the answer is no, so nothing is deleted unasked.
bool TTrackPanel::ConfirmDelete() {
  return MessageForm && MessageForm->ShowMessageBox(u"确定删除该音效？", 0x24, UnicodeString()) == IDYES;
}

// ---- Menus and the list's events ----

void TTrackPanel::AddEffectClick(TObject*) {
  TMenuPanel* menu = PopupMenuPanel;
  if (!menu || ShownKind != TRACK_KIND_AUDIO) return;
  menu->ClearItems(-1);
  CMenuItem* builtIn = menu->AddItem(u"Fx音效", UnicodeString(), nullptr, -1, nullptr);
  for (int kind = EFFECT_KIND_ECHO; kind <= EFFECT_KIND_PHASER; ++kind)
    builtIn->AddSubItem(vcl::FromUtf8(EffectNames[EffectIndexOfKind(kind)]), UnicodeString(),
                        [this](int32_t tag) { BuiltInEffectMenuClick(tag); }, kind, nullptr);
  CMenuItem* plugins = menu->AddItem(u"VST音效", UnicodeString(), nullptr, -1, nullptr);
  // An empty plug-in list leaves the entry visible but disabled.
  plugins->m_enabled = !VstEffectList.empty();
  for (size_t i = 0; i < VstEffectList.size(); ++i) {
    UnicodeString caption = PluginFileTitle(VstEffectList[i]->path);
    // The dots announce that AddEffect will ask for a program first.
    if (!VstEffectList[i]->programs.empty()) caption += u" ...";
    plugins->AddSubItem(caption, UnicodeString(), [this](int32_t tag) { PluginEffectMenuClick(tag); }, int32_t(i),
                        nullptr);
  }
  menu->SetParent(this);
  menu->Popup(AddEffectButton->Left(), AddEffectButton->Top() + AddEffectButton->Height());
}

// Posted, so the menu's click handler can return before AddEffect opens its modal dialog. WParam 0
// asks for an addition, with the effect's kind in LParam.
void TTrackPanel::BuiltInEffectMenuClick(int tag) {
  if (HandleAllocated()) PostMessageA(Handle(), UM_TRACK_EFFECT, 0, tag);
}

void TTrackPanel::PluginEffectMenuClick(int tag) {
  // The reverse of PluginOf: menu position 2 travels as EFFECT_KIND_VST + 2 and is looked up again
  // as VstEffectList[2].
  if (HandleAllocated()) PostMessageA(Handle(), UM_TRACK_EFFECT, 0, EFFECT_KIND_VST + tag);
}

bool TTrackPanel::DoLstItemRightClick(int row, bool state, TPoint pt) {
  TMenuPanel* menu = PopupMenuPanel;
  if (!menu || !EffectList) return false;
  // The handlers of these items ignore the tag and act on the list's IndSel, so the clicked row
  // has to be the selected one when an item runs.
  menu->ClearItems(-1);
  menu->AddItem(state ? u"关闭音效" : u"打开音效", UnicodeString(), [this](int32_t t) { ToggleEffectMenuClick(t); },
                row, nullptr);
  menu->AddItem(u"调节音效参数", UnicodeString(), [this](int32_t t) { EditEffectMenuClick(t); }, row, nullptr);
  menu->AddItem(u"删除音效", UnicodeString(), [this](int32_t t) { DeleteEffectMenuClick(t); }, row, nullptr);
  // The point is relative to the list while the menu becomes a child of the panel, hence the way
  // through screen coordinates.
  const TPoint at = ScreenToClient(EffectList->ClientToScreen(pt));
  menu->SetParent(this);
  menu->Popup(at.X, at.Y);
  return true;
}

void TTrackPanel::ToggleEffectMenuClick(int) {
  std::vector<tagAudioFx*>* chain = Chain();
  const int row = EffectList ? EffectList->IndSel : -1;
  if (!chain || row < 0 || size_t(row) >= chain->size()) return;
  // The new state is the reverse of the present one: an effect that is off now is to be on.
  const bool on = (*chain)[size_t(row)]->off != 0;
  EffectList->SetItemState(row, on, true);
  SetEffectState(row, on);
}

void TTrackPanel::EditEffectMenuClick(int) {
  if (EffectList) EditEffect(EffectList->IndSel);
}

void TTrackPanel::DeleteEffectMenuClick(int) {
  std::vector<tagAudioFx*>* chain = Chain();
  const int row = EffectList ? EffectList->IndSel : -1;
  // The question comes last in the condition, so it is asked only for a row that exists.
  if (!chain || row < 0 || size_t(row) >= chain->size() || !ConfirmDelete()) return;
  DeleteEffect(row);
  EffectList->DeleteItem(row, true);
}

bool TTrackPanel::DoLstItemDBLClick(int row, bool) {
  // WParam 1 asks UMTrackEffect to edit the row in LParam, after the double click has been dealt
  // with.
  if (HandleAllocated()) PostMessageA(Handle(), UM_TRACK_EFFECT, 1, row);
  return true;
}

bool TTrackPanel::DoLstItemStateChange(int row, bool state) {
  SetEffectState(row, state);
  return true;
}

// Takes the effect out of the chain but makes no DeleteItem call, unlike DeleteEffectMenuClick.
// False reports a bad row or a refusal by the user.
bool TTrackPanel::DoLstItemDelete(int row, int) {
  std::vector<tagAudioFx*>* chain = Chain();
  if (!chain || row < 0 || size_t(row) >= chain->size() || !ConfirmDelete()) return false;
  DeleteEffect(row);
  return true;
}

bool TTrackPanel::DoLstItemMovEnd(int source, int destination) {
  std::vector<tagAudioFx*>* chain = Chain();
  // destination is the gap to drop into, counted with the moved row still in place, so a move down
  // loses one. In A B C D, source 1 and gap 3 become destination 2 and give A C B D. Gap 2 becomes
  // 1, the row's own place, and nothing is done.
  if (source < destination) --destination;
  if (!chain || source == destination || source < 0 || destination < 0 || size_t(source) >= chain->size() ||
      size_t(destination) >= chain->size())
    return false;
  ::MM_AudioMoveFx(ShownIndex, source, destination);
  // Records the corrected destination, so UndoRedoEffect can use both positions for erase and
  // insert as they are.
  UndoHistory.Add(UNDO_MOVE_EFFECT, AudioKey(ShownIndex), source, destination, nullptr, nullptr);
  tagAudioFx* fx = (*chain)[size_t(source)];
  chain->erase(chain->begin() + source);
  chain->insert(chain->begin() + destination, fx);
  return true;
}

void TTrackPanel::EffectListMouseEnter(TObject*) {
  if (EffectList && EffectList->CanFocus()) EffectList->SetFocus();
}

void TTrackPanel::UMTrackEffect(TMessage& m) {
  // Playback stops before either dialog opens.
  StopPlayback();
  if (m.WParam == 0) AddEffect(int(m.LParam));
  else if (m.WParam == 1) EditEffect(int(m.LParam));
}

// ---- The chain ----

void TTrackPanel::GetAudioRange(double& start, double& end) {
  // Works in bars with fractions and starts from the whole song, which stands when the track is
  // missing or holds nothing.
  const int bars = GetBarCount();
  start = 0;
  end = bars;
  TAudioTrack* t = ShownKind == TRACK_KIND_AUDIO ? SongAudio->Track(ShownIndex) : nullptr;
  if (!t) return;
  // A slot packs two 16-bit values, and either one above zero makes it filled. The unsigned copy
  // keeps the sign bit from spreading in the shift.
  auto holds = [](int32_t slot) {
    const uint32_t v = uint32_t(slot);
    return std::max(v & 0xFFFF, v >> 16) != 0;
  };
  // The track may have fewer or more bars than the song; only bars present in both are read.
  const int last = std::min(bars, t->BarCount());
  bool found = false;
  for (int b = 0; b < last && !found; ++b)
    for (int s = 0; s < kSlotsPerBar; ++s)
      if (holds(t->bars[size_t(b)]->slots[s])) {
        // Slot 60 of bar 3 gives 3.5.
        start = double(float(b) + float(s) / 120.0f);
        found = true;
        break;
      }
  if (!found) return;
  // Searches backwards for the last filled slot; end is the position where that slot begins.
  for (int b = last - 1; b >= 0; --b)
    for (int s = kSlotsPerBar - 1; s >= 0; --s)
      if (holds(t->bars[size_t(b)]->slots[s])) {
        end = double(float(b) + float(s) / 120.0f);
        return;
      }
}

// Puts the effect into the engine first, so the dialog can work on it live, and into the model,
// the list and the history only after OK.
void TTrackPanel::AddEffect(int kind) {
  std::vector<tagAudioFx*>* chain = Chain();
  if (!chain || !::MM_AudioAddFx) return;
  const int index = ShownIndex;
  int program = -1, programValue = 0;
  const VstPluginRecord* plugin = nullptr;
  if (kind >= EFFECT_KIND_VST) {
    plugin = PluginOf(kind);
    if (!plugin) return;
    if (!plugin->programs.empty()) {
      if (ChooseProgram) {
        program = ChooseProgram(plugin);
      } else {
        auto* chooser = new TVSTPluginForm(nullptr, plugin);
        if (chooser->ShowModal() == mrOk) program = chooser->ChosenIndex();
        delete chooser;
      }
      // A cancelled choice leaves program at -1 and ends here, before the engine has been touched.
      if (program < 0 || size_t(program) >= plugin->programs.size()) return;
      programValue = plugin->programs[size_t(program)].number;
    }
  }
  // A result other than 0 is a refusal; leaving now keeps the model, the rows and the history as
  // they were.
  if (::MM_AudioAddFx(index, kind, plugin, programValue, 0) != 0) return;
  ComposeSong();
  // The engine has appended the effect and the model has not yet, so the model's old size is the
  // effect's position in the engine.
  const int n = int(chain->size());
  double start, end;
  GetAudioRange(start, end);
  auto* dialog = new TAudioFxForm(nullptr, index, start, end, n, kind, program);
  // On any other result the effect is moved to -1, which takes it out of the engine and brings
  // both chains back to n effects.
  if (dialog->ShowModal() == mrOk) {
    int32_t preset;
    int count;
    float* values = nullptr;
    float buffer[64];
    if (kind < EFFECT_KIND_VST) {
      preset = dialog->GetPresetIndex();
      count = std::min(dialog->GetParamCount(), kMaxEffectParams);
      values = const_cast<float*>(dialog->ParamValues());
    } else {
      preset = program;
      // The call without a buffer asks for the number of values; the clamp turns a negative answer
      // into 0 and keeps the count within the buffer.
      count = std::clamp(::MM_AudioGetFxParam(index, n, nullptr, 0), 0, 64);
      if (count > 0) ::MM_AudioGetFxParam(index, n, buffer, count), values = buffer;
    }
    tagAudioFx* fx = NewAudioFx(kind, preset, int16_t(dialog->IsEffectOff() ? 1 : 0), int16_t(count), values);
    chain->push_back(fx);
    if (EffectList) EffectList->InsertItem(EffectDisplayName(*fx), fx->off == 0, -1, true);
    // The history gets a copy of its own, because the chain keeps fx and may free it. An empty
    // before and a filled after tell UndoRedoEffect that undoing means removing.
    UndoHistory.Add(UNDO_ADD_EFFECT, AudioKey(index), -1, int(chain->size()) - 1, nullptr, CopyAudioFx(fx));
  } else {
    ::MM_AudioMoveFx(index, n, -1);
  }
  delete dialog;
}

// Lets the dialog change the live effect, then compares the outcome with the record r: OK writes
// the changes to the record and the history, anything else sends the record's state back to the
// engine.
void TTrackPanel::EditEffect(int row) {
  std::vector<tagAudioFx*>* chain = Chain();
  if (!chain || row < 0 || size_t(row) >= chain->size()) return;
  StopPlayback();
  ComposeSong();
  const int index = ShownIndex;
  tagAudioFx* r = (*chain)[size_t(row)];
  const bool plugin = r->kind >= EFFECT_KIND_VST;
  double start, end;
  GetAudioRange(start, end);
  auto* dialog = new TAudioFxForm(nullptr, index, start, end, row, r->kind, plugin ? r->preset : -1);
  const int m = dialog->ShowModal();
  // A plug-in's preset is not edited here, so 0 stands for it on both sides and only its switch
  // can differ.
  const int oldPreset = plugin ? 0 : r->preset, oldOff = r->off;
  const int newPreset = plugin ? 0 : dialog->GetPresetIndex(), newOff = dialog->IsEffectOff() ? 1 : 0;
  const int count = r->paramCount;
  std::vector<float> now(size_t(std::max(count, 0)));
  if (count > 0) {
    // A plug-in's values are read from the engine, those of a built-in effect from the dialog.
    if (plugin) ::MM_AudioGetFxParam(index, row, now.data(), count);
    else std::memcpy(now.data(), dialog->ParamValues(), sizeof(float) * size_t(std::min(count, kMaxEffectParams)));
  }
  // Compares the bytes, so even a change between 0.0 and -0.0 counts.
  const bool valuesChanged = count > 0 && r->params && std::memcmp(now.data(), r->params, sizeof(float) * size_t(count));
  if (!valuesChanged && oldPreset == newPreset && oldOff == newOff) {
    delete dialog;
    return;
  }
  if (m == mrOk) {
    // Without changed values both stay null, which lets PushEffectUndo join the step with a
    // neighbouring one.
    float* oldValues = valuesChanged ? CopyValues(r->params, count) : nullptr;
    float* newValues = valuesChanged ? CopyValues(now.data(), count) : nullptr;
    if (!plugin && r->preset != newPreset) r->preset = newPreset;
    if (r->off != newOff) {
      r->off = int16_t(newOff);
      if (EffectList) EffectList->SetItemState(row, newOff == 0, true);
    }
    if (valuesChanged) std::memcpy(r->params, now.data(), sizeof(float) * size_t(count));
    // Packs the preset into the low 16 bits and the switch above them: preset 3, switched off, is
    // 3 + 65536 = 65539.
    PushEffectUndo(row, oldPreset + oldOff * 65536, newPreset + newOff * 65536, oldValues, newValues);
  } else if (r->off == 0) {
    // The dialog may have switched the effect or changed its values: the record's state goes
    // back to the engine whatever was changed.
    if (count > 0 && r->params) ::MM_AudioSetFxParam(index, row, r->params, count);
    else if (plugin) ::MM_AudioSetFxParam(index, row, reinterpret_cast<const float*>(1), 0);
  } else {
    // The effect was off before the dialog. Values go first and the null call last, since it is
    // the one that leaves the effect switched off.
    if (plugin && valuesChanged) ::MM_AudioSetFxParam(index, row, r->params, count);
    ::MM_AudioSetFxParam(index, row, nullptr, 0);
  }
  delete dialog;
}

// Tells the engine by the pointer: real values switch the effect on with them, the pointer value 1
// switches on a plug-in without stored values, and null with count 0 switches off.
void TTrackPanel::SetEffectState(int row, bool on) {
  std::vector<tagAudioFx*>* chain = Chain();
  if (!chain || row < 0 || size_t(row) >= chain->size()) return;
  tagAudioFx* r = (*chain)[size_t(row)];
  const int p = r->kind >= EFFECT_KIND_VST ? 0 : r->preset;
  const int oldOff = r->off;
  r->off = on ? 0 : 1;
  if (on && r->paramCount > 0 && r->params) ::MM_AudioSetFxParam(ShownIndex, row, r->params, r->paramCount);
  else if (on && r->kind >= EFFECT_KIND_VST) ::MM_AudioSetFxParam(ShownIndex, row, reinterpret_cast<const float*>(1), 0);
  else if (!on) ::MM_AudioSetFxParam(ShownIndex, row, nullptr, 0);
  // No values are recorded, as a switch does not change them.
  PushEffectUndo(row, p + oldOff * 65536, p + r->off * 65536, nullptr, nullptr);
}

void TTrackPanel::PushEffectUndo(int row, int oldState, int newState, float* oldParameters, float* newParameters) {
  TUndo& h = UndoHistory;
  const int32_t key = AudioKey(ShownIndex);
  // The record just before the cursor is the last step done and not undone.
  tagUndoLite* last = h.cursor > 0 && size_t(h.cursor) <= h.records.size() ? h.records[size_t(h.cursor) - 1] : nullptr;
  // Joins repeated switching of one effect into one step. Track and row must match and neither
  // step may carry values, so there are no buffers to hand over or free on this path.
  if (last && last->code == UNDO_SET_EFFECT_PARAMS && last->param1 == key && last->amend1 == row && !last->before &&
      !last->after && !oldParameters && !newParameters && (last->param2 & 0xFFFF) == (oldState & 0xFFFF)) {
    // Steps that could still be redone are dropped first, as Add is not called here.
    h.Truncate(h.cursor);
    // Switching off and on again cancels out: the last step went from 3 to 65539, the new state is
    // 3, both have 0 above bit 15, and the step is removed.
    if ((last->param2 >> 16) == (newState >> 16)) h.CancelLast();
    else last->param3 = newState;
    return;
  }
  h.Add(UNDO_SET_EFFECT_PARAMS, key, oldState, newState, oldParameters, newParameters);
  // Stores the row in amend1 of the record just added, where the test above and UndoRedoEffect
  // look for it.
  h.SetLastExtra(row, 0, 0, nullptr, nullptr);
}

// The caller removes the list row. The effect's record is not freed but passes to the history as
// the state before the step.
void TTrackPanel::DeleteEffect(int row) {
  std::vector<tagAudioFx*>* chain = Chain();
  if (!chain || row < 0 || size_t(row) >= chain->size()) return;
  ::MM_AudioMoveFx(ShownIndex, row, -1);
  tagAudioFx* fx = (*chain)[size_t(row)];
  chain->erase(chain->begin() + row);
  UndoHistory.Add(UNDO_DELETE_EFFECT, AudioKey(ShownIndex), row, -1, fx, nullptr);
}

// ---- Undo and redo ----

// Every position a record names is checked against the chain as it is now: after a refused
// re-add the chain is shorter than the history expects, and such a step only moves the cursor.
void TTrackPanel::UndoRedoEffect(tagUndoLite* rec, bool undo) {
  // Works on the shown track, so the step's track must be shown when this is called.
  std::vector<tagAudioFx*>* chain = Chain();
  if (!chain) return;
  const int index = ShownIndex;
  const int count = int(chain->size());
  auto inChain = [&](int pos) { return pos >= 0 && pos < count; };
  switch (rec->code) {
    case UNDO_ADD_EFFECT:
    case UNDO_DELETE_EFFECT: {
      // Adding and deleting share one path. The side of the record being restored decides: null
      // means the effect is to be absent, a record means it is to be put back at pos.
      auto* r = static_cast<tagAudioFx*>(undo ? rec->before : rec->after);
      const int pos = rec->code == UNDO_DELETE_EFFECT ? rec->param2 : rec->param3;
      if (!r) {
        if (!inChain(pos)) return;
        ::MM_AudioMoveFx(index, pos, -1);
        // The chain's record can be freed, because the history holds another one to restore from.
        FreeAudioFx((*chain)[size_t(pos)]);
        chain->erase(chain->begin() + pos);
        if (EffectList) EffectList->DeleteItem(pos, true);
        return;
      }
      // pos may equal count, which puts the effect at the end.
      if (pos < 0 || pos > count) return;
      const VstPluginRecord* plugin = PluginOf(r->kind);
      // The plug-in is no longer in the list, so there is nothing to hand the engine.
      if (r->kind >= EFFECT_KIND_VST && !plugin) return;
      if (::MM_AudioAddFx(index, r->kind, plugin, EngineProgramValue(plugin, r->preset), 0) != 0) return;
      // A copy goes into the chain so that the history's record survives further undo and redo.
      tagAudioFx* copy = CopyAudioFx(r);
      // The engine has added the effect at the end. With three effects and pos 1 it sits at 3 and
      // is moved from 3 to 1.
      if (pos < count) {
        ::MM_AudioMoveFx(index, count, pos);
        chain->insert(chain->begin() + pos, copy);
      } else {
        chain->push_back(copy);
      }
      if (EffectList) EffectList->InsertItem(EffectDisplayName(*copy), copy->off == 0, pos, true);
      // (null, 0) would switch the effect off: a plug-in without values is left on as added.
      if ((r->off == 0 || r->kind >= EFFECT_KIND_VST) && r->params && r->paramCount > 0)
        ::MM_AudioSetFxParam(index, pos, r->params, r->paramCount);
      // Comes after the values, because passing values would switch the effect on.
      if (r->off != 0) ::MM_AudioSetFxParam(index, pos, nullptr, 0);
      return;
    }
    case UNDO_MOVE_EFFECT: {
      // Undo runs the same move backwards: A C B D, moved from 1 to 2 before, goes from 2 to 1 and
      // is A B C D again.
      const int from = undo ? rec->param3 : rec->param2, to = undo ? rec->param2 : rec->param3;
      if (!inChain(from) || !inChain(to)) return;
      ::MM_AudioMoveFx(index, from, to);
      if (EffectList) EffectList->MoveItem(from, to);
      tagAudioFx* fx = (*chain)[size_t(from)];
      chain->erase(chain->begin() + from);
      chain->insert(chain->begin() + to, fx);
      return;
    }
    case UNDO_SET_EFFECT_PARAMS: {
      const int row = rec->amend1;
      if (!inChain(row)) return;
      const int state = undo ? rec->param2 : rec->param3;
      // Takes apart what PushEffectUndo was given: 65539 is preset 3 with the effect off.
      const int p = state & 0xFFFF, o = (state >> 16) & 0xFFFF;
      auto* values = static_cast<const float*>(undo ? rec->before : rec->after);
      tagAudioFx* f = (*chain)[size_t(row)];
      const bool plugin = f->kind >= EFFECT_KIND_VST;
      // The preset half of a plug-in's state is a filler 0 and must not overwrite its real preset.
      if (!plugin) f->preset = p;
      // The step's values were copied with the effect's own paramCount, so the lengths agree.
      if (values && f->params && f->paramCount > 0)
        std::memcpy(f->params, values, sizeof(float) * size_t(f->paramCount));
      // With the switch unchanged, the engine needs the values only if the effect is on. For one
      // that is off they stay in the record, and SetEffectState sends them when it is switched on.
      if (f->off == o) {
        if (o == 0 && values) ::MM_AudioSetFxParam(index, row, values, f->paramCount);
      } else {
        f->off = int16_t(o);
        if (!plugin) {
          ::MM_AudioSetFxParam(index, row, o == 0 ? f->params : nullptr, o == 0 ? f->paramCount : 0);
        } else {
          // A plug-in gets its values first and then the bare switch, 1 for on or null for off.
          if (o == 0 && values) ::MM_AudioSetFxParam(index, row, values, f->paramCount);
          ::MM_AudioSetFxParam(index, row, reinterpret_cast<const float*>(intptr_t(o == 0 ? 1 : 0)), 0);
        }
        if (EffectList) EffectList->SetItemState(row, o == 0, true);
      }
      if (EffectList) EffectList->IndSel = row;
      // Opens the dialog on the restored values, which are already in the record, so EditEffect
      // compares against them and not against the undone ones.
      if (values) EditEffect(row);
      return;
    }
    default:
      return;
  }
}
