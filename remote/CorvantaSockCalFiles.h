// The calibration files and their backups, shared by the calibration sentences and the
// production calibration commands (their attributes: cal_setup::SetCalFileAttributes).
#pragma once

namespace remote_cal {

// Copies each calibration file over its backup (CalCh1, CalDual, CalCh2).
void RefreshCalBackups();
// The check counter, the fine-time histogram and the trace store's check buffer to zero.
void ClearCheck();
// Deletes "SelfCalResult.txt" when it exists; a delete that fails is logged.
void DeleteSelfCalResult(const char* where);

}  // namespace remote_cal
