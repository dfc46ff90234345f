// Measurement readouts: the text of each box (short name, source tag, result), its three
// lines, and when the boxes stay off the screen.
#include <vector>

#include "display/ColorScheme.h"
#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "measure/tests/MeasureTestSupport.h"

namespace measure_test {
namespace {

using platform::CBitmap;
using platform::CDC;
using platform::CRect;

constexpr COLORREF kWhite = platform::RGB(255, 255, 255);

// Two surfaces of the same size are kept side by side: the readout under test draws into dc, and
// Reference draws the expected picture into ref. BoxPixels then reads both at the same
// coordinates, so a difference in any pixel of a box fails the comparison.
class ReadoutTest : public MeasureTest {
 protected:
  // The last test calls this again for each of its cases, so it has to bring back a plain white
  // bitmap as well as prepare the first run.
  void SetUp() override {
    MeasureTest::SetUp();
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(nullptr, 640, 480);
    dc.SelectObject(&bitmap);
    CRect all(0, 0, 640, 480);
    platform::CBrush white(kWhite);
    dc.FillRect(&all, &white);
    // The result indexes 31 and 32 get no name here, though the cases use them: their boxes are
    // expected to show the names of 1 and 7, "Delay" and "Phase".
    g_strMeasureShortName[1] = "Delay";
    g_strMeasureShortName[5] = "Freq";
    g_strMeasureShortName[7] = "Phase";
    g_strMeasureShortName[27] = "ActP";
  }
  // Four boxes of 160 columns fill the 640 wide bitmap, so slots run from 0 to 3: slot 1 covers
  // columns 160 to 319 and rows 409 to 429.
  static CRect Box(int slot) { return CRect(160 * slot, 409, 160 * slot + 160, 430); }

  // The box as the picture of a rounded face with the line centred in it, drawn here.
  CDC& Reference(const std::string& line, CRect box, COLORREF beneath = kWhite, COLORREF text = 0) {
    // The returned surface is the member ref, so the next call draws over it; callers take the
    // pixels out with BoxPixels before they ask for another line.
    const CColorScheme& colors = GetColorScheme();
    ref.CreateCompatibleDC(nullptr);
    refBitmap.CreateCompatibleBitmap(nullptr, 640, 480);
    ref.SelectObject(&refBitmap);
    platform::CFont font;
    font.CreatePointFont(100, "Arial Unicode MS");
    platform::CBrush background(colors.m_Colors[0]);
    platform::CBrush face(colors.m_Colors[4]);
    CRect all(0, 0, 640, 480);
    platform::CBrush under(beneath);
    // The colour beneath goes down first, so a pixel that neither the rectangle nor the rounded
    // face covers matches the same pixel of the tested surface.
    ref.FillRect(&all, &under);
    ref.SetTextColor(text);
    ref.SelectObject(&font);
    ref.SelectStockObject(platform::NULL_PEN);
    ref.SelectObject(&background);
    // The square in the background colour has no outline and must come before the rounded face,
    // because it shows where the rounding cuts the corners.
    ref.Rectangle(&box);
    ref.SelectStockObject(platform::BLACK_PEN);
    ref.SelectObject(&face);
    ref.RoundRect(&box, platform::CPoint(2, 2));
    ref.DrawText(line, box, platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE);
    return ref;
  }
  // Right and bottom are exclusive, so a box gives 160 * 21 = 3360 colours, row by row.
  static std::vector<COLORREF> BoxPixels(CDC& from, CRect box) {
    std::vector<COLORREF> pixels;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) pixels.push_back(from.GetPixel(x, y));
    }
    return pixels;
  }

  CDC dc, ref;
  CBitmap bitmap, refBitmap;
};

TEST_F(ReadoutTest, BoxTextIsShortNameTagAndResult) {
  struct Case {
    // The table picks the first tag (0 gives 1, 1 gives 2, 2 gives M) and other holds the second
    // source of a two-source result: 1388 gives 1, 1389 gives 2, 1390 gives M. With other at 0, a
    // delay from channel 1 still reads 1->2.
    int index, table, other;
    const char* result;
    const char* line;   // short name + tag + result
    const char* lines;  // name, short name, result
  };
  const Case cases[] = {
      {5, 0, 0, "1.000 kHz", "Freq(1): 1.000 kHz", "Channel[1]\nFreq\n1.000 kHz"},
      {5, 1, 0, "2.000 kHz", "Freq(2): 2.000 kHz", "Channel[2]\nFreq\n2.000 kHz"},
      {5, 2, 0, "3.000 kHz", "Freq(M): 3.000 kHz", "Channel[M]\nFreq\n3.000 kHz"},
      {1, 0, 1390, "1.000 ms", "Delay(1->M): 1.000 ms", "Channel[1->M]\nDelay\n1.000 ms"},
      {1, 0, 1389, "1.000 ms", "Delay(1->2): 1.000 ms", "Channel[1->2]\nDelay\n1.000 ms"},
      {1, 0, 0, "1.000 ms", "Delay(1->2): 1.000 ms", "Channel[1->2]\nDelay\n1.000 ms"},
      {7, 1, 1390, "90.000 °", "Phase(2->M): 90.000 °", "Channel[2->M]\nPhase\n90.000 °"},
      {7, 1, 1388, "90.000 °", "Phase(2->1): 90.000 °", "Channel[2->1]\nPhase\n90.000 °"},
      {31, 2, 1389, "2.000 ms", "Delay(M->2): 2.000 ms", "Channel[M->2]\nDelay\n2.000 ms"},
      {32, 2, 1388, "45.000 °", "Phase(M->1): 45.000 °", "Channel[M->1]\nPhase\n45.000 °"},
      {27, 1, 0, "1.000 W", "ActP: 1.000 W", "Power\nActP\n1.000 W"},
  };
  CScopeView& view = GetScopeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    view.ResultTable(c.table).SetText(c.index, c.result);
    CMeasureReadout readout;
    readout.m_nResultIndex = c.index;
    readout.m_nSourceTable = static_cast<int16_t>(c.table);
    readout.m_nOtherSource = static_cast<int16_t>(c.other);
    // Refresh has to run before Draw, since it takes the result out of the table into m_strResult,
    // from which the box is drawn.
    readout.Refresh();
    EXPECT_EQ(readout.m_strResult, c.result);
    readout.Draw(&dc, Box(1));
    EXPECT_EQ(readout.m_strLines, c.lines);
    // The overlay keeps the line for the box at column 160 (the remote status reads it).
    EXPECT_EQ(GetHardware().m_Overlay.ReadoutText(1), c.line);
    EXPECT_EQ(BoxPixels(dc, Box(1)), BoxPixels(Reference(c.line, Box(1)), Box(1)));
  }
}

// A box keeps its picture and copies it while what it shows stays the same: every draw
// leaves the picture drawn afresh, whatever lay in the box before.
TEST_F(ReadoutTest, AKeptBoxIsThePictureDrawnAfresh) {
  struct Step {
    const char* name;
    const char* result;
    COLORREF beneath, text;
  };
  // Most steps change one input against the step before, or none, so a picture kept too long shows
  // up under the name of the input that was overlooked.
  const Step steps[] = {
      {"first draw", "1.000 kHz", kWhite, 0},
      {"the same again", "1.000 kHz", kWhite, 0},
      {"another result", "2.500 kHz", kWhite, 0},
      {"another colour beneath the corners", "2.500 kHz", platform::RGB(0, 0, 255), 0},
      {"the same again", "2.500 kHz", platform::RGB(0, 0, 255), 0},
      {"another text colour", "2.500 kHz", platform::RGB(0, 0, 255), platform::RGB(200, 0, 0)},
      {"back to the first", "1.000 kHz", kWhite, 0},
  };
  // One readout lives through all the steps, because a new one for each step would have no earlier
  // picture to reuse.
  CMeasureReadout readout;
  readout.m_nResultIndex = 5;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    CRect all(0, 0, 640, 480);
    platform::CBrush beneath(step.beneath);
    // The fill wipes out the box of the step before, so even a step with unchanged inputs has to
    // put the whole picture back.
    dc.FillRect(&all, &beneath);
    dc.SetTextColor(step.text);
    // The result is set directly, without Refresh, so no table has to be filled.
    readout.m_strResult = step.result;
    readout.Draw(&dc, Box(3));
    const std::string line = std::string("Freq(1): ") + step.result;
    EXPECT_EQ(GetHardware().m_Overlay.ReadoutText(3), line);
    EXPECT_EQ(BoxPixels(dc, Box(3)), BoxPixels(Reference(line, Box(3), step.beneath, step.text), Box(3)));
  }
}

TEST_F(ReadoutTest, BoxesAreHiddenOnCursorPagesWithCursorsOnATrace) {
  CSettingArchive& s = Settings();
  const COLORREF face = GetColorScheme().m_Colors[4];
  struct Case {
    const char* name;
    int menu, cursorSource, index;
    bool drawn;
  };
  // Cursor source 4 means off. Pages 20 and 31 hide the boxes while a source is on, page 3 does
  // not, and index 0 hides the box even where the page would allow it.
  const Case cases[] = {
      {"cursor page, cursors on channel 1", 20, 1, 5, false},
      {"trigger page, cursors on math", 31, 3, 5, false},
      {"cursor page, cursors off", 20, 4, 5, true},
      {"measure page, cursors on channel 1", 3, 1, 5, true},
      {"empty slot", 3, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The white bitmap must be restored here: the fourth case draws a box, and its face would
    // still be found at the tested pixel in the fifth, which expects none.
    SetUp();
    s.m_nMenuCurrent = static_cast<int16_t>(c.menu);
    s.m_nCursorSource = c.cursorSource;
    GetScopeView().m_ResultCh1.SetText(5, "1.000 kHz");
    CMeasureReadout readout;
    readout.m_nResultIndex = c.index;
    readout.Refresh();
    // A line left by an earlier case must not pass for this one; a hidden box is expected to read
    // as two blanks.
    GetHardware().m_Overlay.ClearReadoutTexts();
    readout.Draw(&dc, Box(2));
    EXPECT_EQ(GetHardware().m_Overlay.ReadoutText(2), c.drawn ? "Freq(1): 1.000 kHz" : "  ");
    // The face of the rounded box just inside its corner, left of the centred text.
    EXPECT_EQ(dc.GetPixel(320 + 3, 412) == face, c.drawn);
    EXPECT_EQ(!readout.m_strLines.empty(), c.drawn);
  }
}

}  // namespace
}  // namespace measure_test
