// Where and when the shared hover label shows: pure rules, so they are tested
// without a window.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <cstdint>

namespace zarp::native_island {

// A first label waits for the pointer to rest; moving on from one tipped
// control to the next (the label taken down a moment ago, or still up)
// shows the next label at once.
inline constexpr std::int64_t kTipRestMs = 500;
inline constexpr std::int64_t kTipSlideWindowMs = 300;
inline constexpr double kTipGap = 6;
inline constexpr double kTipScreenMargin = 4;

// The wait before showing: 0 while the label is up or was taken down less
// than kTipSlideWindowMs ago, else kTipRestMs.
std::int64_t tip_delay_ms(bool label_visible, std::int64_t ms_since_hidden);

// The label's frame in desktop coordinates (y down): centred under the
// anchor, kTipGap below it, kept kTipScreenMargin inside the screen's sides
// (the right bound wins for a label too wide); above the anchor instead when
// it would reach below the screen's usable area.
QRectF tip_frame(const QRectF& anchor, const QSizeF& size, const QRectF& screen, const QRectF& available);

}  // namespace zarp::native_island
