// The damage record of the overlay's frame buffer: row by row, the columns drawn over
// the frame's backdrop since the backdrop was last put back, and the band of rows
// changed since the plane was last given them. A frame puts the backdrop back only
// under what the last frame drew, and hands the plane only the changed band.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "display/HardwareOverlay.h"

namespace overlay {

class FrameDamage {
 public:
  static constexpr int kWidth = CHardwareOverlay::kWidth, kHeight = CHardwareOverlay::kHeight;

  // A write into columns x1..x2 of rows y1..y2 (inside the buffer).
  void Add(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y) {
      Span& span = m_drawn[y];
      span.left = std::min(span.left, x1);
      span.right = std::max(span.right, x2);
    }
    Changed(y1, y2);
  }
  // The whole frame is the backdrop of `owner` anew: nothing lies over it, every row
  // changed.
  void NewBackdrop(const CHardwareOverlay* owner) {
    m_owner = owner;
    m_drawn.fill(Span{});
    Changed(0, kHeight - 1);
  }
  // Whose backdrop the frame buffer holds under what was drawn (null: none yet).
  const CHardwareOverlay* BackdropOwner() const { return m_owner; }
  // Puts the backdrop back under everything drawn since the last time.
  void Restore(uint16_t* frame, const uint16_t* backdrop) {
    for (int y = 0; y < kHeight; ++y) {
      Span& span = m_drawn[y];
      if (span.left > span.right) continue;
      const int at = y * kWidth + span.left;
      std::memcpy(frame + at, backdrop + at, static_cast<size_t>(span.right - span.left + 1) * sizeof(uint16_t));
      Changed(y, y);
      span = Span{};
    }
  }
  // Every row counts as changed (the plane may hold anything).
  void ChangeAll() { Changed(0, kHeight - 1); }
  // The rows changed since the last call: the first and the last (top > bottom: none)
  // and a flag for each row.
  struct Changes {
    int top, bottom;
    std::array<bool, kHeight> rows;
  };
  Changes TakeChanges() {
    Changes changes{std::exchange(m_changedTop, kHeight), std::exchange(m_changedBottom, -1), m_changedRows};
    m_changedRows.fill(false);
    return changes;
  }

 private:
  struct Span {
    int left = kWidth, right = -1;
  };
  void Changed(int y1, int y2) {
    m_changedTop = std::min(m_changedTop, y1);
    m_changedBottom = std::max(m_changedBottom, y2);
    std::fill(m_changedRows.begin() + y1, m_changedRows.begin() + y2 + 1, true);
  }
  const CHardwareOverlay* m_owner = nullptr;
  std::array<Span, kHeight> m_drawn{};
  int m_changedTop = 0, m_changedBottom = kHeight - 1;
  std::array<bool, kHeight> m_changedRows = MakeAllChanged();
  static std::array<bool, kHeight> MakeAllChanged() {
    std::array<bool, kHeight> rows;
    rows.fill(true);
    return rows;
  }
};

}  // namespace overlay
