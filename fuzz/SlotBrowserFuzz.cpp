// The slot browser lists ten slots from their date records, which come from the NAND
// flash and the stick: whatever a record holds (or however long it is), each slot is
// listed, one item of printable text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Window.h"
#include "settings/SettingArchive.h"
#include "storage/FolderTreeDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  static CTreeCtrlSlot* const tree = [] {
    platform::WindowSystem::BindGuiThread();
    return new CTreeCtrlSlot;
  }();
  if (size < 1) return 0;
  const int slot = 1 + data[0] % 10;
  ++data, --size;
  const std::string n = std::to_string(slot);
  fuzz::WriteRootFile("NAND Flash/SETUP/SlotDateNo" + n + ".dat", data, size);
  fuzz::WriteRootFile("NAND Flash/CSV/Slot_" + n + "/DateSlot_" + n + ".dat", data, size);
  fuzz::WriteRootFile("NAND Flash/Log Data/Slot_" + n + "/Slot_" + n + "_date.dat", data, size);
  CSettingArchive& s = GetSettingArchive();
  s.m_nSaveLocation = 1539;
  s.m_nRecallWhat = 2214;
  s.m_nSaveFormat = 2179;
  tree->AddInternalSlotRecall();
  tree->AddInternalSlotSaveCSVImages();
  tree->AddInternalSlotSaveLogger();
  for (HTREEITEM item : tree->m_hSlotItem)
    for (const char c : tree->GetItemText(item))
      if (c == '\0' || c == '\n') __builtin_trap();
  return 0;
}
