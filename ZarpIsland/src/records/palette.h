// The island's colours: colour texts ("#" and six hex digits), the built-in
// tone, and the palette built from a tone, where a bad colour text falls back
// to the built-in colour of the same member.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/snapshot.h"

namespace zarp::native_island {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  std::string hex() const;  // "#rrggbb"
};

struct IslandColors {
  Rgb green, blue, purple, orange, red, cyan, info;
  std::optional<Rgb> fg;
  std::optional<Rgb> surface;
  friend bool operator==(const IslandColors&, const IslandColors&) = default;
};

std::optional<Rgb> color_from_hex(const std::optional<std::string>& text);
Rgb color_from_rgb(std::uint32_t value);

const IslandTone& builtin_tone();
IslandColors colors_from_tone(const IslandTone& tone);

// The tone in use: the theme's light or dark tone, the built-in one without a theme.
const IslandTone& current_tone(const std::optional<IslandTheme>& theme, bool light);

}  // namespace zarp::native_island
