// Soft-key action classes of the save, print and recall pages and their confirmations.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "menu/ScopeButton.h"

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
// Copies the setup files and the trace files of an internal slot to the stick's transfer
// folders, keeping their names; true only when all three copies succeeded.
bool TransferSetupAndTrace(int slot);
// Deletes the internal slot of a save kind; true only when every deletion succeeded.
bool EraseInternalSlot(int kind, int slot);
// Empties the trace store and the recalled-trace layer and asks the draw pass to clear
// the persistence layer; a stopped acquisition draws no live trace until it runs again.
void ClearScopeDisplay();
