/*
 * Turns the colour texts of a tone into byte triples. colors_from_tone sends the seven base
 * colours through pick, which tries the tone's own text and then the built-in one, while fg and
 * surface stay empty when their text is absent or malformed. current_tone chooses the tone.
 */
#include "records/palette.h"

#include <cstdio>

namespace zarp::native_island {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The fallback is dereferenced unchecked, so it must be a valid colour text, as the seven of the
// built-in tone are.
Rgb pick(const std::string& text, const std::string& fallback) {
  if (auto c = color_from_hex(text)) return *c;
  return *color_from_hex(fallback);
}

}  // namespace

std::string Rgb::hex() const {
  // Seven characters and the terminating zero fill the eight bytes exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

std::optional<Rgb> color_from_hex(const std::optional<std::string>& text) {
  if (!text || text->size() != 7 || (*text)[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < 7; ++i)
    if (!is_hex_digit((*text)[i])) return std::nullopt;
  // The digit check keeps stoul from throwing here; "#34d158" becomes 52, 209, 88.
  return color_from_rgb(static_cast<std::uint32_t>(std::stoul(text->substr(1), nullptr, 16)));
}

Rgb color_from_rgb(std::uint32_t value) {
  return Rgb{static_cast<std::uint8_t>((value >> 16) & 0xff), static_cast<std::uint8_t>((value >> 8) & 0xff),
             static_cast<std::uint8_t>(value & 0xff)};
}

const IslandTone& builtin_tone() {
  static const IslandTone tone{"#34d158", "#4a8dff", "#a58bf7",    "#ff9233",   "#ff6246",
                               "#5ac8fa", "#53a9ff", std::nullopt, std::nullopt};
  return tone;
}

IslandColors colors_from_tone(const IslandTone& tone) {
  const IslandTone& base = builtin_tone();
  IslandColors c;
  c.green = pick(tone.green, base.green);
  c.blue = pick(tone.blue, base.blue);
  c.purple = pick(tone.purple, base.purple);
  c.orange = pick(tone.orange, base.orange);
  c.red = pick(tone.red, base.red);
  c.cyan = pick(tone.cyan, base.cyan);
  c.info = pick(tone.info, base.info);
  c.fg = color_from_hex(tone.fg);
  c.surface = color_from_hex(tone.surface);
  return c;
}

const IslandTone& current_tone(const std::optional<IslandTheme>& theme, bool light) {
  if (!theme) return builtin_tone();
  // The result refers into theme, so it lives no longer than the caller's optional.
  return light ? theme->light : theme->dark;
}

}  // namespace zarp::native_island
