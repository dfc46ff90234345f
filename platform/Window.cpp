#include "platform/Window.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "platform/Clock.h"
#include "platform/Screen.h"
#include "platform/TextRecord.h"

namespace platform {

namespace {

// Where a key message is posted: the window that has the focus when the pump takes it.
const HWND kFocusInput = reinterpret_cast<HWND>(~std::uintptr_t{0});

// The class name of a window, for the text record (kept for the life of the program).
const char* WindowClassName(const CWnd& wnd) {
  static std::mutex mutex;
  static std::unordered_map<std::type_index, std::string> names;
  if (!TextRecordingOn()) return nullptr;
  std::lock_guard lock(mutex);
  auto [at, added] = names.try_emplace(std::type_index(typeid(wnd)));
  if (added) {
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(wnd).name(), nullptr, nullptr, &status);
    at->second = status == 0 && readable ? readable : typeid(wnd).name();
    std::free(readable);
  }
  return at->second.c_str();
}

// A sent message or a call handed to the GUI thread, with the result the sender waits for.
struct Completion {
  bool finished = false;  // guarded by the clock's wait lock
  LRESULT result = 0;
};

struct Item {
  MSG msg;
  std::function<void()> call;  // set for calls; msg is unused then but for a request's window
  std::shared_ptr<Completion> done;
  std::optional<RECT> request = std::nullopt;  // a coalesced request: the area of msg.hwnd it is for
  uint64_t seq = 0;  // a request's place in the order of all requests
};

// A queued request's window and area.
using RequestKey = std::tuple<HWND, LONG, LONG, LONG, LONG>;
RequestKey KeyOf(HWND hwnd, const RECT& area) { return {hwnd, area.left, area.top, area.right, area.bottom}; }

struct Timer {
  uint64_t due = 0;
  UINT period = 0;
  TIMERPROC proc = nullptr;
  uint64_t order = 0;  // ties between timers due at once go by setting order
};

struct WindowState {
  CWnd* wnd = nullptr;
  HWND parent = nullptr;
  CRect rect;  // in the parent's client coordinates (screen for top-level windows)
  DWORD style = 0;
  int id = 0;
  std::string text;
  uint64_t order = 0;  // creation order: parents paint before their children
  // Stacking among siblings, higher above: creation order, and for top-level windows
  // the order in which they were last shown (a window shown comes to the top).
  uint64_t z = 0;
  CRect update;        // client coordinates; not empty while a paint is pending
  // The rectangles invalidated since the last paint, whose bounding box is update; the
  // paint draws only on them (a status strip and the soft keys need no frame between).
  std::vector<CRect> updateAreas;
  bool erase = false;
  CRect paintRect;  // handed to BeginPaint
  std::vector<CRect> paintAreas;
  bool paintErase = false;
  uint64_t painted = 0;  // the running pump's count of paints at its last paint of the window

  bool PaintPending() const { return !update.IsRectEmpty(); }
};

// Keeps a few invalidated rectangles apart; beyond that a paint covers their bounding box.
constexpr size_t kMaxUpdateAreas = 8;

// The display's frame. The running pump paints once a frame, counted from the end of the
// last frame's work: a frame runs the redraw requests queued when it began, then paints
// each window with a paint pending, each once (a window invalid again by then waits for
// the next frame, so one that paints every frame holds up no other), but for a window whose
// parent painted over it since. What other threads invalidate and request in between is
// merged into it, and the time between frames is left to messages and timers, so that a
// slow machine still takes its keys.
constexpr uint64_t kFrameMs = 16;
constexpr uint64_t kNever = UINT64_MAX;

// Adds area to the update rectangles: dropped when one of them holds it, and those it
// holds are dropped; too many become the bounding box alone.
void AddUpdateArea(std::vector<CRect>& areas, const CRect& area, const CRect& bounds) {
  const auto holds = [](const CRect& outer, const CRect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
  };
  if (std::any_of(areas.begin(), areas.end(), [&](const CRect& r) { return holds(r, area); })) return;
  std::erase_if(areas, [&](const CRect& r) { return holds(area, r); });
  areas.push_back(area);
  if (areas.size() > kMaxUpdateAreas) areas.assign(1, bounds);
}

HWND ToHandle(uintptr_t value) { return reinterpret_cast<HWND>(value); }
uintptr_t FromHandle(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

}  // namespace

// The one window system behind the calls of this file.
class WindowSystemImpl {
 public:
  static WindowSystemImpl& Get() {
    static WindowSystemImpl system;
    return system;
  }

  std::mutex m_mutex;  // guards everything below except m_wake
  std::map<uintptr_t, WindowState> m_windows;
  std::deque<Item> m_sent;  // sent messages and calls, handled before posted messages
  std::deque<Item> m_posted;
  std::set<RequestKey> m_requests;  // the requests in m_posted
  std::map<std::pair<uintptr_t, UINT_PTR>, Timer> m_timers;
  std::thread::id m_gui;
  bool m_guiBound = false;
  uintptr_t m_nextHandle = 0x100;
  UINT_PTR m_nextTimerId = 0x7FFF0000;
  uint64_t m_nextOrder = 1;
  HWND m_focus = nullptr;
  std::atomic<uint64_t> m_wake{0};  // changed under the clock's wait lock
  uint64_t m_nextFrame = 0;  // the running pump paints and runs requests from then on
  bool m_frameOpen = false;  // the running pump is at a frame's work
  uint64_t m_paints = 0;       // the running pump's paints so far
  uint64_t m_framePaints = 0;  // m_paints when the open frame began
  uint64_t m_requestSeq = 0;  // the last request queued
  uint64_t m_frameSeq = 0;    // the last request queued when the open frame began
  // When the running pump wakes by itself: kNever while it waits without a deadline or
  // no pump waits, 0 while it works (it looks at the queues again before it waits).
  uint64_t m_pumpWakes = kNever;
  bool m_linger = false;  // the pump waits for the next frame after a frame at its time

  // Whether something held for the next frame needs the pump woken: not when it looks
  // at the queues again by then anyway.
  bool FrameWakeNeededLocked() {
    return m_pumpWakes > std::max(Clock::Instance().NowMs(), m_nextFrame);
  }

  // The pump waits on this object's channel: a change wakes it alone.
  void Wake() {
    Clock::Instance().Notify([this] { m_wake.fetch_add(1); }, this);
  }

  bool IsGui() {
    std::lock_guard lock(m_mutex);
    return !m_guiBound || m_gui == std::this_thread::get_id();
  }

  static int Border(const WindowState& s) { return s.wnd ? s.wnd->BorderWidth() : 0; }
  // The client area of a window in its own client coordinates.
  static CRect Client(const WindowState& s) {
    return CRect(0, 0, s.rect.Width() - 2 * Border(s), s.rect.Height() - 2 * Border(s));
  }

  WindowState* FindLocked(HWND hwnd) {
    auto it = m_windows.find(FromHandle(hwnd));
    return it == m_windows.end() ? nullptr : &it->second;
  }

  CWnd* Window(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    WindowState* s = FindLocked(hwnd);
    return s ? s->wnd : nullptr;
  }

  bool VisibleLocked(HWND hwnd) {
    for (WindowState* s = FindLocked(hwnd); s; s = s->parent ? FindLocked(s->parent) : nullptr)
      if (!(s->style & WS_VISIBLE)) return false;
    return FindLocked(hwnd) != nullptr;
  }

  // Client area of a window in screen coordinates, and the part of it that its
  // parents and the screen leave visible.
  void ClientOnScreenLocked(HWND hwnd, CRect& client, CRect& visible) {
    WindowState* s = FindLocked(hwnd);
    CRect parentClient, parentVisible(0, 0, kScreenWidth, kScreenHeight);
    if (s->parent) ClientOnScreenLocked(s->parent, parentClient, parentVisible);
    client = s->rect;
    client.OffsetRect(parentClient.left, parentClient.top);
    client.DeflateRect(Border(*s), Border(*s));
    visible.IntersectRect(client, parentVisible);
  }

  // Where a window lies on the screen, border included, as far as its parents show it.
  CRect WindowOnScreenLocked(HWND hwnd) {
    WindowState* s = FindLocked(hwnd);
    CRect parentClient, parentVisible(0, 0, kScreenWidth, kScreenHeight);
    if (s->parent) ClientOnScreenLocked(s->parent, parentClient, parentVisible);
    CRect place = s->rect;
    place.OffsetRect(parentClient.left, parentClient.top);
    CRect shown;
    shown.IntersectRect(place, parentVisible);
    return shown;
  }

  // Whether sibling a lies above sibling b: among top-level windows popups lie above
  // the others; then the higher stacking wins.
  static bool Above(const WindowState& a, const WindowState& b) {
    auto rank = [](const WindowState& w) { return !w.parent && (w.style & WS_POPUP) ? 1 : 0; };
    return rank(a) != rank(b) ? rank(a) > rank(b) : a.z > b.z;
  }

  // The screen areas of the visible windows that lie above hwnd: siblings above it
  // or above one of its parents. Painting for hwnd must leave them alone.
  std::vector<CRect> CoveringLocked(HWND hwnd) {
    std::vector<CRect> covering;
    for (WindowState* level = FindLocked(hwnd); level; level = level->parent ? FindLocked(level->parent) : nullptr) {
      for (auto& [handle, other] : m_windows) {
        if (&other == level || other.parent != level->parent || !Above(other, *level)) continue;
        if (!VisibleLocked(ToHandle(handle))) continue;
        const CRect place = WindowOnScreenLocked(ToHandle(handle));
        if (!place.IsRectEmpty()) covering.push_back(place);
      }
    }
    return covering;
  }

  // Adds rect (client coordinates) to the update area of hwnd and of the visible
  // children it covers, so that a parent's painting never leaves a child overdrawn.
  void InvalidateLocked(HWND hwnd, const CRect* rect, bool erase) {
    WindowState* s = FindLocked(hwnd);
    if (!s) return;
    const CRect client = Client(*s);
    CRect area;
    if (!area.IntersectRect(rect ? *rect : client, client)) return;
    s->update.UnionRect(s->update, area);
    AddUpdateArea(s->updateAreas, area, s->update);
    s->erase = s->erase || erase;
    InvalidateChildrenLocked(hwnd, area, erase);
  }

  // Adds area (client coordinates of hwnd) to the update areas of the visible children
  // of hwnd that it covers.
  void InvalidateChildrenLocked(HWND hwnd, const CRect& area, bool erase) {
    for (auto& [handle, child] : m_windows) {
      if (child.parent != hwnd || !(child.style & WS_VISIBLE)) continue;
      CRect childArea;
      if (!childArea.IntersectRect(area, child.rect)) continue;
      childArea.OffsetRect(-child.rect.left - Border(child), -child.rect.top - Border(child));
      InvalidateLocked(ToHandle(handle), &childArea, erase);
    }
  }

  // Adds a screen area to the update areas of the visible top-level windows other
  // than except: what a top-level window no longer covers shows those below again.
  void InvalidateTopLevelLocked(const CRect& screenArea, HWND except) {
    for (auto& [handle, s] : m_windows) {
      if (s.parent || !(s.style & WS_VISIBLE) || ToHandle(handle) == except) continue;
      CRect client, visible;
      ClientOnScreenLocked(ToHandle(handle), client, visible);
      CRect area = screenArea;
      area.OffsetRect(-client.left, -client.top);
      InvalidateLocked(ToHandle(handle), &area, true);
    }
  }

  // The update area becomes the area of the paint about to run. That paint draws over
  // the children it covers: a child that painted since the area was invalidated (its
  // parent's paint waited for a later frame) is invalid there again, so that it paints
  // after its parent instead of staying overdrawn.
  void TakeUpdateLocked(HWND hwnd, WindowState& s) {
    s.paintRect = std::exchange(s.update, CRect());
    s.paintAreas = std::exchange(s.updateAreas, {});
    s.paintErase = std::exchange(s.erase, false);
    for (const CRect& area : s.paintAreas) InvalidateChildrenLocked(hwnd, area, s.paintErase);
  }

  // Whether a parent of the window painted (over it) since its own last paint.
  bool OverdrawnLocked(const WindowState& s) {
    for (const WindowState* p = FindLocked(s.parent); p; p = FindLocked(p->parent))
      if (p->painted > s.painted) return true;
    return false;
  }

  // The window with a paint pending that paints first (parents before children); within
  // an open frame of the running pump, one that has not painted in it yet or whose parent
  // painted over it since.
  std::pair<WindowState*, HWND> PaintDueLocked(bool inFrame = false) {
    std::pair<WindowState*, HWND> first{nullptr, nullptr};
    for (auto& [handle, s] : m_windows) {
      if (!s.PaintPending() || (inFrame && s.painted > m_framePaints && !OverdrawnLocked(s))) continue;
      if (VisibleLocked(ToHandle(handle)) && (!first.first || s.order < first.first->order))
        first = {&s, ToHandle(handle)};
    }
    return first;
  }

  // Whether a paint or a redraw request waits.
  bool FrameWorkLocked() {
    return !m_requests.empty() || PaintDueLocked().first;
  }

  // The next piece of work for the pump, or false when nothing is ready.
  // Timer ticks count as ready when due by `until` (the current time when 0). A paced
  // pump (the running one) paints and runs redraw requests only in a frame (kFrameMs).
  bool NextLocked(Item& out, uint64_t until, bool paced = false) {
    const uint64_t now = until ? until : Clock::Instance().NowMs();
    if (paced && !m_frameOpen && now >= m_nextFrame && FrameWorkLocked()) {
      m_frameOpen = true;
      m_framePaints = m_paints;
      m_frameSeq = m_requestSeq;
      // A frame that comes at its time is likely followed by more: the pump then waits
      // for the next frame rather than being woken for each request and invalidation.
      m_linger = now < m_nextFrame + kFrameMs;
    }
    if (!m_sent.empty()) {
      out = std::move(m_sent.front());
      m_sent.pop_front();
      return true;
    }
    const auto posted = std::find_if(m_posted.begin(), m_posted.end(), [&](const Item& i) {
      return !i.request || !paced || (m_frameOpen && i.seq <= m_frameSeq);
    });
    if (posted != m_posted.end()) {
      out = std::move(*posted);
      m_posted.erase(posted);
      if (out.msg.hwnd == kFocusInput) out.msg.hwnd = FocusOrMainLocked();
      if (out.request) m_requests.erase(KeyOf(out.msg.hwnd, *out.request));
      return true;
    }
    if (auto [paint, paintHandle] = PaintDueLocked(paced); paint && (!paced || m_frameOpen)) {
      if (paced) paint->painted = ++m_paints;
      TakeUpdateLocked(paintHandle, *paint);
      out = Item{MSG{paintHandle, WM_PAINT, 0, 0, 0}, nullptr, nullptr};
      return true;
    }
    if (std::exchange(m_frameOpen, false)) m_nextFrame = now + kFrameMs;  // the frame's work is done
    auto timer = NextTimerLocked();
    if (timer != m_timers.end() && timer->second.due <= now) {
      Timer& t = timer->second;
      const DWORD tick = static_cast<DWORD>(t.due);
      // One tick however many periods have passed, as one timer message at most waits
      // for a window: a pump that fell behind is not kept busy making up for it. The
      // next tick falls on the first period boundary after now.
      t.due += ((now - t.due) / t.period + 1) * t.period;
      HWND hwnd = ToHandle(timer->first.first);
      const UINT_PTR id = timer->first.second;
      if (t.proc) {
        TIMERPROC proc = t.proc;
        out = Item{MSG{}, [=] { proc(hwnd, WM_TIMER, id, tick); }, nullptr};
      } else {
        out = Item{MSG{hwnd, WM_TIMER, id, 0, tick}, nullptr, nullptr};
      }
      return true;
    }
    return false;
  }

  std::map<std::pair<uintptr_t, UINT_PTR>, Timer>::iterator NextTimerLocked() {
    auto best = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
      if (best == m_timers.end() || it->second.due < best->second.due ||
          (it->second.due == best->second.due && it->second.order < best->second.order))
        best = it;
    return best;
  }

  // Waits (on the platform clock) for work; false when block is false and none is ready.
  // A blocking caller is the running pump: it paints once a frame (see kFrameMs).
  bool Next(Item& out, bool block, uint64_t until = 0) {
    for (;;) {
      const uint64_t seen = m_wake.load();
      DWORD timeout = INFINITE;
      {
        std::lock_guard lock(m_mutex);
        if (NextLocked(out, until, block)) {
          if (block) m_pumpWakes = 0;
          return true;
        }
        if (!block) return false;
        uint64_t wakeAt = kNever;
        if (auto timer = NextTimerLocked(); timer != m_timers.end()) wakeAt = timer->second.due;
        if (std::exchange(m_linger, false) || FrameWorkLocked()) wakeAt = std::min(wakeAt, m_nextFrame);
        m_pumpWakes = wakeAt;
        if (wakeAt != kNever) {
          const uint64_t now = Clock::Instance().NowMs();
          timeout = static_cast<DWORD>(std::min<uint64_t>(wakeAt > now ? wakeAt - now : 0, INFINITE - 1));
        }
      }
      Clock::Instance().WaitOn(this, timeout, [&] { return m_wake.load() != seen; });
    }
  }

  LRESULT Dispatch(const MSG& msg) {
    CWnd* wnd = Window(msg.hwnd);
    if (!wnd) return 0;
    const MSG saved = wnd->m_current;
    wnd->m_current = msg;
    PaintingWindowScope painting(msg.message == WM_PAINT ? WindowClassName(*wnd) : CurrentPaintingWindow());
    const LRESULT result = wnd->WindowProc(msg.message, msg.wParam, msg.lParam);
    wnd->m_current = saved;
    return result;
  }

  // Offers a posted message to its window and that window's parents before dispatch.
  bool PreTranslate(MSG& msg) {
    for (CWnd* wnd = Window(msg.hwnd); wnd; wnd = wnd->GetParent())
      if (wnd->PreTranslateMessage(&msg)) return true;
    return false;
  }

  // Handles one item; false for WM_QUIT.
  bool Handle(Item& item, int* quitCode) {
    if (item.call) {
      item.call();
    } else if (item.msg.message == WM_QUIT && !item.msg.hwnd) {
      if (quitCode) *quitCode = static_cast<int>(item.msg.wParam);
      return false;
    } else if (!item.done && item.msg.message != WM_PAINT && PreTranslate(item.msg)) {
      // taken before dispatch
    } else {
      const LRESULT result = Dispatch(item.msg);
      if (item.done) item.done->result = result;
      if (item.msg.message == WM_PAINT) {
        std::lock_guard lock(m_mutex);
        m_nextFrame = Clock::Instance().NowMs() + kFrameMs;
      }
    }
    if (item.done) Clock::Instance().Notify([&] { item.done->finished = true; }, item.done.get());
    return true;
  }

  // Queues an item that the caller waits for; returns the handler's result.
  LRESULT HandOver(Item item) {
    auto done = std::make_shared<Completion>();
    item.done = done;
    {
      std::lock_guard lock(m_mutex);
      m_sent.push_back(std::move(item));
    }
    Wake();
    Clock::Instance().WaitOn(done.get(), INFINITE, [&] { return done->finished; });
    return done->result;
  }

  HWND FocusOrMainLocked() const {
    if (m_focus) return m_focus;
    const CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd.load() : nullptr;
  }

  void Post(Item item) {
    {
      std::lock_guard lock(m_mutex);
      if (item.request && !m_requests.insert(KeyOf(item.msg.hwnd, *item.request)).second) return;
      if (item.request) item.seq = ++m_requestSeq;
      const bool wake = !item.request || FrameWakeNeededLocked();
      m_posted.push_back(std::move(item));
      if (!wake) return;
    }
    Wake();
  }

  // Forgets the queued messages and requests that match.
  template <class Match>
  void ErasePostedLocked(Match match) {
    std::erase_if(m_posted, [&](const Item& i) {
      if (!match(i)) return false;
      if (i.request) m_requests.erase(KeyOf(i.msg.hwnd, *i.request));
      return true;
    });
  }
};

namespace {

WindowSystemImpl& Sys() { return WindowSystemImpl::Get(); }

// Runs fn on the GUI thread (directly when already there) and returns its result.
template <class Fn>
auto OnGui(Fn fn) -> decltype(fn()) {
  if (Sys().IsGui()) return fn();
  decltype(fn()) result{};
  Sys().HandOver(Item{MSG{}, [&] { result = fn(); }, nullptr});
  return result;
}

CWinApp*& TheApp() {
  static CWinApp* app = nullptr;
  return app;
}

// Creates the window state, then runs WM_CREATE; on the GUI thread.
BOOL CreateWindowNow(CWnd* wnd, CREATESTRUCT& cs) {
  auto& sys = Sys();
  HWND hwnd;
  {
    std::lock_guard lock(sys.m_mutex);
    if (cs.hwndParent && !sys.FindLocked(cs.hwndParent)) return FALSE;
    hwnd = ToHandle(sys.m_nextHandle++);
    WindowState& s = sys.m_windows[FromHandle(hwnd)];
    s.wnd = wnd;
    s.parent = cs.hwndParent;
    s.rect = CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
    s.style = cs.style;
    s.id = static_cast<int>(cs.id);
    s.text = cs.lpszName;
    s.order = sys.m_nextOrder++;
    s.z = s.order;
  }
  wnd->m_hWnd = hwnd;
  if (wnd->SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    wnd->DestroyWindow();
    return FALSE;
  }
  if (cs.style & WS_VISIBLE) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

void DestroyNow(HWND hwnd) {
  auto& sys = Sys();
  CWnd* wnd = sys.Window(hwnd);
  if (!wnd) return;
  // Handled right here: a window's destructor may run after the pump has ended.
  sys.Dispatch(MSG{hwnd, WM_DESTROY, 0, 0, 0});
  std::vector<HWND> children;
  {
    std::lock_guard lock(sys.m_mutex);
    for (auto& [handle, s] : sys.m_windows)
      if (s.parent == hwnd) children.push_back(ToHandle(handle));
  }
  for (HWND child : children) DestroyNow(child);
  {
    std::lock_guard lock(sys.m_mutex);
    std::erase_if(sys.m_timers, [&](const auto& t) { return t.first.first == FromHandle(hwnd); });
    sys.ErasePostedLocked([&](const Item& i) { return i.msg.hwnd == hwnd; });
    sys.m_windows.erase(FromHandle(hwnd));
    if (sys.m_focus == hwnd) sys.m_focus = nullptr;
  }
  wnd->m_hWnd = nullptr;
  CWinApp* app = TheApp();
  if (app && app->m_pMainWnd == wnd) PostQuitMessage(0);
}

}  // namespace

// ---- calls by handle ----

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return FALSE;
  Sys().Post(Item{MSG{hwnd, message, wParam, lParam, GetTickCount()}, nullptr, nullptr});
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG msg{hwnd, message, wParam, lParam, GetTickCount()};
  if (Sys().IsGui()) return Sys().Dispatch(msg);
  if (!IsWindow(hwnd)) return 0;
  return Sys().HandOver(Item{msg, nullptr, nullptr});
}

void PostInput(UINT message, WPARAM wParam, LPARAM lParam) {
  Sys().Post(Item{MSG{kFocusInput, message, wParam, lParam, GetTickCount()}, nullptr, nullptr});
}

void PostQuitMessage(int exitCode) {
  Sys().Post(Item{MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0}, nullptr, nullptr});
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, TIMERPROC proc) {
  auto& sys = Sys();
  {
    std::lock_guard lock(sys.m_mutex);
    if (hwnd && !sys.FindLocked(hwnd)) return 0;
    if (!hwnd) id = sys.m_nextTimerId++;
    Timer& t = sys.m_timers[{FromHandle(hwnd), id}];
    t.period = std::max<UINT>(periodMs, 1);
    t.due = Clock::Instance().NowMs() + t.period;
    t.proc = proc;
    t.order = sys.m_nextOrder++;
  }
  sys.Wake();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(Sys().m_mutex);
  return Sys().m_timers.erase({FromHandle(hwnd), id}) ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  {
    std::lock_guard lock(Sys().m_mutex);
    if (!Sys().FindLocked(hwnd)) return FALSE;
    CRect area = rect ? CRect(*rect) : CRect();
    Sys().InvalidateLocked(hwnd, rect ? &area : nullptr, erase != FALSE);
    if (!Sys().FrameWakeNeededLocked()) return TRUE;
  }
  Sys().Wake();
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  return OnGui([hwnd] {
    bool pending;
    {
      std::lock_guard lock(Sys().m_mutex);
      WindowState* s = Sys().FindLocked(hwnd);
      if (!s) return FALSE;
      pending = s->PaintPending() && Sys().VisibleLocked(hwnd);
      if (pending) Sys().TakeUpdateLocked(hwnd, *s);
    }
    if (pending) Sys().Dispatch(MSG{hwnd, WM_PAINT, 0, 0, 0});
    return TRUE;
  });
}

BOOL ShowWindow(HWND hwnd, int command) {
  return OnGui([hwnd, command] {
    auto& sys = Sys();
    bool wasVisible;
    const bool show = command != SW_HIDE;
    HWND parent;
    CRect rect;
    {
      std::lock_guard lock(sys.m_mutex);
      WindowState* s = sys.FindLocked(hwnd);
      if (!s) return FALSE;
      wasVisible = (s->style & WS_VISIBLE) != 0;
      if (wasVisible == show) return wasVisible ? TRUE : FALSE;
      s->style = show ? (s->style | WS_VISIBLE) : (s->style & ~WS_VISIBLE);
      if (show && !s->parent) s->z = sys.m_nextOrder++;
      parent = s->parent;
      rect = s->rect;
    }
    if (CWnd* wnd = sys.Window(hwnd)) wnd->SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    std::lock_guard lock(sys.m_mutex);
    if (show) {
      sys.InvalidateLocked(hwnd, nullptr, true);
    } else if (parent) {
      // What the window covered shows its parent again.
      sys.InvalidateLocked(parent, &rect, true);
    } else {
      sys.InvalidateTopLevelLocked(rect, hwnd);
    }
    sys.Wake();
    return wasVisible ? TRUE : FALSE;
  });
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard lock(Sys().m_mutex);
  return Sys().FindLocked(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(Sys().m_mutex);
  return Sys().VisibleLocked(hwnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
  return OnGui([hwnd] {
    if (!IsWindow(hwnd)) return FALSE;
    DestroyNow(hwnd);
    return TRUE;
  });
}

HWND SetFocus(HWND hwnd) {
  std::lock_guard lock(Sys().m_mutex);
  return std::exchange(Sys().m_focus, hwnd);
}

HWND GetFocus() {
  std::lock_guard lock(Sys().m_mutex);
  return Sys().m_focus;
}

int GetSystemMetrics(int index) {
  return index == SM_CXSCREEN ? kScreenWidth : index == SM_CYSCREEN ? kScreenHeight : 0;
}

BOOL GetMessage(MSG* msg) {
  Item item;
  for (;;) {
    Sys().Next(item, true);
    if (!item.call && !item.done && item.msg.message != WM_PAINT) break;
    // Sent messages, calls and paints are handled here; the caller sees only posted
    // messages and timer ticks.
    Sys().Handle(item, nullptr);
  }
  *msg = item.msg;
  return msg->message == WM_QUIT && !msg->hwnd ? FALSE : TRUE;
}

LRESULT DispatchMessage(const MSG* msg) { return Sys().Dispatch(*msg); }

// ---- the pump ----

void WindowSystem::BindGuiThread() {
  std::lock_guard lock(Sys().m_mutex);
  Sys().m_gui = std::this_thread::get_id();
  Sys().m_guiBound = true;
}

bool WindowSystem::IsGuiThread() { return Sys().IsGui(); }

int WindowSystem::RunMessageLoop() {
  BindGuiThread();
  int code = 0;
  Item item;
  while (Sys().Next(item, true))
    if (!Sys().Handle(item, &code)) break;
  std::lock_guard lock(Sys().m_mutex);
  Sys().m_pumpWakes = kNever;
  return code;
}

int WindowSystem::PumpPending(bool* quit) {
  int handled = 0;
  Item item;
  if (quit) *quit = false;
  // Ticks that fall due while this runs wait for the next call.
  const uint64_t now = std::max<uint64_t>(Clock::Instance().NowMs(), 1);
  while (Sys().Next(item, false, now)) {
    ++handled;
    if (!Sys().Handle(item, nullptr)) {
      if (quit) *quit = true;
      break;
    }
  }
  return handled;
}

bool WindowSystem::PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (IsGuiThread()) PumpPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void WindowSystem::RunOnGuiThread(const std::function<void()>& call) {
  if (Sys().IsGui())
    call();
  else
    Sys().HandOver(Item{MSG{}, call, nullptr});
}

void WindowSystem::PostToGuiThread(std::function<void()> call) { Sys().Post(Item{MSG{}, std::move(call), nullptr}); }

void WindowSystem::PostRequestToGuiThread(HWND hwnd, const RECT& area, std::function<void()> call) {
  Sys().Post(Item{MSG{hwnd, WM_NULL, 0, 0, 0}, std::move(call), nullptr, area});
}

void WindowSystem::Reset() {
  std::vector<HWND> top;
  {
    std::lock_guard lock(Sys().m_mutex);
    Sys().m_guiBound = false;
    for (auto& [handle, s] : Sys().m_windows)
      if (!s.parent) top.push_back(ToHandle(handle));
  }
  for (HWND hwnd : top) DestroyNow(hwnd);
  std::lock_guard lock(Sys().m_mutex);
  Sys().m_windows.clear();
  Sys().m_sent.clear();
  Sys().m_posted.clear();
  Sys().m_requests.clear();
  Sys().m_timers.clear();
  Sys().m_focus = nullptr;
  Sys().m_nextFrame = 0;
  Sys().m_frameOpen = false;
  Sys().m_pumpWakes = kNever;
  Sys().m_linger = false;
}

// ---- CWnd ----

CWnd::~CWnd() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyNow(m_hWnd);
}

CWnd* CWnd::FromHandle(HWND hwnd) { return Sys().Window(hwnd); }

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::Create(const char*, const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  CREATESTRUCT cs;
  cs.lpCreateParams = context;
  cs.hwndParent = parent ? parent->m_hWnd.load() : nullptr;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.style = style;
  cs.lpszName = windowName ? windowName : "";
  cs.id = id;
  if (!PreCreateWindow(cs)) return FALSE;
  return OnGui([&] { return CreateWindowNow(this, cs); });
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? platform::DestroyWindow(m_hWnd) : FALSE; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT periodMs, TIMERPROC proc) {
  return m_hWnd ? platform::SetTimer(m_hWnd, id, periodMs, proc) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return platform::KillTimer(m_hWnd, id); }

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { platform::InvalidateRect(m_hWnd, rect, erase); }

void CWnd::UpdateWindow() { platform::UpdateWindow(m_hWnd); }

BOOL CWnd::ShowWindow(int command) { return platform::ShowWindow(m_hWnd, command); }

BOOL CWnd::IsWindowVisible() const { return platform::IsWindowVisible(m_hWnd); }

int CWnd::GetDlgCtrlID() const { return static_cast<int>(GetWindowLong(GWL_ID)); }

int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(SetWindowLong(GWL_ID, id)); }

LONG CWnd::GetWindowLong(int index) const {
  std::lock_guard lock(Sys().m_mutex);
  WindowState* s = Sys().FindLocked(m_hWnd);
  if (!s) return 0;
  return index == GWL_ID ? s->id : index == GWL_STYLE ? static_cast<LONG>(s->style) : 0;
}

LONG CWnd::SetWindowLong(int index, LONG value) {
  std::lock_guard lock(Sys().m_mutex);
  WindowState* s = Sys().FindLocked(m_hWnd);
  if (!s) return 0;
  if (index == GWL_ID) return std::exchange(s->id, value);
  if (index == GWL_STYLE) return static_cast<LONG>(std::exchange(s->style, static_cast<DWORD>(value)));
  return 0;
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLong(GWL_STYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  std::lock_guard lock(Sys().m_mutex);
  WindowState* s = Sys().FindLocked(m_hWnd);
  if (!s) return FALSE;
  // Visibility changes go through ShowWindow; the other bits change here.
  remove &= ~WS_VISIBLE;
  add &= ~WS_VISIBLE;
  s->style = (s->style & ~remove) | add;
  return TRUE;
}

CWnd* CWnd::GetParent() const {
  std::lock_guard lock(Sys().m_mutex);
  WindowState* s = Sys().FindLocked(m_hWnd);
  WindowState* p = s && s->parent ? Sys().FindLocked(s->parent) : nullptr;
  return p ? p->wnd : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const {
  std::lock_guard lock(Sys().m_mutex);
  WindowState* found = nullptr;
  for (auto& [handle, s] : Sys().m_windows)
    if (s.parent == m_hWnd && s.id == id && (!found || s.order < found->order)) found = &s;
  return found ? found->wnd : nullptr;
}

void CWnd::GetClientRect(LPRECT rect) const {
  std::lock_guard lock(Sys().m_mutex);
  WindowState* s = Sys().FindLocked(m_hWnd);
  *rect = s ? WindowSystemImpl::Client(*s) : CRect();
}

void CWnd::GetWindowRect(LPRECT rect) const {
  std::lock_guard lock(Sys().m_mutex);
  if (!Sys().FindLocked(m_hWnd)) {
    *rect = CRect();
    return;
  }
  CRect client, visible;
  Sys().ClientOnScreenLocked(m_hWnd, client, visible);
  client.InflateRect(BorderWidth(), BorderWidth());
  *rect = client;
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  if (!IsWindow(m_hWnd)) return FALSE;
  return OnGui([&] {
    CRect old;
    CRect now;
    HWND parent;
    {
      std::lock_guard lock(Sys().m_mutex);
      WindowState* s = Sys().FindLocked(m_hWnd);
      if (!s) return FALSE;
      old = s->rect;
      now = old;
      if (!(flags & SWP_NOMOVE)) now.OffsetRect(x - old.left, y - old.top);
      if (!(flags & SWP_NOSIZE)) now.SetRect(now.left, now.top, now.left + cx, now.top + cy);
      s->rect = now;
      parent = s->parent;
    }
    if (now == old) return TRUE;
    if (now.Size() != old.Size()) {
      const int border = BorderWidth();
      SendMessage(WM_SIZE, 0,
                  static_cast<LPARAM>(((now.Height() - 2 * border) << 16) | ((now.Width() - 2 * border) & 0xFFFF)));
    }
    std::lock_guard lock(Sys().m_mutex);
    if (parent) Sys().InvalidateLocked(parent, &old, true);
    else Sys().InvalidateTopLevelLocked(old, m_hWnd);
    Sys().InvalidateLocked(m_hWnd, nullptr, true);
    Sys().Wake();
    return TRUE;
  });
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::SetWindowText(std::string_view text) {
  std::lock_guard lock(Sys().m_mutex);
  if (WindowState* s = Sys().FindLocked(m_hWnd)) s->text = std::string(text);
}

std::string CWnd::GetWindowText() const {
  std::lock_guard lock(Sys().m_mutex);
  WindowState* s = Sys().FindLocked(m_hWnd);
  return s ? s->text : std::string();
}

CWnd* CWnd::SetFocus() { return FromHandle(platform::SetFocus(m_hWnd)); }

CWnd* CWnd::GetFocus() { return FromHandle(platform::GetFocus()); }

CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* dc) {
  delete dc;
  return 1;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto handler = m_handlers.find(message);
  if (handler != m_handlers.end()) return handler->second(wParam, lParam);
  auto point = [&] { return CPoint(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)); };
  switch (message) {
    case WM_CREATE:
      return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), static_cast<int>(lParam & 0xFFFF), static_cast<int>(lParam >> 16));
      return 0;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam), static_cast<UINT>(lParam & 0xFFFF), static_cast<UINT>(lParam >> 16));
      return 0;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wParam), static_cast<UINT>(lParam & 0xFFFF), static_cast<UINT>(lParam >> 16));
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wParam), point());
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wParam), point());
      return 0;
    default:
      return DefWindowProc(message, wParam, lParam);
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_PAINT: {
      CPaintDC dc(this);  // validates the update area
      return 0;
    }
    case WM_ERASEBKGND: {
      CDC* dc = reinterpret_cast<CDC*>(wParam);
      CRect box = dc->GetClipBox();
      dc->FillSolidRect(&box, RGB(255, 255, 255));
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    default:
      return 0;
  }
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }

// ---- drawing contexts of windows ----

CClientDC::CClientDC(CWnd* wnd) {
  CPoint origin;
  CRect clip(0, 0, kScreenWidth, kScreenHeight);
  std::vector<CRect> covering;
  {
    std::lock_guard lock(Sys().m_mutex);
    if (wnd && Sys().FindLocked(wnd->m_hWnd)) {
      CRect client;
      Sys().ClientOnScreenLocked(wnd->m_hWnd, client, clip);
      origin = client.TopLeft();
      covering = Sys().CoveringLocked(wnd->m_hWnd);
    }
  }
  SetTarget(Screen::Instance().Display(), origin, clip, std::move(covering));
  if (wnd) SetContextWindow(this, WindowClassName(*wnd));
}

CPaintDC::CPaintDC(CWnd* wnd) {
  CPoint origin;
  CRect clip;
  bool erase = false;
  std::vector<CRect> covering;
  {
    std::lock_guard lock(Sys().m_mutex);
    WindowState* s = wnd ? Sys().FindLocked(wnd->m_hWnd) : nullptr;
    if (s) {
      covering = Sys().CoveringLocked(wnd->m_hWnd);
      CRect client, visible;
      Sys().ClientOnScreenLocked(wnd->m_hWnd, client, visible);
      origin = client.TopLeft();
      m_rcPaint = std::exchange(s->paintRect, CRect());
      erase = std::exchange(s->paintErase, false);
      CRect area = m_rcPaint;
      area.OffsetRect(origin.x, origin.y);
      clip.IntersectRect(area, visible);
      for (CRect gap : UncoveredParts(m_rcPaint, std::exchange(s->paintAreas, {}))) {
        gap.OffsetRect(origin.x, origin.y);
        covering.push_back(gap);
      }
    }
  }
  SetTarget(Screen::Instance().Display(), origin, clip, std::move(covering));
  if (wnd) SetContextWindow(this, WindowClassName(*wnd));
  if (erase && !clip.IsRectEmpty()) wnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)));
}

// ---- document, view, frame ----

void CDocument::AddView(CView* view) {
  if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
  view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
  std::erase(m_views, view);
  if (view->m_pDocument == this) view->m_pDocument = nullptr;
}

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

int CView::OnCreate(LPCREATESTRUCT cs) {
  auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnInitialUpdate() { Invalidate(TRUE); }

void CView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
}

BOOL CFrameWnd::LoadFrame(UINT, DWORD style, CWnd* parent, CCreateContext* context) {
  return Create(nullptr, "", style, CRect(0, 0, kScreenWidth, kScreenHeight), parent, 0, context);
}

void CFrameWnd::SetActiveView(CView* view, BOOL) {
  m_pViewActive = view;
  if (view) view->SetFocus();
}

CDocument* CFrameWnd::GetActiveDocument() const {
  return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) {
    CRect client;
    GetClientRect(&client);
    pane->MoveWindow(&client);
  }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible) {
  if (!m_pViewActive) SetActiveView(dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST)));
  if (m_pViewActive) m_pViewActive->OnInitialUpdate();
  if (makeVisible) ShowWindow(SW_SHOW);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  return OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams)) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  if (!context || !context->m_pNewViewClass) return TRUE;
  auto* view = dynamic_cast<CView*>(context->m_pNewViewClass->CreateObject());
  if (!view) return FALSE;
  if (!view->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(), this, AFX_IDW_PANE_FIRST, context)) {
    delete view;
    return FALSE;
  }
  RecalcLayout();
  return TRUE;
}

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass,
                                       const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_resourceId(resourceId), m_docClass(docClass), m_frameClass(frameClass), m_viewClass(viewClass) {}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char*) {
  m_document.reset(dynamic_cast<CDocument*>(m_docClass->CreateObject()));
  auto* frame = dynamic_cast<CFrameWnd*>(m_frameClass->CreateObject());
  if (!m_document || !frame) {
    delete frame;
    return nullptr;
  }
  CCreateContext context;
  context.m_pNewViewClass = m_viewClass;
  context.m_pCurrentDoc = m_document.get();
  context.m_pNewDocTemplate = this;
  context.m_pCurrentFrame = frame;
  CWinApp* app = AfxGetApp();
  // The frame is the main window from its creation on, as its handlers may ask for it.
  if (app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  if (!frame->LoadFrame(m_resourceId, WS_OVERLAPPED, nullptr, &context) || !m_document->OnNewDocument()) {
    if (app && app->m_pMainWnd == frame) app->m_pMainWnd = nullptr;
    delete frame;
    return nullptr;
  }
  frame->InitialUpdateFrame(m_document.get(), TRUE);
  return m_document.get();
}

// ---- application ----

CWinApp::CWinApp() { TheApp() = this; }

CWinApp::~CWinApp() {
  if (TheApp() == this) TheApp() = nullptr;
}

int CWinApp::Run() {
  m_nExitCode = WindowSystem::RunMessageLoop();
  return ExitInstance();
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) { m_templates.emplace_back(docTemplate); }

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo&) {
  if (m_templates.empty()) return FALSE;
  return m_templates.front()->OpenDocumentFile(nullptr) ? TRUE : FALSE;
}

CWinApp* AfxGetApp() { return TheApp(); }

CWnd* AfxGetMainWnd() { return TheApp() ? TheApp()->m_pMainWnd : nullptr; }

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  WindowSystem::BindGuiThread();
  if (!app->InitInstance()) {
    app->ExitInstance();
    return -1;
  }
  return app->Run();
}

}  // namespace platform
