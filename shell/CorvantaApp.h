// The application object: it starts the instrument program (sockets, the single-document
// frame with its placeholder document and view, the instrument's own views as children
// of that frame, the boot splash, the keyboard-hook library) and switches which view
// fills the frame.
//
// Threads: start-up and view switching run on the GUI thread; SwitchView called from
// another thread is handed to it and waited for. m_nCurrentView may be read from any
// thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "hook/Velkorn.h"
#include "platform/DynamicLibrary.h"
#include "platform/Window.h"

// The view table's indexes.
constexpr int VIEW_DOCUMENT = 0;
constexpr int VIEW_SCOPE = 1;
constexpr int VIEW_SPLASH = 2;
constexpr int VIEW_METER = 3;
constexpr int VIEW_LOGGER = 4;
constexpr int kViewCount = 5;

// The document of the single-document template; it holds nothing.
class CCorvantaDoc : public platform::CDocument {
 public:
  BOOL OnNewDocument() override { return CDocument::OnNewDocument(); }
};

// The template's own view; it draws nothing.
class CCorvantaView : public platform::CView {
 public:
  void OnDraw(platform::CDC*) override {}
};

class CCorvantaApp : public platform::CWinApp {
 public:
  CCorvantaApp() = default;

  BOOL InitInstance() override;
  int ExitInstance() override;
  // Fills the view table and creates the four views' windows (not shown).
  void CreateViews();
  // Shows the view of the index in the frame; the view that was active before, or null
  // (and nothing done) when the frame has none.
  platform::CView* SwitchView(int index);

  platform::HMODULE m_hHookLibrary = nullptr;
  InstallHookFn m_pfnInstallHook = nullptr;
  UninstallHookFn m_pfnUninstallHook = nullptr;
  std::atomic<int32_t> m_nCurrentView{0};
  platform::CView* m_pViews[kViewCount] = {};

 private:
  platform::CView* SwitchViewNow(int index);
  void BindHookLibrary();
};

// The one application object, when the program has one.
CCorvantaApp* GetCorvantaApp();
