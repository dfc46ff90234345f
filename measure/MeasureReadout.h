// One automatic measurement readout: a box above the soft-key bar that shows a result of
// the scope view's result tables with its short name and source tag. GUI thread only;
// the measurement passes read m_nResultIndex and m_nSourceTable under the scope view's
// readout lock.
#pragma once
#include <cstdint>
#include <string>

#include "display/ScopeStatusBar.h"
#include "platform/Gdi.h"

class CMeasureReadout {
 public:
  CMeasureReadout();
  ~CMeasureReadout();
  CMeasureReadout(const CMeasureReadout&) = delete;
  CMeasureReadout& operator=(const CMeasureReadout&) = delete;

  // Copies the result text of the readout's table and index (nothing for index 0).
  void Refresh();
  // Draws the box of one slot: (160 x slot, 409)-(160 x slot + 160, 430).
  void Draw(platform::CDC* dc, platform::CRect box);

  std::string m_strLines;   // name, short name and result, one a line (set by Draw)
  platform::CFont m_fontReadout;
  std::string m_strResult;  // set by Refresh
  int32_t m_nResultIndex = 0;   // MeasureResultIndex 1-32; 0 is an empty slot
  int16_t m_nSourceTable = 0;   // 0 channel 1, 1 channel 2, 2 third trace
  int16_t m_nOtherSource = 0;   // 1388 channel 1, 1389 channel 2, 1390 analyser
  std::string m_strShortName;   // as last drawn

 private:
  // What the box's picture shows: its line, its colours, the context's text colours and
  // mode it draws with, and the pixels its rounded face leaves as they were (the corners).
  struct Picture {
    std::string line;
    COLORREF background = 0, face = 0, text = 0, textBackground = 0;
    int textMode = 0;
    COLORREF corners[4] = {};
    bool operator==(const Picture&) const = default;
  };
  void Paint(platform::CDC* dc, const platform::CRect& box, const std::string& line);

  // The box as last painted; copied while what it shows stays the same.
  CKeptStrip m_kept;
  Picture m_picture;
};

// The short measurement names by MeasureResultIndex (entries 1-30): the menu manager
// fills them from the language at every language change; the readouts draw them.
extern std::string g_strMeasureShortName[33];
