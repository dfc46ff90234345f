#include "platform/TextRecord.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/Screen.h"

namespace platform {

namespace {

struct Entry {
  std::string text;
  std::string window;
  CRect box;
  size_t digest = 0;
  bool composed = false;  // stands for the texts inside its box
};

// The texts on one surface (the surface may be gone and its address reused).
struct Layer {
  std::weak_ptr<Surface> surface;
  std::vector<Entry> entries;
};

constexpr size_t kPruneAt = 400;  // entries of a layer before the stale ones are dropped
constexpr size_t kLayersKept = 64;  // layers before those of dead surfaces are dropped

std::atomic<bool> g_on{false};
std::mutex g_mutex;  // guards everything below
std::ofstream g_log;
std::string g_logPath;
std::map<const Surface*, Layer> g_layers;
std::vector<Entry> g_overlay;  // boxes in frame pixels
std::map<const CDC*, const char*> g_contexts;  // the window contexts alive
thread_local const char* t_window = nullptr;

// A digest of the pixels inside box, read through pixelAt(x, y).
template <class PixelAt>
size_t DigestOf(const CRect& box, PixelAt pixelAt) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(std::max(0, box.Width() * box.Height())) * 4);
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const uint32_t p = pixelAt(x, y);
      bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
  return std::hash<std::string>{}(bytes);
}

size_t SurfaceDigest(const Surface& surface, const CRect& box) {
  return DigestOf(box, [&](int x, int y) { return surface.Row(y)[x]; });
}

size_t FrameDigest(const uint16_t* frame, int stride, const CRect& box) {
  return DigestOf(box, [&](int x, int y) { return uint32_t{frame[static_cast<size_t>(y) * stride + x]}; });
}

bool Inside(const CRect& box, const CRect& area) {
  return box.left >= area.left && box.top >= area.top && box.right <= area.right && box.bottom <= area.bottom;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// Sends what was written to the file. A log that cannot take it (a full disk) is said
// once on stderr, and the recording ends there: the program runs on, and the log never
// goes on after a gap. (A thread that passed the recording's check before it ended finds
// the log closed.)
void FlushLog() {
  if (!g_log.is_open()) return;
  errno = 0;
  if (g_log.flush()) return;
  const int fault = errno;
  std::fprintf(stderr, "%s: the text log %s cannot be written%s%s%s: it ends here; the program runs on\n",
               program_invocation_short_name, g_logPath.c_str(), fault ? " (" : "", fault ? std::strerror(fault) : "",
               fault ? ")" : "");
  g_on = false;
  g_log.close();
}

void WriteLine(const std::string& what, const char* plane, const Entry& e) {
  g_log << what << '\t' << plane << '\t' << e.window << '\t' << e.box.left << '\t' << e.box.top << '\t'
        << e.box.Width() << '\t' << e.box.Height() << '\t' << Escaped(e.text) << '\n';
}

Layer& LayerOf(const SurfacePtr& surface) {
  // The layers of surfaces that are gone (the paints' memory bitmaps) go now and then.
  if (g_layers.size() > kLayersKept)
    std::erase_if(g_layers, [](const auto& entry) { return entry.second.surface.expired(); });
  Layer& layer = g_layers[surface.get()];
  if (layer.surface.lock() != surface) layer = Layer{surface, {}};
  return layer;
}

const char* PlaneName(const SurfacePtr& surface) {
  return surface == Screen::Instance().Display() ? "display" : nullptr;
}

// Drops the entries whose pixels have changed inside area (all of them with no area).
void Prune(std::vector<Entry>& entries, const CRect* area, const std::function<size_t(const CRect&)>& digest) {
  std::erase_if(entries, [&](const Entry& e) {
    CRect overlap;
    return (!area || overlap.IntersectRect(e.box, *area)) && digest(e.box) != e.digest;
  });
}

// Adds e to entries unless the same text already stands there; logs it on a plane.
void Add(std::vector<Entry>& entries, Entry e, const char* plane) {
  const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& o) { return o.box == e.box; });
  if (same != entries.end()) {
    if (same->text == e.text && same->digest == e.digest) return;
    entries.erase(same);
  }
  if (e.composed) std::erase_if(entries, [&](const Entry& o) { return Inside(o.box, e.box); });
  if (plane) {
    // Each line as it is drawn: whoever watches the log sees the screen as it stands.
    WriteLine("draw\t" + std::to_string(Clock::Instance().NowMs()), plane, e);
    FlushLog();
  }
  entries.push_back(std::move(e));
}

void AddToSurface(const SurfacePtr& surface, Entry e, const CRect& changed) {
  Layer& layer = LayerOf(surface);
  auto digest = [&](const CRect& box) { return SurfaceDigest(*surface, box); };
  Prune(layer.entries, &changed, digest);
  Add(layer.entries, std::move(e), PlaneName(surface));
  if (layer.entries.size() > kPruneAt) Prune(layer.entries, nullptr, digest);
}

}  // namespace

bool StartTextRecording(const std::string& hostPath) {
  std::lock_guard lock(g_mutex);
  // The log is written in place, into a plain file or a new one only: a pipe would hold
  // the program until someone reads it, and a device is not where a log is kept.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(hostPath, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return false;
  g_log.clear();
  g_log.open(hostPath, std::ios::trunc);
  g_logPath = hostPath;
  g_on = g_log.is_open();
  return g_on;
}

void StopTextRecording() {
  std::lock_guard lock(g_mutex);
  g_on = false;
  g_log.close();
  g_layers.clear();
  g_overlay.clear();
  g_contexts.clear();
}

bool TextRecordingOn() { return g_on; }

void RecordSurfaceText(const SurfacePtr& surface, const CRect& box, std::string_view text, const char* windowClass) {
  if (!g_on || !surface || box.IsRectEmpty() || text.find_first_not_of(' ') == std::string_view::npos) return;
  const char* window = windowClass ? windowClass : t_window;
  std::lock_guard lock(g_mutex);
  AddToSurface(surface, Entry{std::string(text), window ? window : "", box, SurfaceDigest(*surface, box)}, box);
}

void RecordSurfaceComposedText(const SurfacePtr& surface, const CRect& box, std::string_view text,
                               const char* windowClass) {
  if (!g_on || !surface || box.IsRectEmpty()) return;
  const char* window = windowClass ? windowClass : t_window;
  std::lock_guard lock(g_mutex);
  AddToSurface(surface, Entry{std::string(text), window ? window : "", box, SurfaceDigest(*surface, box), true}, box);
}

void RecordSurfaceCopy(const SurfacePtr& from, const CRect& source, const SurfacePtr& to, const CRect& destination,
                       const char* windowClass) {
  if (!g_on || !from || !to || from == to) return;
  std::lock_guard lock(g_mutex);
  const auto found = g_layers.find(from.get());
  std::vector<Entry> carried;
  if (found != g_layers.end() && found->second.surface.lock() == from)
    for (const Entry& e : found->second.entries)
      if (Inside(e.box, source) && SurfaceDigest(*from, e.box) == e.digest) {
        Entry moved = e;
        if (moved.window.empty() && windowClass) moved.window = windowClass;
        moved.box.OffsetRect(destination.left - source.left, destination.top - source.top);
        carried.push_back(std::move(moved));
      }
  Layer& layer = LayerOf(to);
  Prune(layer.entries, &destination, [&](const CRect& box) { return SurfaceDigest(*to, box); });
  for (Entry& e : carried) Add(layer.entries, std::move(e), PlaneName(to));
}

void RecordOverlayText(const uint16_t* frame, int stride, const CRect& box, std::string_view text) {
  if (!g_on || !frame || box.IsRectEmpty() || text.find_first_not_of(' ') == std::string_view::npos) return;
  std::lock_guard lock(g_mutex);
  std::erase_if(g_overlay, [&](const Entry& e) {
    CRect overlap;
    return overlap.IntersectRect(e.box, box) && FrameDigest(frame, stride, e.box) != e.digest;
  });
  Add(g_overlay, Entry{std::string(text), "overlay", box, FrameDigest(frame, stride, box)}, "overlay");
  if (g_overlay.size() > kPruneAt)
    std::erase_if(g_overlay, [&](const Entry& e) { return FrameDigest(frame, stride, e.box) != e.digest; });
}

void RecordScreenDump(const std::string& dumpPath) {
  if (!g_on) return;
  Screen& screen = Screen::Instance();
  const SurfacePtr& display = screen.Display();
  std::lock_guard surfaceLock(display->Lock());
  std::lock_guard lock(g_mutex);
  OverlayPlane& overlay = screen.Overlay();
  const CRect window = overlay.Window();
  // The draw thread copies whole frames into the memory under this lock.
  std::lock_guard frameLock(overlay.FrameLock());
  const uint16_t* frame = overlay.FrameMemory();
  const bool shown = overlay.IsShown() && window.Width() > 0;
  // The overlay pixel over a screen pixel, or none.
  auto overlayAt = [&](int x, int y) -> const uint16_t* {
    if (!shown || !window.PtInRect(CPoint(x, y))) return nullptr;
    const size_t index = static_cast<size_t>(y - window.top) * window.Width() + (x - window.left);
    return index < OverlayPlane::kFramePixels ? frame + index : nullptr;
  };
  auto covered = [&](const CRect& box) {
    int opaque = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        const uint16_t* p = overlayAt(x, y);
        opaque += p && !(*p & OverlayPlane::kTransparent);
      }
    return opaque * 2 > box.Width() * box.Height();
  };
  std::vector<std::pair<const char*, Entry>> visible;
  if (const auto found = g_layers.find(display.get()); found != g_layers.end())
    for (const Entry& e : found->second.entries)
      if (SurfaceDigest(*display, e.box) == e.digest && !covered(e.box)) visible.emplace_back("display", e);
  if (shown)
    for (const Entry& e : g_overlay)
      if (FrameDigest(frame, window.Width(), e.box) == e.digest) {
        Entry onScreen = e;
        onScreen.box.OffsetRect(window.left, window.top);
        visible.emplace_back("overlay", onScreen);
      }
  std::stable_sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) {
    return std::pair(a.second.box.top, a.second.box.left) < std::pair(b.second.box.top, b.second.box.left);
  });
  g_log << "dump\t" << Clock::Instance().NowMs() << '\t' << dumpPath << '\n';
  for (const auto& [plane, e] : visible) WriteLine("text", plane, e);
  g_log << "end\n";
  FlushLog();
}

void RecordKeyPress(int code) {
  if (!g_on) return;
  std::lock_guard lock(g_mutex);
  g_log << "press\t" << Clock::Instance().NowMs() << '\t' << code << '\n';
  FlushLog();
}

void RecordFeedNote(std::string_view note) {
  if (!g_on) return;
  std::lock_guard lock(g_mutex);
  g_log << "feed\t" << Clock::Instance().NowMs() << '\t' << note << '\n';
  FlushLog();
}

const char* CurrentPaintingWindow() { return t_window; }

void SetContextWindow(const CDC* dc, const char* windowClass) {
  if (!g_on) return;
  std::lock_guard lock(g_mutex);
  if (windowClass)
    g_contexts[dc] = windowClass;
  else
    g_contexts.erase(dc);
}

const char* ContextWindow(const CDC* dc) {
  {
    std::lock_guard lock(g_mutex);
    if (const auto found = g_contexts.find(dc); found != g_contexts.end()) return found->second;
  }
  return t_window;
}

PaintingWindowScope::PaintingWindowScope(const char* windowClass) : m_previous(t_window) { t_window = windowClass; }
PaintingWindowScope::~PaintingWindowScope() { t_window = m_previous; }

}  // namespace platform
