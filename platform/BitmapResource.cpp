#include "platform/BitmapResource.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct BitmapTable {
  std::mutex mutex;
  std::map<UINT, SurfacePtr> pictures;
};

BitmapTable& Table() {
  static BitmapTable table;
  return table;
}

}  // namespace

void RegisterBitmapResource(UINT id, SurfacePtr picture) {
  std::lock_guard lock(Table().mutex);
  Table().pictures[id] = std::move(picture);
}

SurfacePtr FindBitmapResource(UINT id) {
  std::lock_guard lock(Table().mutex);
  auto it = Table().pictures.find(id);
  return it == Table().pictures.end() ? nullptr : it->second;
}

// Each loaded bitmap is a copy, so drawing into it leaves the resource as it was.
BOOL CBitmap::LoadBitmap(UINT resourceId) {
  SurfacePtr picture = FindBitmapResource(resourceId);
  if (!picture) return FALSE;
  SurfacePtr copy;
  {
    std::lock_guard lock(picture->Lock());
    copy = std::make_shared<Surface>(*picture);
  }
  return Attach(std::move(copy));
}

}  // namespace platform
