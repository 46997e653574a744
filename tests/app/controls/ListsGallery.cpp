/*
 * Builds a window that shows the list and scrolling controls in set states, so that their looks
 * can be seen together. Load registers the classes, creates the controls from the layout text,
 * binds them to the form's fields and connects the named events; only when that has worked does
 * Fill put in the content, selections and scroll positions. The drawing helpers are called from
 * handlers set in these two steps. The handlers for toggles, plugin clicks and zoom only count in
 * the form's public fields, apart from the zoom one, which also repaints its bar.
 */
#include "ListsGallery.h"

#include <cmath>
#include <functional>
#include <map>

#include "Layout.h"

namespace {

// The object names must match the keys in Load's field table, and the event values must match the
// names tested in its connect function. Renaming either side alone breaks the binding.
const char* kGallery = R"(# The lists and scrolling controls, filled and scrolled.
object ListsGalleryForm: TForm
  Left = 40
  Top = 30
  ClientWidth = 640
  ClientHeight = 330
  BorderStyle = bsNone
  Color = $002F2A27
  Font.Name = 'Tahoma'
  Font.Height = -11
  Font.Color = $00BDAA9C
  object m_panDialog: TGeneralDialogPanel
    Align = alClient
    Caption = '列表控件一览'
    Color = $004D4641
    Font.Name = 'Tahoma'
    Font.Size = 9
    Font.Color = $00CFB9AB
    object m_lblEffects: TLabel
      Left = 12
      Top = 33
      Caption = '效果链'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_lvEffects: TListViewMove
      Left = 12
      Top = 52
      Width = 200
      Height = 146
      RightCellChange = True
      OnItemStateChange = EffectToggled
    end
    object m_lblTextures: TLabel
      Left = 224
      Top = 33
      Caption = '音色'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_lvTextures: TListViewText
      Left = 224
      Top = 52
      Width = 190
      Height = 146
      Border = 0
      HgtSmall = -1
    end
    object m_lblPlugins: TLabel
      Left = 426
      Top = 33
      Caption = '插件'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_lpPlugins: TListPanel
      Left = 426
      Top = 52
      Width = 200
      Height = 146
      ItemHeight = 20
    end
    object m_pdbLine: TPanelDB
      Left = 12
      Top = 206
      Width = 614
      Height = 1
      Color = $00171717
    end
    object m_lblCells: TLabel
      Left = 12
      Top = 212
      Caption = '单元按钮'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_pdbCells: TCellStrip
      Left = 12
      Top = 230
      Width = 200
      Height = 88
      Color = $002F2A27
    end
    object m_lblBars: TLabel
      Left = 224
      Top = 212
      Caption = '滚动条'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_sbPages: TSkinScrollBar
      Left = 224
      Top = 236
      Width = 160
      Kind = sbHorizontal
    end
    object m_sbBars: TSkinScrollBar
      Left = 398
      Top = 232
      Height = 86
      Kind = sbVertical
    end
    object m_lblZoom: TLabel
      Left = 426
      Top = 212
      Caption = '缩放'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_pbCover: TPaintBox
      Left = 426
      Top = 230
      Width = 200
      Height = 88
      OnPaint = CoverPaint
    end
    object m_tsbZoom: TTransSkinScollBar
      Vertial = False
      Left = 476
      Top = 296
      Width = 100
      Height = 14
      ThumbWidth = 12
      SBTotal = 11
      SBShow = 1
      SBTop = 5
      OnChangePos = ZoomChanged
    end
  end
end
)";

// A double-buffered panel whose cells the gallery places.
class TCellStrip : public TPanelDB {
 public:
  using TPanelDB::TPanelDB;
  // Stores the cell in the panel's own list and returns the same pointer, so the caller can go on
  // to place it and set its handlers.
  TStateBtn* Add(TStateBtn* c) {
    FCells.push_back(c);
    return c;
  }
};

// Cell looks by state: fill, text.
const TColor kCellFill[4] = {0x00393430, 0x00504943, 0x00000000, 0x00332E2A};
// Indexed by the same state as the fills: 0 normal, 1 hover, 2 pressed, 3 disabled.
const TColor kCellText[4] = {0x00BDAA9C, 0x00DACBBF, 0x00E9E9E9, 0x006A625C};

// The state is used directly as an index into the two colour tables, so it must be 0 to 3.
void DrawCellButton(TStateBtn* c, int state, TRect r, TCanvas* cv, const UnicodeString& text) {
  cv->Brush()->Style = bsSolid;
  cv->Brush()->Color = kCellFill[state];
  cv->FillRect(r);
  cv->Brush()->Color = 7696234;
  cv->FrameRect(r);
  // A clear brush keeps DrawText from painting a box behind the letters. It is set back to solid
  // at the end, so that whatever draws next on this canvas starts with a filling brush.
  cv->Brush()->Style = bsClear;
  cv->Font()->SetColor(kCellText[state]);
  TRect t = r;
  cv->DrawText(text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  cv->Brush()->Style = bsSolid;
}

// A cover picture: an evening sky, a sun and hills, for the slider to lie over.
void PaintCover(TPaintBox* pb) {
  TCanvas* c = pb->Canvas();
  int w = pb->Width(), h = pb->Height();
  for (int y = 0; y < h; ++y) {
    double t = double(y) / h;
    c->Brush()->Color = RGB(int(40 + 180 * t), int(60 + 70 * t), int(130 - 60 * t));
    c->FillRect(TRect(0, y, w, y + 1));
  }
  c->Brush()->Color = 0x0040C0F0;
  c->Pen()->Color = 0x0040C0F0;
  c->Ellipse(130, 14, 162, 46);
  c->Brush()->Color = 0x00304828;
  c->Pen()->Color = 0x00304828;
  std::vector<TPoint> hill;
  // The ridge waves 10 pixels up and down around h - 24, with a point every 10 pixels. The two
  // bottom corners added after it close the shape, so the polygon fills down to the lower edge.
  for (int x = 0; x <= w; x += 10) hill.push_back(TPoint(x, int(h - 24 - 10 * std::sin(x / 30.0))));
  hill.push_back(TPoint(w, h));
  hill.push_back(TPoint(0, h));
  c->Polygon(hill.data(), int(hill.size()));
}

}  // namespace

TListsGalleryForm::~TListsGalleryForm() = default;

// The classes must be registered before LoadLayout, which creates them by the names in the text.
// Fill uses the bound pointers without checking them, so it may run only after the layout has
// loaded.
bool TListsGalleryForm::Load(std::string& error) {
  RegisterSkinControls();
  vcl::RegisterLayoutClass("TCellStrip", [](TComponent* o) { return new TCellStrip(o); });
  vcl::TLayoutBinder b;
  b.fields = {
      {"m_panDialog", reinterpret_cast<TComponent**>(&m_panDialog)},
      {"m_lvEffects", reinterpret_cast<TComponent**>(&m_lvEffects)},
      {"m_lvTextures", reinterpret_cast<TComponent**>(&m_lvTextures)},
      {"m_lpPlugins", reinterpret_cast<TComponent**>(&m_lpPlugins)},
      {"m_pdbLine", reinterpret_cast<TComponent**>(&m_pdbLine)},
      {"m_pdbCells", reinterpret_cast<TComponent**>(&m_pdbCells)},
      {"m_sbPages", reinterpret_cast<TComponent**>(&m_sbPages)},
      {"m_sbBars", reinterpret_cast<TComponent**>(&m_sbBars)},
      {"m_pbCover", reinterpret_cast<TComponent**>(&m_pbCover)},
      {"m_tsbZoom", reinterpret_cast<TComponent**>(&m_tsbZoom)},
  };
  // Matches control type, event and handler name together, and returns true only for a pair it has
  // connected. Anything else gives false, so a new event in the layout needs a branch here.
  b.connect = [this](TComponent* t, const std::string& event, const std::string& name) {
    if (auto* l = dynamic_cast<TListViewMove*>(t); l && event == "OnItemStateChange" && name == "EffectToggled") {
      l->OnItemStateChange = [this](int, bool) { return ++effectToggles, true; };
      return true;
    }
    if (auto* p = dynamic_cast<TPaintBox*>(t); p && event == "OnPaint" && name == "CoverPaint") {
      // The box is captured by its own handler, so the pointer is valid whenever the handler runs.
      p->OnPaint = [p](TObject*) { PaintCover(p); };
      return true;
    }
    if (auto* z = dynamic_cast<TTransSkinScollBar*>(t); z && event == "OnChangePos" && name == "ZoomChanged") {
      // The cropping window draws its picture again at the new zoom, and the bar with it.
      z->OnChangePos = [this, z](TObject*) {
        ++zoomChanges;
        z->Invalidate();
      };
      return true;
    }
    return false;
  };
  if (!vcl::LoadLayout(this, kGallery, b, error)) return false;
  Fill();
  return true;
}

void TListsGalleryForm::Fill() {
  // The images belong to the form and not to this function, because the icon's draw handler below
  // keeps a plain pointer to one of them.
  FEffectOn = std::make_unique<TPngImage>();
  FEffectOff = std::make_unique<TPngImage>();
  FDelete = std::make_unique<TPngImage>();
  controls::LoadArt(*FEffectOn, "imgEffectOn");
  controls::LoadArt(*FEffectOff, "imgEffectOff");
  controls::LoadArt(*FDelete, "imgDelete");
  // The order is delete, off, on; swapping the last two would show every effect's state reversed.
  m_lvEffects->SetImages(FDelete.get(), FEffectOff.get(), FEffectOn.get());
  const std::pair<const char*, bool> effects[] = {
      {"混响 Reverb", true},      {"合唱 Chorus", false},     {"压缩 Compressor", true}, {"均衡 Equaliser", true},
      {"延迟 Echo", false},       {"失真 Distortion", true},  {"移相 Phaser", false},    {"自动哇音 Auto-Wah", true},
      {"变调 Pitch Shift", false}, {"旋转 Rotation", true},
  };
  // The items are appended without a refresh, and the selection is set directly. The single
  // RefreshRows after that shows both.
  for (auto [name, on] : effects) m_lvEffects->InsertItem(vcl::FromUtf8(name), on, -1, false);
  m_lvEffects->IndSel = 3;
  m_lvEffects->RefreshRows(1, 10, -1);

  // Kept in a member because the list is given the vector's address. The texts are string
  // literals, so their pointers stay valid.
  FTextures = {"原声钢琴 Acoustic Grand", "明亮钢琴 Bright Piano", "电钢琴 Electric Piano", "羽管键琴 Harpsichord",
               "钢片琴 Celesta", "颤音琴 Vibraphone", "马林巴 Marimba", "管风琴 Church Organ", "手风琴 Accordion",
               "尼龙吉他 Nylon Guitar", "钢弦吉他 Steel Guitar", "原声贝斯 Acoustic Bass", "小提琴 Violin",
               "大提琴 Cello", "弦乐合奏 Strings", "合唱 Choir Aahs"};
  m_lvTextures->FItems = &FTextures;
  m_lvTextures->SetFontSize(8);
  m_lvTextures->IndSel = 4;
  m_lvTextures->RefreshRows(2, 10, -1);

  const char* plugins[] = {"Harmora Reverb", "Harmora Chorus", "TAL-Vocoder", "Dexed", "Surge XT", "OB-Xd",
                           "Vital", "Helm", "ZynAddSubFX", "Calf Compressor"};
  for (const char* name : plugins)
    m_lpPlugins->AddItem(new TListPanelItem(vcl::FromUtf8(name), [this](TListPanel*, int) { ++pluginClicks; }));
  m_lpPlugins->SetFont(u"Tahoma", 8);
  m_lpPlugins->SetSelectedItemIndex(8);
  // Comes after all entries are added. Ten rows of 20 pixels need 200, more than the panel's 146,
  // so the bar is needed.
  m_lpPlugins->UpdateScrollBar();

  // The field has the base type, and the cast holds only because the layout declares m_pdbCells as
  // a TCellStrip.
  auto* strip = static_cast<TCellStrip*>(m_pdbCells);
  strip->OnDrawBKG = [](TPanelDB*, TCanvas* c, TRect r) {
    c->Brush()->Color = 0x002F2A27;
    c->FillRect(r);
    c->Brush()->Color = 0x00171717;
    c->FrameRect(r);
  };
  const char* looks[] = {"普通", "悬停", "按下", "禁用"};
  for (int i = 0; i < 4; ++i) {
    auto* c = strip->Add(new TStateBtn(strip));
    // Cells 42 wide with gaps of 4 start at 8, 54, 100 and 146. The last ends at 188, level with
    // the wide row below.
    c->SetBounds(8 + i * 46, 8, 42, 24);
    c->Enter = i == 1;
    c->Down = i == 2;
    c->Enable = i != 3;
    // Made inside the loop and captured by value, so each cell keeps its own label after the loop
    // has ended.
    UnicodeString text = vcl::FromUtf8(looks[i]);
    c->OnNotifyDraw = [text](TStateBtn* s, int state, TRect r, TCanvas* cv) { DrawCellButton(s, state, r, cv, text); };
  }
  // A row with an icon on it, the way the lists make theirs.
  auto* row = strip->Add(new TStateBtn(strip));
  row->SetBounds(8, 42, 180, 20);
  row->OnNotifyDraw = [](TStateBtn* s, int state, TRect r, TCanvas* cv) { DrawCellButton(s, state, r, cv, u"行与图标"); };
  auto* icon = new TStateBtn(strip);
  // Placed relative to the row it is added to: 16 pixels in a height of 20 leaves 2 above and
  // below.
  icon->SetBounds(4, 2, 16, 16);
  icon->Enter = true;
  auto* strips = FEffectOn.get();
  icon->OnNotifyDraw = [strips](TStateBtn*, int state, TRect r, TCanvas* cv) {
    // The strip is drawn shifted left by 16 for each state and clipped to one frame, so state 1
    // shows the pixels from 16 to 31. The disabled state 3 is held to 2 and reuses the third
    // frame. Without the clip the neighbouring frames would show, and the clip must be lifted
    // before others draw.
    cv->IntersectClipRect(r);
    cv->Draw(r.Left - std::min(state, 2) * 16, r.Top, strips);
    cv->SelectClipRect(nullptr);
  };
  row->AddChild(icon);

  m_sbPages->SetRange(0, 99, true);
  m_sbPages->SetPageSize(20, true);
  m_sbPages->SetPosition(40, true);
  m_sbBars->SetRange(0, 9, true);
  m_sbBars->SetPageSize(3, true);
  // With a range of 0 to 9 and a page of 3, the last position is 9 - 3 + 1 = 7, so this bar stands
  // at its end while the other stands in mid range.
  m_sbBars->SetPosition(7, true);
}

TPoint TListsGalleryForm::HoverPoint() const {
  // The list has no border, so 18 + 9 is the middle of its second visible row. The cast is there
  // because ClientToParent is given a non-const parent; the form itself is not changed here.
  return m_lvTextures->ClientToParent(TPoint(60, 18 + 9), const_cast<TListsGalleryForm*>(this));
}
