/*
 * Turns the table of character pictures into bitmap resources on the first call, starting each
 * surface in its ground colour and setting ink where a row has '#'.
 */
#include "display/StatusIcons.h"

#include <memory>
#include <mutex>

#include "platform/BitmapResource.h"

void RegisterStatusIcons() {
  static std::once_flag once;
  // Threads arriving together wait here until the first has registered every picture.
  std::call_once(once, [] {
    for (size_t i = 0; i < kStatusIconPictureCount; ++i) {
      const StatusIconPicture& p = kStatusIconPictures[i];
      auto picture = std::make_shared<platform::Surface>(p.width, p.height, p.ground);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          if (p.rows[y * p.width + x] == '#') picture->SetPixel(x, y, p.ink);
      platform::RegisterBitmapResource(p.id, picture);
    }
  });
}
