// The calibration files and their backups, shared by the calibration sentences and the
// production calibration commands.
#pragma once
#include "platform/Types.h"

namespace remote_cal {

// The attributes of the three calibration files and the three backups, in the order
// CalCh1, CalCh2, CalDual, then their backups.
void SetCalFileAttributes(DWORD attributes);
// Copies each calibration file over its backup (CalCh1, CalDual, CalCh2).
void RefreshCalBackups();
// The check counter, the fine-time histogram and the trace store's check buffer to zero.
void ClearCheck();
// Deletes "SelfCalResult.txt" when it exists; a delete that fails is logged.
void DeleteSelfCalResult(const char* where);

}  // namespace remote_cal
