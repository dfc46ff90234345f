// Build step: writes the calibration files that a new unit ships in NAND flash, from
// the settings record's defaults: "CalCh1.txt", "CalCh2.txt" and "CalDual.txt", into
// the folder given (used as the device root's "NAND Flash").
#include <cstdio>
#include <filesystem>

#include "hardware/Hardware.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeCalibrationFiles <output folder>\n");
    return 2;
  }
  // The settings writer puts the calibration files beside the settings file in
  // "\NAND Flash"; the settings file itself is not shipped.
  const std::filesystem::path root = std::filesystem::path(argv[1]) / "root";
  std::filesystem::remove_all(root);
  if (!platform::SetDeviceRoot(root)) return 1;
  platform::CreateDirectory("\\NAND Flash");
  if (!GetSettingArchive().SaveEnv(kSettingsFilePath)) return 1;
  for (const char* name : {"CalCh1.txt", "CalCh2.txt", "CalDual.txt"}) {
    std::error_code error;
    std::filesystem::copy_file(root / "NAND Flash" / name, std::filesystem::path(argv[1]) / name,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return 1;
  }
  std::filesystem::remove_all(root);
  return 0;
}
