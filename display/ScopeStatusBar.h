// The status bar above the waveform area and the information line below it: their
// texts (time/div, volts/div or amps/div, sample rate) and their painting.
//
// Threading: both drawers paint on the GUI thread. The sampling thread replaces the zoom
// time/div text during auto-scale tracking, so every access to the four stored texts
// holds m_textMutex (the paint takes a copy first). The screen-text copies handed to the
// remote-control server are guarded by the hardware object (CHardware::SetScreenText).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Gdi.h"

class CScopeStatusBar {
 public:
  CScopeStatusBar();
  ~CScopeStatusBar();
  CScopeStatusBar(const CScopeStatusBar&) = delete;
  CScopeStatusBar& operator=(const CScopeStatusBar&) = delete;

  // Index 0..31 of the 1-2-5 ladder from "2 ns/"; any other index logs the exception
  // line and gives "2 ns/".
  static std::string GetStrTimeDiv(int index);
  // Range 0..13 at probe factor 1, 10, 20, 100, 200 or 1000; any other factor or range
  // logs the exception line and gives an empty text.
  static std::string GetStrVolt(int range, int probe);
  static std::string GetStrAmps(int range, int probe);

  void SetCh1ScaleText(int range);
  void SetCh2ScaleText(int range);
  // The zoom time/div text, the index raised to the model's fastest zoom step.
  void SetTimeDivText(int index);
  void SetMainTimeDivText(const std::string& text);

  // Guarded copies of the texts.
  std::string MainTimeDiv() const;
  std::string ZoomTimeDiv() const;
  std::string Ch1Scale() const;
  std::string Ch2Scale() const;

  void Draw(platform::CDC* dc, platform::CRect rect);

  std::string m_strMainTimeDiv;
  std::string m_strZoomTimeDiv;
  std::string m_strCh1Scale;
  std::string m_strCh2Scale;
  platform::CFont m_fontLarge;
  platform::CFont m_fontSmall;
  int32_t m_bRunStateHidden = 0;

  // The bitmap ids of the last paint's two icons (the trigger-type icon 0 when none).
  int m_nLastPositionIcon = 0;
  int m_nLastTriggerIcon = 0;

  // The trigger-type icon for the current settings and scheme.
  static int TriggerIconId();

 private:
  void SetScaleText(std::string& field, int channel, int range);
  std::string Get(const std::string& field) const;
  mutable std::mutex m_textMutex;
};

class CScopeInfoLine {
 public:
  CScopeInfoLine();
  ~CScopeInfoLine();
  CScopeInfoLine(const CScopeInfoLine&) = delete;
  CScopeInfoLine& operator=(const CScopeInfoLine&) = delete;

  // The sample rate of the record on screen; an index outside 0..31 logs the exception
  // line and gives an empty text.
  static std::string GetStrSampleRate();
  void DrawInfoLine(platform::CDC* dc, platform::CRect rect);

  platform::CFont m_font;
};

// The offset text of the math trace by the math function (index 0..2 a cursor level or
// the pair's distance, 3 the trace offset); empty for an unknown function.
std::string MathOffsetText(int index);
// The scale text of the math trace by the math function; empty for an unknown function.
std::string MathScaleText();
