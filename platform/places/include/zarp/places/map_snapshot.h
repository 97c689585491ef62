// A still map picture of a place for a place's card: a 640 x 360 PNG of the
// 1400 m square around a coordinate, drawn from the raster tiles of the map
// style the place picker's map uses, with a pin on the coordinate. Blocking
// (HTTP reads): call it off the main thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace zarp::places {

namespace errors {
// Followed by the status.
inline constexpr std::string_view kStyleStatus = "Map style request failed with HTTP status ";
inline constexpr std::string_view kTileStatus = "Map tile request failed with HTTP status ";
inline constexpr std::string_view kStyleNotJson = "Map style is not valid JSON";
inline constexpr std::string_view kTileNotPng = "Map tile is not a PNG image";
}  // namespace errors

inline constexpr int kSnapshotWidth = 640;
inline constexpr int kSnapshotHeight = 360;
inline constexpr double kSnapshotSpanMetres = 1400;
// The pin's fill, a disc on the picture's centre pixel.
inline constexpr unsigned char kPinRed = 0xE5, kPinGreen = 0x39, kPinBlue = 0x35;

struct SnapshotPng {
  std::string bytes;
};
// The style or a tile could not be read; `text` says why.
struct SnapshotReadFailure {
  std::string text;
};
// The style offers nothing this renderer can draw: no raster source with a
// tile address on the style's own origin (tiles elsewhere are never read).
struct SnapshotNoRasterSource {};

using SnapshotOutcome = std::variant<SnapshotPng, SnapshotReadFailure, SnapshotNoRasterSource>;

// `style_url`: an http(s) address of a MapLibre style (JSON).
SnapshotOutcome render_map_snapshot(const std::string& style_url, double latitude, double longitude);

}  // namespace zarp::places
