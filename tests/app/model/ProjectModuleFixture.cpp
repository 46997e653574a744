#include "ProjectModuleFixture.h"

#include "StyleLists.h"

namespace projecttest {

void ProjectModuleTest::SetUp() {
  ProjectTest::SetUp();
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // the songs play to no device
  bin = getenv("HARMORA_BIN") ? getenv("HARMORA_BIN") : ".";
  sf = hm::LoadModule((bin + "/Stylvault.so").c_str());
  cm = hm::LoadModule((bin + "/Arrangix.so").c_str());
  am = hm::LoadModule((bin + "/Audiomotor.so").c_str());
  ASSERT_TRUE(sf && cm && am);
  ASSERT_TRUE(hm::Bind(sf, "SF_Initialize", SF_Initialize_));
  ASSERT_TRUE(hm::Bind(sf, "SF_Release", SF_Release_));
  ASSERT_TRUE(hm::Bind(sf, "SF_UpdateIDlist", SF_UpdateIDlist_));
  ASSERT_TRUE(hm::Bind(sf, "SF_UpdateDetail", SF_UpdateDetail_));
  ASSERT_TRUE(hm::Bind(sf, "SF_UpdateData", SF_UpdateData_));
  Profile("profile-a");
  ASSERT_EQ(BindComposerApi(cm), 0);
  ASSERT_EQ(BindEngineApi(am), 0);
  window = CreateMessageWindow();
  ASSERT_EQ(::MM_InitialObjects(window, folder.c_str()), 0);
  font = AddSoundFont("TimGM6mb");
  // Replaces the made-up path AddSoundFont gave the record, since the engine needs a real font.
  std::snprintf(font->path, sizeof font->path, "/usr/share/sounds/sf2/TimGM6mb.sf2");
  char paths[1][256] = {};
  std::snprintf(paths[0], 256, "%s", font->path);
  ::MM_SetDefaultFont(1, paths);
  ::CS_DownloadStyle = nullptr;  // the published styles are all stored
  ::LoadStyleCatalog();
}

void ProjectModuleTest::TearDown() {
  ::ClearStyleCatalog();
  delete ::CurrentStyleItem;
  ::CurrentStyleItem = nullptr;
  // A failed assertion in SetUp still leads here, so releases that may be unbound are tested for
  // null.
  if (::MM_DestroyObjects) ::MM_DestroyObjects();
  if (::CM_Release) ::CM_Release();
  if (SF_Release_) SF_Release_();
  DestroyMessageWindow(window);
  ProjectTest::TearDown();
  // These would otherwise point into modules unloaded below.
  for (auto* p : {&::MM_Stop, &::MM_FreeComposes}) *p = nullptr;
  ::CM_Compose = nullptr;
  ::MM_LoadCompose = nullptr;
  hm::FreeModule(am);
  hm::FreeModule(cm);
  hm::FreeModule(sf);
}

void ProjectModuleTest::Profile(const std::string& name) {
  SF_Initialize_(0, (folder + "/" + name).c_str());
  starter = hmtest::StoreFirstStarter<CatalogueUpdate>(starterstyles::kMeter44, SF_UpdateIDlist_, SF_UpdateDetail_,
                                                       SF_UpdateData_);
  ASSERT_NE(starter, nullptr);
}

void ProjectModuleTest::FreshProfile() {
  ::ClearStyleCatalog();
  ::CurrentStyleItem = nullptr;
  ASSERT_EQ(::CM_Release(), 0);
  // The composition library is released before the store and started after it.
  SF_Release_();
  Profile("profile-b");
  ASSERT_EQ(::CM_Initialize(), 0);
  ::LoadStyleCatalog();
}

tagProStyle* ProjectModuleTest::StarterTheme(int bars, const std::vector<int32_t>& phraseEnds) {
  tagProStyle* style = starter ? ::FindStyle(STYLE_KIND_STORE, int32_t(starter->id)) : nullptr;
  if (!style) return nullptr;
  delete ::CurrentStyleItem;
  ::CurrentStyleItem = new TStyleItem(style, 0);
  std::vector<tagBar*> melody;
  for (int i = 0; i < bars; ++i) {
    auto* b = new tagBar;
    // Even bars get root 0 and odd bars 7 in all four entries, so 4 bars run 0, 7, 0, 7.
    for (int k = 0; k < 4; ++k) b->root[k] = uint8_t(i % 2 ? 7 : 0);
    b->key = 0;
    melody.push_back(b);
  }
  SongTheme.BuildPartsFromStyle(melody, phraseEnds);
  return style;
}

}  // namespace projecttest
