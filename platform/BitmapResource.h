// The program's bitmap resources: pictures the program carries by id (soft-key icons,
// dialog pictures). The module that owns a picture registers it once; CBitmap::LoadBitmap
// and the picture statics of dialogs read it by id.
//
// Threads: registration and look-up may come from any thread (the table is guarded).
#pragma once
#include "platform/Gdi.h"

namespace platform {

// Registers (or replaces) the picture of an id.
void RegisterBitmapResource(UINT id, SurfacePtr picture);
// The picture of an id; null when none is registered.
SurfacePtr FindBitmapResource(UINT id);

}  // namespace platform
