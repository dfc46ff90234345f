// The window system: window handles and objects, one message queue for the GUI
// thread and its pump, sent and posted messages, timers on the platform clock,
// invalidation and painting onto the screen's display plane, and the application,
// frame, view and document base classes the instrument derives from.
//
// Threads: the GUI thread is the one that runs the pump (AfxWinMain, or a test that
// calls WindowSystem::BindGuiThread). Every call below may come from any thread:
// SendMessage, ShowWindow, window creation and destruction from another thread are
// handed to the GUI thread and wait for it; PostMessage, PostRequestToGuiThread,
// SetTimer, KillTimer and InvalidateRect only touch the guarded queue state. A thread that waits for the GUI
// thread must not be one the GUI thread itself waits for.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Types.h"

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
struct HWND__;
using HWND = HWND__*;

// Window messages with their standard values.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_USER = 0x0400;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

constexpr int GWL_STYLE = -16;
constexpr int GWL_ID = -12;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// The id of the child window that fills a frame's client area.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;  // the CCreateContext of views and frames
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  DWORD style = 0;
  std::string lpszName;
  UINT id = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Messages and window calls by handle; safe from any thread.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Posts a key message for the window that has the focus when the pump takes it (the main
// window where none has), as the device reads its keys: a key that opens a dialog sends the
// keys after it to the dialog, however far the pump has fallen behind.
void PostInput(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Ends the pump with exitCode once the messages posted before it are handled.
void PostQuitMessage(int exitCode);
// Starts or restarts timer id of hwnd (period in ms on the platform clock). With a
// null hwnd the id is chosen here and proc runs on the GUI thread at each tick. A timer
// has at most one tick waiting: a pump that falls behind gets one tick for all the
// periods it missed, and the next falls on the first period boundary after that.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, TIMERPROC proc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Adds rect (client coordinates; null = whole client area) to the window's update
// area; the pump paints once for all invalidations made before it gets there. The
// running pump (RunMessageLoop, GetMessage) paints once a display frame (16 ms from the
// end of its last frame) every window invalid by then, each at most once, and is not
// woken for what waits for that frame.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its parents are shown
BOOL DestroyWindow(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
int GetSystemMetrics(int index);
// The pump's own steps, for programs that run their own loop.
BOOL GetMessage(MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

class CView;
class CDocument;
class CFrameWnd;
class CDocTemplate;

class CObject {
 public:
  virtual ~CObject() = default;
};

// What a document template needs to create objects of a class.
struct CRuntimeClass {
  const char* m_lpszClassName;
  CObject* (*m_pfnCreateObject)();
  CObject* CreateObject() const { return m_pfnCreateObject(); }
};
template <class T>
const CRuntimeClass* RuntimeClassOf(const char* name) {
  static const CRuntimeClass info{name, []() -> CObject* { return new T; }};
  return &info;
}
#define RUNTIME_CLASS(T) (::platform::RuntimeClassOf<T>(#T))

struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CWnd : public CObject {
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Worker threads ask a window to repaint while the GUI thread may destroy it.
  std::atomic<HWND> m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd.load(); }
  operator HWND() const { return m_hWnd.load(); }
  static CWnd* FromHandle(HWND hwnd);

  // rect is in the parent's client coordinates (screen coordinates without parent).
  virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, CCreateContext* context = nullptr);
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual BOOL DestroyWindow();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT periodMs, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  void Invalidate(BOOL erase = TRUE) { InvalidateRect(nullptr, erase); }
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void UpdateWindow();
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;

  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);
  LONG GetWindowLong(int index) const;
  LONG SetWindowLong(int index, LONG value);
  DWORD GetStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  CWnd* GetParent() const;
  CWnd* GetDlgItem(int id) const;
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;  // screen coordinates
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void SetWindowText(std::string_view text);
  std::string GetWindowText() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // Enabling and the foreground (Dialog.cpp): a disabled window is drawn greyed; the
  // foreground window takes the keyboard focus. EnableWindow returns TRUE when the
  // window was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL SetForegroundWindow();
  // Offered every posted message for this window or its children before it is
  // dispatched, innermost window first; TRUE takes the message (it is not dispatched).
  virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }

  // A context for drawing on the window outside painting; give it back with ReleaseDC.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  // The message dispatch: entries added with OnMessage first, then the standard
  // handlers below, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Default processing of the message being handled.
  LRESULT Default();

 protected:
  using Handler = std::function<LRESULT(WPARAM, LPARAM)>;
  // The window's message map: message -> handler.
  void OnMessage(UINT message, Handler handler) { m_handlers[message] = std::move(handler); }

  virtual int OnCreate(LPCREATESTRUCT cs);
  virtual void OnDestroy() {}
  virtual void OnTimer(UINT_PTR id);
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void OnSize(UINT type, int cx, int cy) {}
  virtual void OnShowWindow(BOOL show, UINT status) {}
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  // Width of the window's edge around its client area (frames have one).
  virtual int BorderWidth() const { return 0; }

 private:
  friend class WindowSystemImpl;
  std::unordered_map<UINT, Handler> m_handlers;
  MSG m_current;  // the message being handled, for Default()
};

// Drawing contexts of a window: the client area (null window: the whole screen),
// and the painting context that a WM_PAINT handler takes.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
};
using CWindowDC = CClientDC;

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  CRect m_rcPaint;  // the area being painted, client coordinates
};

class CDocument : public CObject {
 public:
  virtual BOOL OnNewDocument() { return TRUE; }
  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& Views() const { return m_views; }

 private:
  std::vector<CView*> m_views;
};

class CView : public CWnd {
 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  virtual void OnInitialUpdate();
  virtual void OnDraw(CDC* dc) = 0;

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnPaint() override;
  CDocument* m_pDocument = nullptr;
  friend class CDocument;
};

class CFrameWnd : public CWnd {
 public:
  // Creates the frame as the main window (full screen unless PreCreateWindow moves it).
  BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPED, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr);
  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  CDocument* GetActiveDocument() const;
  // Sizes the child with id AFX_IDW_PANE_FIRST to fill the client area.
  virtual void RecalcLayout(BOOL notify = TRUE);
  void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  void OnSize(UINT type, int cx, int cy) override { RecalcLayout(); }
  int BorderWidth() const override { return 2; }

 private:
  CView* m_pViewActive = nullptr;
};

class CDocTemplate {
 public:
  virtual ~CDocTemplate() = default;
  virtual CDocument* OpenDocumentFile(const char* path) = 0;
};

class CSingleDocTemplate : public CDocTemplate {
 public:
  CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                     const CRuntimeClass* viewClass);
  CDocument* OpenDocumentFile(const char* path) override;

 private:
  UINT m_resourceId;
  const CRuntimeClass* m_docClass;
  const CRuntimeClass* m_frameClass;
  const CRuntimeClass* m_viewClass;
  std::unique_ptr<CDocument> m_document;
};

struct CCommandLineInfo {};

class CWinApp : public CObject {
 public:
  CWinApp();
  ~CWinApp() override;
  virtual BOOL InitInstance() { return TRUE; }
  // Returns the program's exit status (the quit message's code by default).
  virtual int ExitInstance() { return m_nExitCode; }
  // The message pump; returns when WM_QUIT arrives.
  virtual int Run();
  void AddDocTemplate(CDocTemplate* docTemplate);
  void ParseCommandLine(CCommandLineInfo&) {}
  BOOL ProcessShellCommand(CCommandLineInfo& info);

  CWnd* m_pMainWnd = nullptr;

 protected:
  int m_nExitCode = 0;

 private:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Runs the one application: InitInstance, the pump, ExitInstance. The calling thread
// becomes the GUI thread. Returns the exit status.
int AfxWinMain();

// Control of the pump, for the program's start and for tests.
class WindowSystem {
 public:
  // The calling thread becomes the GUI thread (AfxWinMain does this itself).
  static void BindGuiThread();
  static bool IsGuiThread();
  // Runs the pump until WM_QUIT; returns its exit code.
  static int RunMessageLoop();
  // Handles every message, paint, call and timer tick that is ready now, without
  // waiting, paints and requests too whatever the frame; returns how many. False quit
  // flag when WM_QUIT is among them.
  static int PumpPending(bool* quit = nullptr);
  // On the GUI thread: handles what is ready (as PumpPending) until done() holds or
  // limitMs of real time have passed, as a thread that is stuck must not hold up its
  // waiter; elsewhere only waits. Whether done() held.
  static bool PumpUntil(const std::function<bool()>& done, DWORD limitMs);
  // Runs call on the GUI thread and waits for it (directly when already there).
  static void RunOnGuiThread(const std::function<void()>& call);
  // Queues call for the GUI thread without waiting.
  static void PostToGuiThread(std::function<void()> call);
  // Queues a redraw or refresh request of an area of a window for the GUI thread, unless
  // one for the same window and area is still queued: a burst of requests runs once, at
  // the place of the first. A request made while its call runs queues again. Requests of
  // a destroyed window are dropped with its messages. The running pump holds requests for
  // the next display frame, as it does paints, and runs them before that frame's paint;
  // PumpPending runs them at once.
  static void PostRequestToGuiThread(HWND hwnd, const RECT& area, std::function<void()> call);
  // Destroys every window and forgets queued messages, timers, the quit request and
  // the GUI thread (between tests).
  static void Reset();
};

}  // namespace platform
