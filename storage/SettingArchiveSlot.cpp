// The setup-and-trace slot save with its two date records.
#include <string>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/SlotDate.h"
#include "storage/TraceFile.h"

namespace {

constexpr int kLocationInternal = 1539;
constexpr int kSaveKindSetupAndTrace = 2179;
constexpr UINT kCaptionSaveRecall = 3208;
constexpr UINT kTimerClosePopup = 6;
constexpr UINT kClosePopupMs = 5000;

// The outcome texts by setup saved and traces saved.
constexpr UINT kTextAllSaved = 3087;        // setup and traces
constexpr UINT kTextSetupFailed = 3323;     // traces saved
constexpr UINT kTextAllFailed = 3324;       // neither
constexpr UINT kTextTracesFailed = 3325;    // setup saved

constexpr const char* kOldLayoutSuffixes[] = {"_CH1.dat", "_CH2.dat", "_MATH.dat", "_PERSIST.dat"};

void Report(UINT textId) {
  CScopeView& view = GetScopeView();
  view.ShowMessage(textId, kCaptionSaveRecall);
  view.SetTimer(kTimerClosePopup, kClosePopupMs);
}

// A date record is written only after the file it dates: a record that cannot be
// created ends the save with a failure message, and the draw pass goes on.
bool WriteDateRecord(const std::string& path, const std::string& label) {
  if (storage::WriteSlotDateRecord(path, label)) return true;
  LOG_EXCEPTION("CSettingArchive::SaveSetupAndTrace");
  platform::DebugPrintf("%s \r\n", "file open Failed");
  return false;
}

}  // namespace

void CSettingArchive::SaveSetupAndTrace() {
  const bool internal = m_nSaveLocation == kLocationInternal;
  const std::string base = internal ? "\\NAND Flash" : "\\Hard Disk\\Marvick20x0";
  const int slot = m_nSaveSlot;
  // Folders; those that exist already are the normal case.
  for (const char* folder : {"\\TRACE", "\\SETUP"}) platform::CreateDirectory(base + folder);
  platform::CreateDirectory(platform::Format("%s\\TRACE\\Slot_%d", base.c_str(), slot));

  const std::string label = GetScopeView().LabelText();
  const bool setupSaved = SaveEnv(platform::Format("%s\\SETUP\\SlotNo%.2d.dat", base.c_str(), slot)) != FALSE;
  if (setupSaved && !WriteDateRecord(platform::Format("%s\\SETUP\\SlotDateNo%d.dat", base.c_str(), slot), label)) {
    Report(kTextAllFailed);
    return;
  }

  if (m_nSaveFormat == kSaveKindSetupAndTrace) {
    for (const char* suffix : kOldLayoutSuffixes) {
      const std::string old = platform::Format("%s\\TRACE\\WAVENo%.2d%s", base.c_str(), slot, suffix);
      if (platform::FileExists(old)) platform::DeleteFile(old);
    }
  }

  const bool steps[] = {
      m_Channel1.m_bShow == 0 || SaveWave(storage::kTraceCh1),
      m_Channel2.m_bShow == 0 || SaveWave(storage::kTraceCh2),
      (m_nMathMode != 1 && m_nMathMode != 2) || SaveWave(storage::kTraceMath),
      SaveWave(storage::kTracePersist) != FALSE,
  };
  bool tracesSaved = true;
  for (bool saved : steps) tracesSaved = tracesSaved && saved;
  if (tracesSaved &&
      !WriteDateRecord(platform::Format("%s\\TRACE\\SlotDateNo%d.dat", base.c_str(), slot), label)) {
    Report(setupSaved ? kTextTracesFailed : kTextAllFailed);
    return;
  }

  Report(setupSaved ? (tracesSaved ? kTextAllSaved : kTextTracesFailed)
                    : (tracesSaved ? kTextSetupFailed : kTextAllFailed));
}
