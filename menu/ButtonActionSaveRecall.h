// Soft-key action classes of the save, print and recall pages and their confirmations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "menu/ButtonActionChannel.h"
#include "menu/MenuPage.h"
#include "menu/ScopeButton.h"
#include "platform/Debug.h"
#include "platform/Types.h"

// Stores the option id a key stands on into a settings word; an id outside the key's list
// is logged (the exception line names where) and changes nothing.
template <typename Word>
void StoreOption(const CScopeButton& key, Word& word, const char* where) {
  const uint32_t id = key_step::SelectedId(key);
  if (key.m_vecOption.empty() || id == 0) {
    LOG_EXCEPTION(where);
    return;
  }
  word = static_cast<Word>(id);
}

class CConfirmCancel : public CScopeButton {
 public:
  void Action() override;
};

class CDefaultSetup : public CScopeButton {
 public:
  void Action() override;
};

class CBackToZero : public CScopeButton {
 public:
  void Action() override;
};

class CSaveFormat : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSaveLocation : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSaveInvert : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSaveSetupSelectLocationScope : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPressToSave : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPrintInvert : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPrintFormat : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CQuickPrint : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPressToPrint : public CScopeButton {
 public:
  void Action() override;
};

class CRecallWhat : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CRecallLocation : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CRecallClearDisplay : public CScopeButton {
 public:
  void Action() override;
};

class CRecallStorage : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPressToSaveOk : public CScopeButton {
 public:
  void Action() override;
};

class CPressToSaveCancel : public CScopeButton {
 public:
  void Action() override;
};

class CScopeEraseDataOK : public CScopeButton {
 public:
  void Action() override;
};

class CSaveImageYes : public CScopeButton {
 public:
  void Action() override;
};

// The file-name stem of a transfer copy from a slot's date record: its first 25 characters
// up to a NUL, with ':', blanks and every other character a FAT name cannot hold turned
// into '-'. Empty (no transfer) unless the record has its whole length.
std::string TransferNameFromDateRecord(std::string_view record);
// Copies the image or CSV file of an internal slot to the stick's transfer folder under
// its date name, replacing an older copy. False for another kind, a missing or short date
// record or a failed copy.
bool TransferImageOrCsv(int kind, int slot);
// The same for the slot file "Slot_<slot>.<extension>" of an internal slot folder, into
// "<USB root>\Marvick20x0\<group>\Transfer".
bool TransferDatedCopy(const std::string& folder, int slot, const char* extension, const char* group);
// Opens a confirmation page with its own menu id and the question (box 210, armed),
// keeping the page to return to when the page is already up (a second press of the key
// that opened it).
void OpenConfirmation(int id, UINT question, UINT caption, MenuPage page);
// Reopens the page from which a confirmation came.
void ReturnToPreviousPage();
// Copies the setup files and the trace files of an internal slot to the stick's transfer
// folders, keeping their names; true only when all three copies succeeded.
bool TransferSetupAndTrace(int slot);
// Deletes the internal slot of a save kind; true only when every deletion succeeded.
bool EraseInternalSlot(int kind, int slot);
// Empties the trace store and the recalled-trace layer and asks the draw pass to clear
// the persistence layer; a stopped acquisition draws no live trace until it runs again.
void ClearScopeDisplay();

// The USB storage check of the save and transfer paths with the messages' caption: true
// when the save may go on (also after the exception line of an unknown state).
bool UsbReadyForSave(int checkFreeSpace, UINT caption, const char* where);
// The location keys' slot browser: closes the open popup instead when one is shown. With
// usb the stick is checked first (messages with the caption) and the folder tree is filled
// with the stick's listing anew; for the internal slots, with fillInternal, only while it
// holds fewer than two items. The meter's polling is paused around the listing in the
// meter view when asked.
void OpenSlotBrowser(bool usb, UINT caption, bool meterPollingPause, bool fillInternal = true);
// The location caption: the slot, or the folder of the USB root (an empty root becomes
// "\Hard Disk").
std::string LocationCaption(bool slotShown, int slot);
// The messages' caption of the view shown: 3208 in the scope view, else 3207.
UINT ViewCaption();

// Starts a thread procedure (its parameter null) on a detached thread with the stack size
// given (0: the default); false, with the error in the platform's last error, when the
// thread cannot be made.
using WorkerStart = bool (*)(DWORD (*procedure)(void*), size_t stackBytes);
bool StartWorkerThread(DWORD (*procedure)(void*), size_t stackBytes);
// The raw save and the raw-slot copy of the save key: the busy animation and the thread.
// A thread that cannot start stops the animation and reports the failure.
void StartRawSave(WorkerStart start = StartWorkerThread);
void StartRawSlotCopy(WorkerStart start = StartWorkerThread);
