// The status bar's icon bitmaps: the horizontal-position icon and the trigger-type icons,
// day and night-vision pictures. The pictures are drawn by the build (display/tools/
// MakeStatusIcons.cpp) into a table of the program; RegisterStatusIcons makes them bitmap
// resources of the program under their ids.
#pragma once
#include <cstddef>

#include "platform/Types.h"

// One picture: rows of width characters, '#' ink and '.' ground, top row first.
struct StatusIconPicture {
  UINT id;
  int width, height;
  COLORREF ink, ground;
  const char* rows;
};

extern const StatusIconPicture kStatusIconPictures[];
extern const size_t kStatusIconPictureCount;

// Registers every picture of the table as a bitmap resource; later calls do nothing.
void RegisterStatusIcons();
