// The popup manager: the nine modeless dialogs shown over the waveform area, created
// once and shown at most one at a time by their template id. While one is shown the
// settings' message-box-shown or selection-popup-shown word and the overlay renderer's
// popup-shown flag say so.
//
// Threads: the manager's state and its dialogs change on the GUI thread only. Show and
// Close called on another thread (the remote server, the draw thread) are posted to the
// GUI thread and run there in the order they were made; a posted Close does nothing
// once a later Show was asked for, so it never closes a popup shown after it.
// m_nCurrentId and m_pCurrent may be read from any thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "measure/FFTSourceDlg.h"
#include "measure/MathSourceDlg.h"
#include "measure/MeasurementDlg.h"
#include "platform/Dialog.h"

class CMessageBoxDlg;
class CMessageBoxDlg1;
class CHelpDlg;
class CLanguageDlg;
class CFolderTreeDlg;
class CMeterSourceDlg;

// Popup ids: the dialog template ids.
constexpr UINT IDD_MEASUREMENT = 145;
constexpr UINT IDD_MESSAGEBOX = 149;
constexpr UINT IDD_METER_SOURCE = 179;
constexpr UINT IDD_LANGUAGE = 197;
constexpr UINT IDD_MATH_SOURCE = 204;
constexpr UINT IDD_FFT_SOURCE = 205;
constexpr UINT IDD_HELP = 206;
constexpr UINT IDD_MESSAGEBOX1 = 210;
constexpr UINT IDD_FOLDER_TREE = 251;

class CPopupManager {
 public:
  CPopupManager();
  CPopupManager(const CPopupManager&) = delete;
  CPopupManager& operator=(const CPopupManager&) = delete;

  // Closes what is shown, then shows the popup of the id (an unknown id is logged and
  // shows nothing).
  void Show(UINT id);
  // Clears both settings words; hides the shown popup, if any.
  void Close();
  // The number of Show requests so far (any thread): names the popup asked for last.
  uint64_t ShowRequests() const { return m_nShowRequests; }

  std::atomic<uint32_t> m_nCurrentId{0};  // the id last passed to Show; Close keeps it
  std::atomic<platform::CDialog*> m_pCurrent{nullptr};
  CMessageBoxDlg* m_pMessageBox;
  CMessageBoxDlg1* m_pMessageBox1;
  CFFTSourceDlg* m_pFFTSource;
  CMathSourceDlg* m_pMathSource;
  CHelpDlg* m_pHelp;
  CLanguageDlg* m_pLanguage;
  CFolderTreeDlg* m_pFolderTree;
  CMeasurementDlg* m_pMeasurement;
  CMeterSourceDlg* m_pMeterSource;

 private:
  void ShowNow(UINT id);
  void CloseNow();
  std::atomic<uint64_t> m_nShowRequests{0};
};

// The one popup manager, built on first use.
CPopupManager& GetPopupManager();

// Runs a change of the popups or their dialogs on the GUI thread: at once when called
// there, else posted to it.
void RunOnGuiThread(std::function<void()> change);
