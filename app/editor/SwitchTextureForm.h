// The "乐器织体替换" dialog (in add mode "乐器织体添加"): the user narrows the textures (one part
// of one segment of a style) by instrument family and instrument, and picks one from every
// matching part of the downloaded published styles, the shared and the local styles. A double
// click auditions a texture over the caller's stages; one head toggle shows only favourite
// textures, the other widens the instrument to similar instruments. The caller reads Result
// after OK and makes the edit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Vcl.h"

// One entry of the texture list, as the list reads it. The dialog owns the records.
struct tagTextureInfo {
  int32_t styleKind;
  int32_t styleId;
  int8_t segmentKind;  // 0 accompaniment, 1 fill
  int8_t variant;      // from 0
  int8_t part;         // slot of the part within the variant, 0 to 15
  uint8_t program;     // General MIDI program
  uint8_t volume;
  bool collected;      // one of the favourite textures; the list writes it
};

struct tagStage;
struct tagProStyle;
class TGeneralDialogPanel;
class TCKBox;
class TTextButton;
class TPNGButton;
class TListViewText;
class TListViewPattern;
class TStateBtn;

// The upper bounds of the groups of similar General MIDI programs, ascending: a program's group
// runs from the bound before it + 1 (0 for the first) to the first bound not below it.
extern const uint8_t SimilarInstrumentBounds[75];

// What OK hands the caller, in this order.
struct TTextureChoice {
  bool replaceProgram = true;     // "替换": the track takes the texture's instrument
  uint8_t port = 0xFF;            // 0xFF when the instrument is replaced, else the track's port
  uint8_t program = 0xFF;         // the texture's program as listed
  uint8_t styleProgram = 0xFF;    // the program of the part in its origin style
  uint8_t segmentKind = 0xFF;
  uint8_t variant = 0xFF;
  uint8_t channel = 0xFF;         // the part's channel in its origin style
  uint8_t volume = 0xFF;
  uint8_t styleVolume = 0xFF;
  tagProStyle* style = nullptr;   // the origin style; none until a texture is chosen
};

class TSwitchTextureForm : public TForm {
 public:
  // barOffset: the first bar inside the first stage; stages: the auditions' stages (not owned);
  // variant, channel (9 drums, -1 none), style and program (-1 none): the texture the track
  // plays now; trackProgram -1 opens the dialog in add mode; mask bit k makes stages of kind k
  // the targets, bit 7 offers drums.
  TSwitchTextureForm(TComponent* AOwner, int barOffset, std::vector<tagStage*>* stages, int variant, int channel,
                     tagProStyle* style, int trackProgram, int trackPort, int program, uint8_t mask);
  ~TSwitchTextureForm() override;
  UnicodeString ClassName() const override { return u"TSwitchTextureForm"; }

  void FormCreate(TObject* Sender);
  void DoPartternInit(TObject* Sender);
  void DoPartternUse(TObject* Sender);
  void CurProgPlayClick(TObject* Sender);
  void ReplaceProgClick(TObject* Sender);
  void DrumClick(TObject* Sender);
  void FilterToggleClick(TObject* Sender);

  TTextureChoice Result;
  bool AddMode() const { return !FReplace; }
  bool DrumMode() const { return FDrum; }
  int Family() const { return FFamily; }
  int Instrument() const { return FInstrument; }
  int CurrentProgram() const { return FProgram; }
  bool FavouritesOnly() const { return FFavourites; }
  bool SimilarOn() const { return FSimilar; }
  // The collected textures, in the list's order.
  const std::vector<tagTextureInfo*>& Textures() const { return FTextures; }
  // The inputs as the dialog took them.
  int BarOffset() const { return FBarOffset; }
  const std::vector<tagStage*>* Stages() const { return FStages; }
  int InitialVariant() const { return FInitVariant; }
  int InitialChannel() const { return FInitChannel; }
  const tagProStyle* InitialStyle() const { return FInitStyle; }
  int TrackProgram() const { return FTrackProgram; }
  int TrackPort() const { return FTrackPort; }
  int InitialProgram() const { return FInitProgram; }
  uint8_t Mask() const { return FMask; }
  // The position of a program among the song sound library's drum presets, -1 none.
  static int FindDrumPreset(int program);

  TGeneralDialogPanel* m_BKGPanel = nullptr;
  TLabel* m_lbType = nullptr;
  TPanel* m_panType = nullptr;
  TLabel* m_lbProg = nullptr;
  TPanel* m_panProg = nullptr;
  TLabel* m_lbOri = nullptr;
  TCKBox* m_ckPlay = nullptr;
  TCKBox* m_ckReplaceProg = nullptr;
  TLabel* m_lbTexture = nullptr;
  TPanel* m_panTextureHead = nullptr;
  TPNGButton* m_btnSimilar = nullptr;
  TPNGButton* m_btnFavour = nullptr;
  TPanel* m_panTexture = nullptr;
  TLabel* m_lbIntro = nullptr;
  TCKBox* m_cbDrum = nullptr;
  TTextButton* m_btnInit = nullptr;
  TTextButton* m_btnTry = nullptr;
  TTextButton* m_btnCancel = nullptr;

  TListViewText* FamilyList = nullptr;
  TListViewText* InstrumentList = nullptr;
  TListViewPattern* TextureList = nullptr;

 private:
  void Init();
  void FillFamilyList();
  void FillInstrumentList();
  void FillTextureList();
  void ListClick(TListViewText* list, int row);
  void GetProgramRange();
  void AddListTextures(const std::vector<tagProStyle*>& styles);
  void AddStyleTextures(tagProStyle* style);
  void TextureSelected(tagTextureInfo* t);
  void UpdateTryButton();
  void ClearResult();
  void ShowToggles();
  void FreeTextures();
  static void ShowTexts(TListViewText* list, std::vector<std::string>& texts, std::vector<const char*>& rows, int selected);

  int FBarOffset;
  std::vector<tagStage*>* FStages;
  int FInitVariant, FInitChannel;
  tagProStyle* FInitStyle;
  int FTrackProgram, FTrackPort, FInitProgram;
  uint8_t FMask;
  bool FReplace, FDrum = false;
  int FProgram = -1, FFamily = -1, FInstrument = -1;
  bool FFavourites = false, FSimilar = false;
  int FRangeLow = -1, FRangeHigh = -1;  // -1: no range
  std::vector<tagTextureInfo*> FTextures;
  std::vector<std::string> FFamilyTexts, FInstrumentTexts;
  std::vector<const char*> FFamilyRows, FInstrumentRows;
};

// The dialog for one part of a style tree, outside the song (the custom style panel's texture
// button): replace mode, shown through ShowEditorDialog; true with the choice on OK.
bool OpenPartTextureDialog(int variant, int channel, tagProStyle* style, int trackProgram, int trackPort, int program,
                           uint8_t mask, TTextureChoice* choice);
