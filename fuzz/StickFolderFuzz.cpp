// The folder names of the stick in the save location's folder browser: whatever the
// folders are called (separators, dots, control bytes, long names), walking the tree or
// opening it again on the chosen folder chooses a save folder on the stick, and a save
// into it never leads off the stick.
// The input is the names, one a line; a '/' in a line makes a folder below another.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/FuzzSupport.h"
#include "platform/Window.h"
#include "shell/ScopeView.h"
#include "storage/FolderTreeDlg.h"

namespace {

constexpr size_t kMaxFolders = 16;
constexpr size_t kMaxVisits = 64;

// A save below the chosen folder stays on the stick, or is refused.
void CheckSaveTarget(const std::string& usbRoot) {
  if (usbRoot.compare(0, 10, "\\Hard Disk") != 0) __builtin_trap();
  platform::DeviceLocation location;
  const std::string target = usbRoot + "\\Marvick20x0\\SETUP\\SlotNo01.dat";
  if (platform::LocateDevicePath(target, location, platform::PathUse::kChange) != platform::FileResult::Ok) return;
  const std::string stick = (platform::DeviceRoot() / "Hard Disk").string() + "/";
  if (location.host.string().compare(0, stick.size(), stick) != 0) __builtin_trap();
}

// The host folder of a line: its '/'-separated names below the stick, where "." and ".."
// (which no medium lets a folder be called) and empty names are left out.
std::filesystem::path FolderOnStick(const std::filesystem::path& stick, std::string_view line) {
  std::filesystem::path folder = stick;
  while (!line.empty()) {
    const size_t end = std::min(line.find('/'), line.size());
    const std::string_view name = line.substr(0, end);
    line.remove_prefix(std::min(end + 1, line.size()));
    if (!name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos) folder /= name;
  }
  return folder;
}

// Selects every item below item (as the keys do) and lists the folders below it. Every
// step counts, down as well as along, so that no tree (even one listed inside itself)
// walks past the bound.
void Walk(CTreeCtrlFolder& tree, HTREEITEM item, size_t& visits) {
  for (HTREEITEM child = tree.GetChildItem(item); child != 0 && visits < kMaxVisits;
       child = tree.GetNextSiblingItem(child)) {
    ++visits;
    tree.SelectItem(child);
    tree.OnSelectItem();
    CheckSaveTarget(GetScopeView().GetUsbRoot());
    tree.AddFolderItems(GetScopeView().GetUsbRoot(), child);
    // The browser opened again on that folder: the save still stays on the stick.
    tree.SelectFolder(GetScopeView().GetUsbRoot());
    CheckSaveTarget(GetScopeView().GetUsbRoot());
    Walk(tree, child, visits);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  static CTreeCtrlFolder* const tree = [] {
    platform::WindowSystem::BindGuiThread();
    return new CTreeCtrlFolder;
  }();
  const std::filesystem::path stick = platform::DeviceRoot() / "Hard Disk";
  std::error_code ec;
  std::filesystem::remove_all(stick, ec);
  std::filesystem::create_directories(stick / "NAND Flash", ec);  // a name that imitates another medium
  std::string_view names(reinterpret_cast<const char*>(data), size);
  for (size_t count = 0; !names.empty() && count < kMaxFolders; ++count) {
    const size_t end = std::min(names.find('\n'), names.size());
    const std::string name(names.substr(0, end));
    names.remove_prefix(std::min(end + 1, names.size()));
    std::filesystem::create_directories(FolderOnStick(stick, name), ec);
  }
  GetScopeView().SetUsbRoot("\\Hard Disk");
  tree->ShowUsbDevice(true);
  size_t visits = 0;
  Walk(*tree, tree->GetRootItem(), visits);
  return 0;
}
