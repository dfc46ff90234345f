// Build step: writes the calibration files that a new unit ships in NAND flash,
// "CalCh1.txt", "CalCh2.txt" and "CalDual.txt", into the folder given (used as the device
// root's "NAND Flash"). They hold the settings record's defaults with the words that the
// calibration of the board's own front end gives (zero and offset words, fine gains,
// trigger comparators), so that a fresh unit reads true before any self-calibration.
#include <cstdio>
#include <filesystem>

#include "board/FrontEndModel.h"
#include "hardware/Hardware.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"

namespace {

// Raw codes of the offset calibration (+4 and -4 divisions) and of the comparator
// calibration's levels (+4 divisions for the positive word, -4 for the negative).
constexpr double kTopCode = 224.0, kBottomCode = 32.0, kZeroCode = 128.0;

void CalibrateChannel(const board::FrontEndConfig& unit, int channel, CChannel& record) {
  for (int r = 0; r < kRangeCount; ++r) {
    record.m_wZeroOffset[r] = board::CalibratedZeroWord(unit, channel, r, false, false);
    record.m_wZeroOffset10k[r] = board::CalibratedZeroWord(unit, channel, r, false, true);
    record.m_wInterZeroOffset[r] = board::CalibratedZeroWord(unit, channel, r, true, false);
    record.m_wInterZeroOffset10k[r] = board::CalibratedZeroWord(unit, channel, r, true, true);
    record.m_wOffsetTop[r] = record.m_wInterOffsetTop[r] = board::CalibratedOffsetWord(unit, channel, r, kTopCode);
    record.m_wOffsetBottom[r] = record.m_wInterOffsetBottom[r] =
        board::CalibratedOffsetWord(unit, channel, r, kBottomCode);
    record.m_byFineGain[r] = record.m_byInterFineGain[r] = static_cast<uint8_t>(unit.fineGain[r]);
  }
  if (record.m_nVoltIndex >= 0 && record.m_nVoltIndex < kRangeCount)
    record.m_wCurOffset = record.m_wZeroOffset[record.m_nVoltIndex];
}

// Per channel: rising zero, positive, negative, then the falling edge's three.
void CalibrateComparators(const board::FrontEndConfig& unit, uint16_t (&words)[12]) {
  for (int channel = 0; channel < 2; ++channel) {
    for (int edge = 0; edge < 2; ++edge) {
      uint16_t* w = words + channel * 6 + edge * 3;
      const bool falling = edge == 1;
      w[0] = board::CalibratedComparatorWord(unit, falling, kZeroCode);
      w[1] = board::CalibratedComparatorWord(unit, falling, kBottomCode);
      w[2] = board::CalibratedComparatorWord(unit, falling, kTopCode);
    }
  }
}

}  // namespace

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
  CSettingArchive& settings = GetSettingArchive();
  const board::FrontEndConfig unit;
  CalibrateChannel(unit, 0, settings.m_Channel1);
  CalibrateChannel(unit, 1, settings.m_Channel2);
  CalibrateComparators(unit, settings.m_nTrigCalInter);
  CalibrateComparators(unit, settings.m_nTrigCalNonInter);
  if (!settings.SaveEnv(kSettingsFilePath)) return 1;
  for (const char* name : {"CalCh1.txt", "CalCh2.txt", "CalDual.txt"}) {
    std::error_code error;
    std::filesystem::copy_file(root / "NAND Flash" / name, std::filesystem::path(argv[1]) / name,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return 1;
  }
  std::filesystem::remove_all(root);
  return 0;
}
