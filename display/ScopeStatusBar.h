// The status bar above the waveform area and the information line below it: their
// texts (time/div, volts/div or amps/div, sample rate) and their painting.
//
// Threading: both drawers paint on the GUI thread. The sampling thread replaces the zoom
// time/div text during auto-scale tracking, so every access to the four stored texts
// holds m_textMutex (the paint takes a copy first). The screen-text copies handed to the
// remote-control server are guarded by the hardware object (CHardware::SetScreenText).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Gdi.h"

// The kept picture of a painted strip of the screen, so that a strip is painted again
// only when what it shows changed and copied onto the target otherwise. The picture
// keeps screen coordinates: it reaches from the screen's top-left corner to the strip's
// bottom-right corner.
class CKeptStrip {
 public:
  // True when the strip `rect` is to be painted into Dc(): the first time, for another
  // rectangle, or when `changed`.
  bool NeedsPaint(platform::CDC* dc, const platform::CRect& rect, bool changed);
  platform::CDC* Dc() { return m_dc.get(); }
  // Copies the kept strip onto dc, at its place.
  void CopyTo(platform::CDC* dc);

 private:
  platform::CBitmap m_bitmap;
  std::unique_ptr<platform::CDC> m_dc;
  platform::CRect m_rect;
};

// What the screen shows of a strip: the content of the last paint that reached all of
// it, none after a paint that reached only part of it (a paint that missed it keeps it).
template <class Content>
class CShownContent {
 public:
  void Note(const platform::CDC& dc, const platform::CRect& rect, const Content& now) {
    const platform::CDC::Reach reach = dc.Reaches(rect);
    if (reach == platform::CDC::Reach::kAll) m_shown = now;
    if (reach == platform::CDC::Reach::kPart) m_shown.reset();
  }
  bool Differs(const Content& now) const { return !m_shown || !(*m_shown == now); }

 private:
  std::optional<Content> m_shown;
};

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

  // Paints the bar, or copies the kept picture when nothing it shows changed; the texts
  // are copied for the remote port either way.
  void Draw(platform::CDC* dc, platform::CRect rect);
  // Whether the bar would show something else than its last paint (GUI thread).
  bool Changed();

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
  // What one paint shows: the texts, marks, icons and colours.
  struct Content {
    std::array<COLORREF, 29> colors{};
    bool ch1Shown = false, ch2Shown = false;
    std::string ch1Scale, ch2Scale;
    std::array<int, 2> bandwidth{}, coupling{};
    bool xy = false, roll = false, stopped = false;
    std::string main, second, state, level;  // second: the zoom time/div or the delay
    int source = 0;
    int batteryIcon = 0, positionIcon = 0, triggerIcon = 0;
    bool operator==(const Content&) const = default;
  };
  // The content for the settings now; copies the texts for the remote port.
  Content Gather();
  void Paint(platform::CDC* dc, const platform::CRect& rect, const Content& content);
  Content m_content;
  CKeptStrip m_strip;
  CShownContent<Content> m_shown;

  void SetScaleText(std::string& field, int channel, int range);
  std::string Get(const std::string& field) const;
  mutable std::mutex m_textMutex;
};

struct CursorTimeTexts;

class CScopeInfoLine {
 public:
  CScopeInfoLine();
  ~CScopeInfoLine();
  CScopeInfoLine(const CScopeInfoLine&) = delete;
  CScopeInfoLine& operator=(const CScopeInfoLine&) = delete;

  // The sample rate of the record on screen; an index outside 0..31 logs the exception
  // line and gives an empty text.
  static std::string GetStrSampleRate();
  // Paints the line, or copies the kept picture when nothing it shows changed. The date
  // and the sample rate take the context's text colour.
  void DrawInfoLine(platform::CDC* dc, platform::CRect rect);
  // The ΔX and 1/ΔX texts the line shows with the settings as they are (none outside the
  // menus that show the cursor readouts): what a frame drawing the cursors now stands for.
  static CursorTimeTexts TimeTextsNow();

  platform::CFont m_font;

 private:
  struct Content {
    std::array<COLORREF, 29> colors{};
    COLORREF textColor = 0;
    std::string date, sampleRate;  // sampleRate empty: no channel shown
    bool cursors = false, inverseShown = false;
    bool timeShown = true;  // the dX and 1/dX boxes: not beside markers that mark no time
    std::string deltaX, inverse, deltaY, label;  // label empty: none
    bool operator==(const Content&) const = default;
  };
  Content Gather(COLORREF textColor);
  void Paint(platform::CDC* dc, const platform::CRect& rect, const Content& content);
  Content m_content;
  CKeptStrip m_strip;
};

// The offset text of the math trace by the math function (index 0..2 a cursor level or
// the pair's distance, 3 the trace offset); empty for an unknown function.
std::string MathOffsetText(int index);
// The scale text of the math trace by the math function; empty for an unknown function.
std::string MathScaleText();
