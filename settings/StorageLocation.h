// The storage locations that the save keys of the scope, meter and logger menus offer
// (language string ids), and how a stored location word reads.
//
// A location key shows a stored word that is none of its options (0 in a fresh
// settings record) as its first option, the USB device. Saves and recalls take the word
// as the key shows it: anything but the internal memory, the erase and the transfer
// choices means the stick.
#pragma once

constexpr int kLocationUsb = 1531, kLocationInternal = 1539, kLocationErase = 1544, kLocationTransfer = 1545;

// The location a stored word stands for, as the location keys show it.
constexpr int ShownStorageLocation(int stored) {
  return stored == kLocationInternal || stored == kLocationErase || stored == kLocationTransfer ? stored
                                                                                               : kLocationUsb;
}
static_assert(ShownStorageLocation(0) == kLocationUsb && ShownStorageLocation(kLocationErase) == kLocationErase);
