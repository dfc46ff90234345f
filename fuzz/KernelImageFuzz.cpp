// "KERNEL.BIN" in the NAND flash, written by the simulated kernel-image writer ("M2K0:")
// as the launcher's kernel update starts it: whatever the image holds, the store gets
// it byte for byte, and the progress reports completion exactly when it did; an empty
// image is refused at the start.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/KernelWriter.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Window.h"

namespace {

constexpr std::string_view kImagePath = "\\NAND Flash\\KERNEL.BIN";

// A window that keeps the writer's progress reports (total, done).
class ProgressWindow : public platform::CWnd {
 public:
  ProgressWindow() {
    OnMessage(board::KernelWriter::kProgressMessage, [this](platform::WPARAM total, platform::LPARAM done) {
      reports.emplace_back(static_cast<DWORD>(total), static_cast<DWORD>(done));
      return platform::LRESULT{0};
    });
  }
  std::vector<std::pair<DWORD, DWORD>> reports;
};

ProgressWindow& Window() {
  static ProgressWindow* const window = [] {
    platform::WindowSystem::BindGuiThread();
    auto* created = new ProgressWindow;
    if (!created->Create(nullptr, "", platform::WS_POPUP, platform::CRect(0, 0, 10, 10), nullptr, 0)) __builtin_trap();
    return created;
  }();
  return *window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  ProgressWindow& window = Window();
  window.reports.clear();
  platform::DeleteFile(board::KernelWriter::kStorePath);
  fuzz::WriteRootFile("NAND Flash/KERNEL.BIN", data, size);
  auto writer = std::make_shared<board::KernelWriter>(std::make_shared<board::Sequence>(), false);
  platform::HWND hwnd = window.GetSafeHwnd();
  if (!writer->IoControl(board::KernelWriter::kSetFile, kImagePath.data(), static_cast<DWORD>(kImagePath.size()),
                         nullptr, 0, nullptr))
    __builtin_trap();
  // An empty image is refused at the start, and only an empty one.
  const bool started = writer->IoControl(board::KernelWriter::kStart, &hwnd, 0, nullptr, 0, nullptr);
  if (started != (size > 0)) __builtin_trap();
  writer->Join();
  platform::WindowSystem::PumpPending();
  const bool done = writer->GetState() == board::KernelWriter::State::Done;
  if (done != (size > 0)) __builtin_trap();
  for (const auto& [total, sectors] : window.reports)
    if (sectors > total) __builtin_trap();
  const bool reportedWhole = !window.reports.empty() && window.reports.back().first == window.reports.back().second;
  if (reportedWhole != done) __builtin_trap();
  if (done) {
    std::string stored;
    if (platform::ReadFileBytes(board::KernelWriter::kStorePath, stored) != platform::FileResult::Ok ||
        stored != std::string_view(reinterpret_cast<const char*>(data), size))
      __builtin_trap();
  }
  return 0;
}
