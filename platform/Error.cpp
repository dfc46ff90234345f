/*
 * Keeps a separate last error for each thread, zero until that thread sets it.
 */
#include "platform/Error.h"

namespace platform {

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

}  // namespace platform
