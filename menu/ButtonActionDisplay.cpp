// The Display page keys.
#include "menu/ButtonActionDisplay.h"

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/ButtonActionChannel.h"
#include "menu/ButtonActionSaveRecall.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

using key_step::SelectedId;

// Compared with the acquisition mode to decide whether the zoom traces are redrawn too.
constexpr int kModeZoom = 111;

CSettingArchive& Settings() { return GetSettingArchive(); }

}  // namespace

// Stores the choice as a flag. An unknown id is logged and returns early, so neither the flag nor
// the picture changes.
void CVectorOnOff::Action() {
  CSettingArchive& s = Settings();
  switch (SelectedId(*this)) {
    case 1058:
      s.m_bVectors = 1;
      break;
    case 1059:
      s.m_bVectors = 0;
      break;
    default:
      LOG_EXCEPTION("CVectorOnOff::Action");
      return;
  }
  s.m_bRedrawRequest = 1;
  // The frozen traces are drawn again from their backups in the new style.
  CHardware& hw = GetHardware();
  hw.m_Overlay.PanZoomStoppedTraces(2, hw.m_nStoppedPanSteps);
  if (s.GetAcquisitionMode() == kModeZoom) {
    // The zoom pan is held as a fraction and cut toward zero here: 2.7 steps become 2.
    hw.m_Overlay.PanZoomStoppedZoomTraces(2, static_cast<int32_t>(hw.m_dZoomPanSteps.load()));
  }
}

// Reverse of the mapping in Action: any nonzero flag selects 1058.
void CVectorOnOff::Update() { SelectById(Settings().m_bVectors ? 1058 : 1059); }

// Auto scale is ended before the id is looked at, so even an unknown id stops it and requests a
// redraw.
void CDisplaySinc::Action() {
  CSettingArchive& s = Settings();
  s.m_bAutoScaleActive = 0;
  s.m_bAutoScaleBusy = 0;
  s.SetAutoScaleTracking(0);
  switch (SelectedId(*this)) {
    case 1061:
      s.m_bSinc = 1;
      break;
    case 1062:
      s.m_bSinc = 0;
      break;
    default:
      LOG_EXCEPTION("CDisplaySinc::Action");
      break;
  }
  s.m_bRedrawRequest = 1;
}

void CDisplaySinc::Update() { SelectById(Settings().m_bSinc ? 1061 : 1062); }

// "Aus" freezes the accumulated image until the next clear; the overlay reacts to the word.
void CDisplayPersistence::Action() {
  // The setting holds 1 or 2, not a flag; an unknown id leaves it as it was.
  switch (SelectedId(*this)) {
    case 1064:
      Settings().m_nPersistence = 1;
      break;
    case 1065:
      Settings().m_nPersistence = 2;
      break;
    default:
      LOG_EXCEPTION("CDisplayPersistence::Action");
      break;
  }
}

// Anything below 2, so also 0, shows as 1064.
void CDisplayPersistence::Update() { SelectById(Settings().m_nPersistence < 2 ? 1064 : 1065); }

// Clears the measurements as well as the picture, so no old values stay beside an empty display.
void CDisplayClear::Action() {
  GetMeasurement().ClearMeasure();
  ClearScopeDisplay();
}
