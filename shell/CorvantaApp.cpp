#include "shell/CorvantaApp.h"

#include "hardware/SplashView.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Keyboard.h"
#include "platform/Files.h"
#include "platform/Printer.h"
#include "shell/MainFrm.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

constexpr UINT IDR_MAINFRAME = 128;
constexpr const char* kHookLibraryPath = "\\NAND Flash\\Velkorn.dll";
// The child ids the views are created with (the document's view has the frame's first
// pane id); SwitchView hands the first pane id to the view it shows.
constexpr UINT kViewIds[kViewCount] = {AFX_IDW_PANE_FIRST, 0xE901, 0xE902, 0, 0};
// The folders whose saves write through temporaries: internal memory, the registry's
// and the print spool's.
constexpr const char* kSaveFolders[] = {"\\NAND Flash", "\\Windows", platform::kSpoolFolder};

}  // namespace

CCorvantaApp* GetCorvantaApp() { return dynamic_cast<CCorvantaApp*>(AfxGetApp()); }

BOOL CCorvantaApp::InitInstance() {
  // Saves cut off at the last run left at most their temporaries: nothing reads them.
  for (const char* folder : kSaveFolders) RemoveSaveLeftovers(folder);
  // The host's sockets and COM need no start-up.
  AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CCorvantaDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CCorvantaView)));
  CCommandLineInfo commandLine;
  ParseCommandLine(commandLine);
  if (!ProcessShellCommand(commandLine)) return FALSE;
  CreateViews();
  SwitchView(VIEW_SPLASH);
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  BindHookLibrary();
  return TRUE;
}

void CCorvantaApp::BindHookLibrary() {
  // The library is checked and loaded whole; the two entries are looked up one by one.
  m_hHookLibrary = LoadLibrary(kHookLibraryPath);
  if (!m_hHookLibrary) {
    LOG_EXCEPTION("CCorvantaApp::InitInstance");
    return;
  }
  m_pfnInstallHook = reinterpret_cast<InstallHookFn>(GetProcAddress(m_hHookLibrary, "InstallHook"));
  if (!m_pfnInstallHook)
    LOG_EXCEPTION("CCorvantaApp::InitInstance");
  else
    m_pfnInstallHook(m_pMainWnd->GetSafeHwnd());
  m_pfnUninstallHook = reinterpret_cast<UninstallHookFn>(GetProcAddress(m_hHookLibrary, "UninstallHook"));
}

int CCorvantaApp::ExitInstance() {
  if (m_pfnUninstallHook)
    m_pfnUninstallHook();
  else
    LOG_EXCEPTION("CCorvantaApp::ExitInstance");
  // The library stays loaded for the whole run; the program's end releases it.
  if (m_hHookLibrary) FreeLibrary(m_hHookLibrary);
  m_hHookLibrary = nullptr;
  m_pfnInstallHook = nullptr;
  m_pfnUninstallHook = nullptr;
  // The objects made on the heap go with their windows, before the window system itself:
  // the splash view, the frame (with the windows of every view) and the document's view.
  // The single views outlive the document: they leave it here.
  for (CView* view : m_pViews)
    if (CDocument* document = view ? view->GetDocument() : nullptr) document->RemoveView(view);
  delete m_pViews[VIEW_SPLASH];
  delete m_pMainWnd;
  delete m_pViews[VIEW_DOCUMENT];
  for (CView*& view : m_pViews) view = nullptr;
  m_pMainWnd = nullptr;
  return CWinApp::ExitInstance();
}

void CCorvantaApp::CreateViews() {
  auto* frame = static_cast<CFrameWnd*>(m_pMainWnd);
  m_nCurrentView = VIEW_DOCUMENT;
  m_pViews[VIEW_DOCUMENT] = frame->GetActiveView();
  m_pViews[VIEW_SCOPE] = &GetScopeView();
  m_pViews[VIEW_SPLASH] = new CSplashView;
  m_pViews[VIEW_METER] = GetMeterView();
  m_pViews[VIEW_LOGGER] = GetLoggerView();
  CCreateContext context;
  context.m_pCurrentDoc = frame->GetActiveDocument();
  for (int index = VIEW_SCOPE; index < kViewCount; ++index)
    m_pViews[index]->Create(nullptr, "", WS_CHILD | WS_BORDER, CRect(), frame, kViewIds[index], &context);
  m_pViews[VIEW_SPLASH]->OnInitialUpdate();
}

CView* CCorvantaApp::SwitchView(int index) {
  CView* previous = nullptr;
  WindowSystem::RunOnGuiThread([&] { previous = SwitchViewNow(index); });
  return previous;
}

CView* CCorvantaApp::SwitchViewNow(int index) {
  auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  if (index < 0 || index >= kViewCount || !frame) {
    LOG_EXCEPTION("CCorvantaApp::SwitchView");
    return nullptr;
  }
  CView* view = m_pViews[index];
  CView* old = frame->GetActiveView();
  if (!old) return nullptr;
  if (old == view) return view;
  m_nCurrentView = index;
  DebugPrintf(">>>>> SWITCH VIEW : %d \r\n", index);
  // The splash answers no keys: a key feed holds its keys until the boot has shown a view.
  Keyboard::Instance().SetKeysTaken(index != VIEW_SPLASH);
  const LONG oldId = old->GetWindowLong(GWL_ID);
  old->SetWindowLong(GWL_ID, view->GetWindowLong(GWL_ID));
  view->SetWindowLong(GWL_ID, oldId);
  view->ShowWindow(SW_SHOW);
  old->ShowWindow(SW_HIDE);
  frame->SetActiveView(view);
  frame->RecalcLayout();
  view->Invalidate(TRUE);
  view->SendMessage(WM_USER_SHOW_VIEW, SW_SHOW, 0);
  old->SendMessage(WM_USER_SHOW_VIEW, SW_HIDE, 0);
  GetPopupManager().Close();
  return old;
}
