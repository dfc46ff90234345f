// Thread names for the host's tools.
#pragma once

namespace platform {

// Names the calling thread for ps and /proc/<pid>/task/<tid>/comm; at most 15 bytes are
// kept.
void NameThisThread(const char* name);

}  // namespace platform
