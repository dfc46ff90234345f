// Build step: draws the status bar's icon bitmaps and writes them as a C++ table (the
// file named by the one argument) that the display library compiles in.
//
// The pictures follow the form of the overlay's marker icons: strokes 3 pixels wide,
// up and down arrowheads 6 rows high and 11 columns wide, left and right arrowheads 13
// rows high and 7 columns deep, the trigger-position triangle 13 pixels wide and 7 rows
// high. Each shape is written twice: black on the day schemes' status bar ground, and in
// the night-vision text colour on black.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "display/ColorScheme.h"

namespace {

class Canvas {
 public:
  Canvas(int width, int height) : m_width(width), m_height(height), m_ink(static_cast<size_t>(width * height), false) {}

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool At(int x, int y) const { return m_ink[static_cast<size_t>(y * m_width + x)]; }

  void Dot(int x, int y) {
    if (x >= 0 && x < m_width && y >= 0 && y < m_height) m_ink[static_cast<size_t>(y * m_width + x)] = true;
  }

  // A stroke 3 pixels wide across its direction, from one centre point to the other.
  void Stroke(int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool steep = dy > dx;
    int error = dx - dy, x = x0, y = y0;
    for (;;) {
      for (int k = -1; k <= 1; ++k) {
        if (steep) {
          Dot(x + k, y);
        } else {
          Dot(x, y + k);
        }
      }
      if (x == x1 && y == y1) break;
      const int twice = 2 * error;
      if (twice > -dy) {
        error -= dy;
        x += sx;
      }
      if (twice < dx) {
        error += dx;
        y += sy;
      }
    }
    // Square ends, so that the strokes of a path meet at full width in its bends.
    Square(x0, y0);
    Square(x1, y1);
  }

  // Filled arrowheads by their tip.
  void ArrowUp(int cx, int tipY) {
    for (int r = 0; r < 6; ++r) Row(cx - r, cx + r, tipY + r);
  }
  void ArrowDown(int cx, int tipY) {
    for (int r = 0; r < 6; ++r) Row(cx - r, cx + r, tipY - r);
  }
  void ArrowLeft(int tipX, int cy) {
    for (int c = 0; c < 7; ++c) Column(tipX + c, cy - c, cy + c);
  }
  void ArrowRight(int tipX, int cy) {
    for (int c = 0; c < 7; ++c) Column(tipX - c, cy - c, cy + c);
  }
  // The filled down-pointing triangle of the trigger position, its top row at y.
  void TriangleDown(int cx, int y) {
    for (int r = 0; r < 7; ++r) Row(cx - 6 + r, cx + 6 - r, y + r);
  }

  // The same picture upside down.
  Canvas Flipped() const {
    Canvas flipped(m_width, m_height);
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x)
        if (At(x, y)) flipped.Dot(x, m_height - 1 - y);
    return flipped;
  }

 private:
  void Row(int left, int right, int y) {
    for (int x = left; x <= right; ++x) Dot(x, y);
  }
  void Column(int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) Dot(x, y);
  }
  void Square(int cx, int cy) {
    for (int y = cy - 1; y <= cy + 1; ++y) Row(cx - 1, cx + 1, y);
  }

  int m_width, m_height;
  std::vector<bool> m_ink;
};

constexpr int kTriggerWidth = 20, kIconHeight = 25, kPositionWidth = 25;
// The signal levels of the trigger-type pictures (stroke centres).
constexpr int kHigh = 6, kLow = 19;

using Path = std::vector<std::pair<int, int>>;

Canvas Polyline(int width, const Path& points) {
  Canvas c(width, kIconHeight);
  for (size_t i = 1; i < points.size(); ++i)
    c.Stroke(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
  return c;
}

// The horizontal position: the trigger-position triangle on a stem over a double arrow.
Canvas Position() {
  Canvas c(kPositionWidth, kIconHeight);
  c.TriangleDown(12, 1);
  c.Stroke(12, 7, 12, 15);
  c.Stroke(6, 16, 18, 16);
  c.ArrowLeft(0, 16);
  c.ArrowRight(24, 16);
  return c;
}

// A path with up and down arrowheads on it, each by its column and the row of its tip.
struct Arrowhead {
  bool up;
  int x, tipY;
};
Canvas WithArrowheads(const Path& path, std::initializer_list<Arrowhead> heads) {
  Canvas c = Polyline(kTriggerWidth, path);
  for (const Arrowhead& h : heads) {
    if (h.up) {
      c.ArrowUp(h.x, h.tipY);
    } else {
      c.ArrowDown(h.x, h.tipY);
    }
  }
  return c;
}

// Edge trigger: a step through its edge with the edge's arrowheads; alternating edges are
// a pulse whose rise points up and whose fall points down; both edges one edge with both.
const Path kRisingStep = {{1, kLow}, {10, kLow}, {10, kHigh}, {18, kHigh}};
Canvas RisingEdge() { return WithArrowheads(kRisingStep, {{true, 10, 9}}); }
Canvas FallingEdge() {
  return WithArrowheads({{1, kHigh}, {10, kHigh}, {10, kLow}, {18, kLow}}, {{false, 10, 16}});
}
Canvas AlternatingEdges() {
  return WithArrowheads({{0, kLow}, {4, kLow}, {4, kHigh}, {15, kHigh}, {15, kLow}, {19, kLow}},
                        {{true, 4, 9}, {false, 15, 16}});
}
Canvas BothEdges() { return WithArrowheads(kRisingStep, {{true, 10, 7}, {false, 10, 18}}); }
// Glitch: a narrow pulse off the base line (the negative one is this upside down).
Canvas PositiveGlitch() {
  return Polyline(kTriggerWidth, {{0, kLow}, {7, kLow}, {7, kHigh}, {12, kHigh}, {12, kLow}, {19, kLow}});
}
// TV: a line of video, the sync tip, the back porch and a rising picture ramp.
Canvas VideoLine() { return Polyline(kTriggerWidth, {{0, 8}, {4, 8}, {4, kLow}, {8, kLow}, {8, 14}, {11, 14}, {18, 5}}); }
// Nth edge: a pulse that is counted, then the edge that triggers (falling: upside down).
Canvas NthRisingEdge() {
  return WithArrowheads({{0, 21}, {2, 21}, {2, 15}, {7, 15}, {7, 21}, {13, 21}, {13, 4}, {19, 4}}, {{true, 13, 7}});
}
// CAN: the differential pair, together while recessive and apart for a dominant bit.
Canvas CanBus() {
  Canvas c = Polyline(kTriggerWidth, {{0, 12}, {4, 12}, {7, 6}, {12, 6}, {15, 12}, {19, 12}});
  const Canvas lower = Polyline(kTriggerWidth, {{4, 12}, {7, 18}, {12, 18}, {15, 12}});
  for (int y = 0; y < kIconHeight; ++y)
    for (int x = 0; x < kTriggerWidth; ++x)
      if (lower.At(x, y)) c.Dot(x, y);
  return c;
}
// LIN: the single wire's break field, then a bit.
Canvas LinBus() {
  return Polyline(kTriggerWidth, {{0, kHigh}, {3, kHigh}, {3, kLow}, {10, kLow}, {10, kHigh}, {15, kHigh},
                                  {15, kLow}, {19, kLow}});
}

struct Icon {
  UINT day, night;
  Canvas picture;
};

std::string Rows(const Canvas& c) {
  std::string rows;
  for (int y = 0; y < c.Height(); ++y) {
    rows += "      \"";
    for (int x = 0; x < c.Width(); ++x) rows += c.At(x, y) ? '#' : '.';
    rows += "\"\n";
  }
  return rows;
}

std::string Entry(UINT id, const Canvas& c, COLORREF ink, COLORREF ground) {
  char head[96];
  std::snprintf(head, sizeof head, "    {%u, %d, %d, 0x%06X, 0x%06X,\n", id, c.Width(), c.Height(), ink, ground);
  return head + Rows(c) + "    },\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeStatusIcons OUTPUT.cpp\n");
    return 2;
  }
  const Icon icons[] = {
      {133, 162, Position()},          {148, 163, RisingEdge()},     {155, 164, FallingEdge()},
      {157, 165, AlternatingEdges()},  {158, 166, BothEdges()},      {200, 201, PositiveGlitch()},
      {202, 203, PositiveGlitch().Flipped()}, {198, 199, VideoLine()}, {250, 247, NthRisingEdge()},
      {248, 249, NthRisingEdge().Flipped()},  {210, 211, CanBus()},    {212, 213, LinBus()},
  };
  std::string text =
      "// Generated by MakeStatusIcons at build time; not to be edited.\n"
      "#include \"display/StatusIcons.h\"\n\n"
      "const StatusIconPicture kStatusIconPictures[] = {\n";
  for (const Icon& icon : icons) {
    text += Entry(icon.day, icon.picture, 0x000000, kDayBarGround);
    text += Entry(icon.night, icon.picture, kNightText, 0x000000);
  }
  text += "};\n\nconst size_t kStatusIconPictureCount = sizeof kStatusIconPictures / sizeof kStatusIconPictures[0];\n";
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  return out.good() ? 0 : 1;
}
