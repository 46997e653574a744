/*
 * Starts the program's libraries against a local service and a temporary profile, and takes them
 * down again. StartProgram sets the folders and the client's environment first, then loads the
 * modules, shows the host window and gives its handle to the engine and the service client.
 * Dispatch passes the style replies on to the library panel. StopProgram stops the libraries while
 * that window still exists, and unloads the modules before the service ends.
 */
#include "ProgramFixture.h"

#include "Settings.h"

namespace styles_test {

void ProgramHost::Dispatch(TMessage& m) {
  if (m.Msg == UM_SERVICE_RESULT && library) {
    // The reply type is the high half of WParam: 0x00030001 is type 3. Types not named below are
    // dropped here and do not reach TForm.
    const uint32_t type = uint32_t(m.WParam) >> 16;
    if (type == REPLY_STYLE_INFO || type == REPLY_STYLE_DOWNLOADED || type == REPLY_RECOMMENDED_LIST)
      library->Perform(m.Msg, m.WParam, m.LParam);
    return;
  }
  if (m.Msg == UM_STOP_PLAYBACK) {
    if (MM_Stop) MM_Stop();
    return;
  }
  TForm::Dispatch(m);
}

void ProgramTest::StartProgram(const char* folder, ProgramHost* host, int width) {
  programHost = host;
  RegisterSkinControls();
  Reset();
  // The last 0 keeps an audio driver already set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  home = TempFolder(folder);
  user = home + "/Vellora/Hm_Pro/";
  fs::create_directories(user);
  ProgramFolder = vcl::FromUtf8(BinDir() + "/");
  UserDataFolder = vcl::FromUtf8(user);
  service = std::make_unique<LocalService>();
  ASSERT_GT(service->port, 0);
  SetClientEnv(service->port);
  ASSERT_EQ(LoadModules(), MODULES_OK);
  host->SetBounds(40, 40, width, 620);
  host->Show();
  ::MainForm = host;
  Application->SetMainForm(host);
  ASSERT_EQ(MM_InitialObjects(host->Handle(), user.c_str()), 0);
  EngineObjectsCreated = true;
  ScanSoundFonts();
  ASSERT_FALSE(SoundFontList.empty()) << "no sound font in " << BinDir() << "/Fonts";
  SelectDefaultSoundFont();  // false only tells that the font the settings name is not there
  ASSERT_EQ(CS_InitialService(host->Handle(), 6, &ClientVersion, ServiceAddress, user.c_str(),
                              EnsureDeviceRecord().bytes),
            0);
  ServiceStarted = true;
  CS_AutoDownloadStyle(false);
  LoadStylePanelImages();
}

void ProgramTest::StopProgram() {
  FreeStylePanelImages();
  ClearFavourites(true);
  StopStartedLibraries();
  ::MainForm = nullptr;
  Application->SetMainForm(nullptr);
  delete programHost;
  programHost = nullptr;
  ClearStyleCatalog();
  FreeSoundFonts();
  FreeModules();
  Reset();
  service.reset();
  // With an error code remove_all does not throw if a file cannot be removed.
  std::error_code ec;
  if (!home.empty()) fs::remove_all(home, ec);
}

}  // namespace styles_test
