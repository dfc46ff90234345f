/*
 * Creates the popup dialogs once and swaps which of them is on screen. Show and Close only choose
 * the thread, while ShowNow and CloseNow do the work there. ShowNow runs CloseNow first, looks the
 * id up in kPopups for the flags to raise, then picks the dialog in a switch. The request counter
 * links the two public calls: Show raises it, and a posted Close compares it.
 */
#include "menu/PopupManager.h"

#include "hardware/Hardware.h"
#include "measure/FFTSourceDlg.h"
#include "measure/MathSourceDlg.h"
#include "measure/MeasurementDlg.h"
#include "menu/MessageBoxDlg.h"
#include "meter/MeterSourceDlg.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/HelpDlg.h"
#include "shell/LanguageDlg.h"
#include "storage/FolderTreeDlg.h"

using namespace platform;

namespace {

// The words Show sets.
enum class Word { None, MessageBox, Selection };

struct PopupEntry {
  UINT id;
  Word word;
  bool overlay;  // sets the overlay's popup-shown flag
};
// Each id here also needs a case in ShowNow's switch, which supplies the dialog pointer.
constexpr PopupEntry kPopups[] = {
    {IDD_MEASUREMENT, Word::Selection, true}, {IDD_MESSAGEBOX, Word::MessageBox, true},
    {IDD_METER_SOURCE, Word::Selection, true}, {IDD_LANGUAGE, Word::None, true},
    {IDD_MATH_SOURCE, Word::Selection, true},  {IDD_FFT_SOURCE, Word::Selection, true},
    {IDD_HELP, Word::None, false},             {IDD_MESSAGEBOX1, Word::MessageBox, true},
    {IDD_FOLDER_TREE, Word::None, true},
};

// Placements on the screen: the popups' common one and the help viewer's.
const CRect kPopupPlace(CPoint(128, 200), CSize(385, 209));
const CRect kHelpCreatePlace(CPoint(50, 40), CSize(580, 365));
// Starts 5 higher than the creation place but ends on the same bottom edge: 40 + 365 = 35 + 370 =
// 405.
const CRect kHelpShowPlace(CPoint(50, 35), CSize(580, 370));

// The dialog comes from new and is not deleted here, so the returned pointer stays usable for
// later shows.
template <class Dialog>
Dialog* CreatePopup(UINT id, const CRect& place) {
  auto* dialog = new Dialog;
  dialog->Create(id, nullptr);
  dialog->MoveWindow(place.left, place.top, place.Width(), place.Height(), FALSE);
  return dialog;
}

}  // namespace

// A posted change runs after this call has returned, so whatever it captures by reference must
// still exist then.
void RunOnGuiThread(std::function<void()> change) {
  if (WindowSystem::IsGuiThread())
    change();
  else
    WindowSystem::PostToGuiThread(std::move(change));
}

CPopupManager::CPopupManager()
    : m_pMessageBox(nullptr),
      m_pMessageBox1(nullptr),
      m_pFFTSource(nullptr),
      m_pMathSource(nullptr),
      m_pHelp(nullptr),
      m_pLanguage(nullptr),
      m_pFolderTree(nullptr),
      m_pMeasurement(nullptr),
      m_pMeterSource(nullptr) {
  m_pMeasurement = CreatePopup<CMeasurementDlg>(IDD_MEASUREMENT, kPopupPlace);
  m_pMessageBox = CreatePopup<CMessageBoxDlg>(IDD_MESSAGEBOX, kPopupPlace);
  m_pMessageBox1 = CreatePopup<CMessageBoxDlg1>(IDD_MESSAGEBOX1, kPopupPlace);
  m_pMathSource = CreatePopup<CMathSourceDlg>(IDD_MATH_SOURCE, kPopupPlace);
  m_pFFTSource = CreatePopup<CFFTSourceDlg>(IDD_FFT_SOURCE, kPopupPlace);
  m_pHelp = CreatePopup<CHelpDlg>(IDD_HELP, kHelpCreatePlace);
  m_pLanguage = CreatePopup<CLanguageDlg>(IDD_LANGUAGE, kPopupPlace);
  m_pMeterSource = CreatePopup<CMeterSourceDlg>(IDD_METER_SOURCE, kPopupPlace);
  m_pFolderTree = CreatePopup<CFolderTreeDlg>(IDD_FOLDER_TREE, kPopupPlace);
}

void CPopupManager::Show(UINT id) {
  // Counted on the calling thread before any posting, so a Close already queued sees the newer
  // request even while this show is still waiting.
  ++m_nShowRequests;
  if (!WindowSystem::IsGuiThread()) {
    WindowSystem::PostToGuiThread([this, id] { ShowNow(id); });
    return;
  }
  ShowNow(id);
}

void CPopupManager::ShowNow(UINT id) {
  // Must come before the words are set below, because CloseNow clears both of them.
  CloseNow();
  m_nCurrentId = id;
  const PopupEntry* entry = nullptr;
  for (const PopupEntry& e : kPopups)
    if (e.id == id) entry = &e;
  // By now the previous popup is hidden and m_nCurrentId holds the unknown id, while m_pCurrent is
  // null.
  if (!entry) {
    LogException("PopupManager.cpp", 124, "CPopupManager::Show");
    return;
  }
  CSettingArchive& settings = GetSettingArchive();
  if (entry->word == Word::MessageBox) settings.m_bMessageBoxOpen = 1;
  if (entry->word == Word::Selection) settings.m_bSelectDialogOpen = 1;
  CDialog* dialog = nullptr;
  switch (id) {
    case IDD_MEASUREMENT:
      m_pMeasurement->ReloadLabels();
      dialog = m_pMeasurement;
      break;
    case IDD_MESSAGEBOX:
      dialog = m_pMessageBox;
      break;
    case IDD_MESSAGEBOX1:
      dialog = m_pMessageBox1;
      break;
    case IDD_METER_SOURCE:
      m_pMeterSource->ReloadLabels();
      dialog = m_pMeterSource;
      break;
    case IDD_MATH_SOURCE:
      dialog = m_pMathSource;
      break;
    case IDD_FFT_SOURCE:
      dialog = m_pFFTSource;
      break;
    case IDD_LANGUAGE:
      dialog = m_pLanguage;
      break;
    case IDD_FOLDER_TREE:
      dialog = m_pFolderTree;
      break;
    case IDD_HELP:
      m_pHelp->MoveWindow(kHelpShowPlace.left, kHelpShowPlace.top, kHelpShowPlace.Width(), kHelpShowPlace.Height());
      dialog = m_pHelp;
      break;
  }
  // Not null here, since the switch has a case for each id in kPopups; a row added without its
  // case would leave dialog null for the calls below.
  m_pCurrent = dialog;
  dialog->ShowWindow(SW_SHOW);
  dialog->SetForegroundWindow();
  if (entry->overlay) GetHardware().m_Overlay.m_bPopupShown = 1;
  GetHardware().NotifyViewChanged();
}

void CPopupManager::Close() {
  if (!WindowSystem::IsGuiThread()) {
    // The close is meant for what is shown now: a popup shown after the request (a
    // result message on the GUI thread) stays.
    const uint64_t shows = m_nShowRequests;
    // If the count was 4 at the request and a Show has since made it 5, the values differ and the
    // popup is left alone.
    WindowSystem::PostToGuiThread([this, shows] {
      if (m_nShowRequests == shows) CloseNow();
    });
    return;
  }
  CloseNow();
}

void CPopupManager::CloseNow() {
  CSettingArchive& settings = GetSettingArchive();
  // Cleared before the check for a shown popup, so both words end at 0 even when nothing is open.
  settings.m_bMessageBoxOpen = 0;
  settings.m_bSelectDialogOpen = 0;
  CDialog* shown = m_pCurrent;
  if (!shown) return;
  GetHardware().m_Overlay.m_bPopupShown = 0;
  GetHardware().NotifyViewChanged();
  shown->ShowWindow(SW_HIDE);
  DebugPrintf("CPopupManager Close %d %d\r\n", settings.m_bMessageBoxOpen, settings.m_bSelectDialogOpen);
  m_pCurrent = nullptr;
}

CPopupManager& GetPopupManager() {
  // Built by the first call, so the dialogs are created on that caller's thread.
  static CPopupManager manager;
  return manager;
}
