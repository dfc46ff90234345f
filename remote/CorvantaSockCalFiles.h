// The calibration files and their backups, shared by the calibration sentences and the
// production calibration commands (their attributes: cal_setup::SetCalFileAttributes; the
// time-base check's words: cal_setup::ClearTimeCheck).
#pragma once

namespace remote_cal {

// Copies each calibration file over its backup (CalCh1, CalDual, CalCh2).
void RefreshCalBackups();
// Deletes "SelfCalResult.txt" when it exists; a delete that fails is logged.
void DeleteSelfCalResult(const char* where);

}  // namespace remote_cal
