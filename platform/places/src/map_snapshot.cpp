/*
 * Draws a PNG map centred on a coordinate, with a pin in the middle. The style JSON is fetched
 * first and its first raster source chosen; the zoom, scale and centre are then worked out in Web
 * Mercator, and the tiles that touch the picture are fetched one after another and painted with
 * cairo. Tiles must come from the style's own origin. A failed read of the style or of a single
 * tile ends the whole rendering with the failure's text.
 */
#include "zarp/places/map_snapshot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/net/http.h"

namespace zarp::places {
namespace {

constexpr double kEarthRadiusMetres = 6378137;
// The latitude at which the Mercator map becomes a square; towards the poles its y grows without
// bound, so latitudes are clamped to this.
constexpr double kMaxMercatorLatitude = 85.05112878;
constexpr int kMaxZoom = 22;
// Tile sizes outside this range are not drawn (a tiny size would mean
// hundreds of reads for one picture).
constexpr int kMinTileSize = 64;
constexpr int kMaxTileSize = 2048;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Changes only A to Z and keeps the length, so positions in the result also hold in the original
// text.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "scheme://authority" of an http(s) address, lower-cased; empty otherwise.
std::string origin_of(std::string_view url) {
  const std::string lower = ascii_lower(url);
  const std::size_t scheme_end = lower.find("://");
  if (scheme_end == std::string::npos) return {};
  const std::string scheme = lower.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return {};
  const std::size_t authority_end = lower.find_first_of("/?#", scheme_end + 3);
  const std::string origin = lower.substr(0, authority_end);
  // A scheme with nothing after "://" gives an empty origin. A port stays part of the text, so a
  // default port written out does not equal one left away.
  return origin.size() > scheme_end + 3 ? origin : std::string();
}

// An empty origin matches nothing, which refuses relative templates too. The slash must follow the
// authority directly, and origin.size() finds it in `url` because lower-casing keeps the length.
bool same_origin(std::string_view url, const std::string& origin) {
  return !origin.empty() && origin_of(url) == origin && url.size() > origin.size() && url[origin.size()] == '/';
}

struct Fetched {
  std::string body;
  std::string failure;  // empty: read
};

// A transport failure carries its own text; a status outside 200 to 299 gives `status_text`
// followed by the number. Callers tell success by an empty `failure`.
Fetched fetch(const std::string& url, std::string_view accept, std::string_view status_text) {
  net::Request request;
  request.url = url;
  request.headers.push_back({"Accept", std::string(accept)});
  net::Outcome outcome = net::send(request);
  if (const auto* failure = std::get_if<net::TransportFailure>(&outcome)) return {{}, failure->text};
  auto& reply = std::get<net::Reply>(outcome);
  if (reply.status < 200 || reply.status >= 300) return {{}, std::string(status_text) + std::to_string(reply.status)};
  return {std::move(reply.body), {}};
}

struct RasterSource {
  std::string tile_template;
  int tile_size = 256;
  bool tms = false;  // rows counted from the south
  int max_zoom = kMaxZoom;
};

// The first raster source, when its tiles live on the style's origin.
std::optional<RasterSource> first_raster_source(const Json& style, const std::string& origin) {
  // The key is checked before the indexing, because operator[] on a const JSON object requires it
  // to exist.
  if (!style.is_object() || !style.contains("sources") || !style["sources"].is_object()) return std::nullopt;
  // Sources of other types are passed over, but the first raster one decides: if its tiles, origin
  // or size are not acceptable, later raster sources are not tried.
  for (const auto& [name, source] : style["sources"].items()) {
    if (!source.is_object() || source.value("type", Json()) != "raster") continue;
    RasterSource raster;
    const Json tiles = source.value("tiles", Json());
    if (!tiles.is_array() || tiles.empty() || !tiles[0].is_string()) return std::nullopt;
    raster.tile_template = tiles[0].get<std::string>();
    if (!same_origin(raster.tile_template, origin)) return std::nullopt;
    const Json size = source.value("tileSize", Json(256));
    if (!size.is_number_integer()) return std::nullopt;
    raster.tile_size = size.get<int>();
    if (raster.tile_size < kMinTileSize || raster.tile_size > kMaxTileSize) return std::nullopt;
    raster.tms = source.value("scheme", Json()) == "tms";
    // A fraction is cut off and the result held between 0 and 22: 14.7 gives 14, 30 gives 22.
    // Without a number the default of 22 stays.
    if (const Json max_zoom = source.value("maxzoom", Json()); max_zoom.is_number())
      raster.max_zoom = std::clamp(static_cast<int>(max_zoom.get<double>()), 0, kMaxZoom);
    return raster;
  }
  return std::nullopt;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement that contains `from` cannot loop
  // forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string tile_url(const RasterSource& source, int z, long x, long y) {
  std::string url = replace_all(source.tile_template, "{z}", std::to_string(z));
  url = replace_all(std::move(url), "{x}", std::to_string(x));
  return replace_all(std::move(url), "{y}", std::to_string(y));
}

// The view in `closure` is the read position: each piece is cut from its front. Asking for more
// than is left fails, which is how a truncated PNG is noticed.
cairo_status_t read_piece(void* closure, unsigned char* data, unsigned int length) {
  auto* rest = static_cast<std::string_view*>(closure);
  if (rest->size() < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(rest->data(), length, data);
  rest->remove_prefix(length);
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t write_piece(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// `bytes` is a copy of the view, so reading it to the end leaves the caller's untouched. Cairo
// reports failure through a surface in an error state, not a null one; here it becomes null for
// the caller to test.
Surface decode_png(std::string_view bytes) {
  Surface surface(cairo_image_surface_create_from_png_stream(read_piece, &bytes), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return Surface(nullptr, cairo_surface_destroy);
  return surface;
}

// Expects plain picture coordinates, so the map's transform must be undone first. The path is
// preserved after the fill for the white ring, whose 3 pixel line straddles the radius of 9 and
// covers 7.5 to 10.5.
void draw_pin(cairo_t* cr) {
  const double cx = kSnapshotWidth / 2.0 + 0.5;
  const double cy = kSnapshotHeight / 2.0 + 0.5;
  cairo_arc(cr, cx, cy, 9, 0, 2 * std::numbers::pi);
  cairo_set_source_rgb(cr, kPinRed / 255.0, kPinGreen / 255.0, kPinBlue / 255.0);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
}

}  // namespace

SnapshotOutcome render_map_snapshot(const std::string& style_url, double latitude, double longitude) {
  Fetched style_text = fetch(style_url, "application/json", errors::kStyleStatus);
  if (!style_text.failure.empty()) return SnapshotReadFailure{style_text.failure};
  Result<Json> style = parse_json(style_text.body, DuplicateKeys::keep_last);
  if (!style) return SnapshotReadFailure{std::string(errors::kStyleNotJson)};
  const std::optional<RasterSource> source = first_raster_source(*style, origin_of(style_url));
  if (!source) return SnapshotNoRasterSource{};

  // Web Mercator: the deepest zoom at which the span still fits the shorter
  // side (no deeper than the source has tiles), then scaled up so that it
  // fills it.
  const double lat = std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude) * std::numbers::pi / 180;
  // Length of the parallel at this latitude, since Mercator stretches with latitude: about 40,075
  // km at the equator, half of that at 60 degrees.
  const double circumference = 2 * std::numbers::pi * kEarthRadiusMetres * std::cos(lat);
  const int shorter = std::min(kSnapshotWidth, kSnapshotHeight);
  // Example: a shorter side of 400, a span of 1000 m and tiles of 256 at the equator give 400 *
  // 40,075,017 / 256,000 = 62,617, whose log2 is 15.93, so zoom 15.
  const int z = std::clamp(
      static_cast<int>(std::floor(std::log2(shorter * circumference / (kSnapshotSpanMetres * source->tile_size)))), 0,
      source->max_zoom);
  const double world = source->tile_size * std::ldexp(1.0, z);
  // The example's span covers 209.3 world pixels at zoom 15, so the scale is 400 / 209.3 = 1.91.
  // It lies from 1 up to 2 unless the zoom was clamped.
  const double scale = shorter / (kSnapshotSpanMetres * world / circumference);
  const double cx = (std::clamp(longitude, -180.0, 180.0) + 180) / 360 * world;
  // World y runs from 0 at the northern limit to `world` at the southern one; the equator gives
  // log(1) = 0 and so the middle.
  const double cy = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * world;
  const double half_w = kSnapshotWidth / 2.0 / scale;
  const double half_h = kSnapshotHeight / 2.0 / scale;
  const long tiles_across = 1L << z;
  const int size = source->tile_size;

  Surface canvas(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSnapshotWidth, kSnapshotHeight),
                 cairo_surface_destroy);
  Context cr(cairo_create(canvas.get()), cairo_destroy);
  // This colour stays visible above and below the world, where no tiles are drawn.
  cairo_set_source_rgb(cr.get(), 0.9, 0.89, 0.87);
  cairo_paint(cr.get());
  cairo_save(cr.get());
  // Cairo applies the last transform first: a world point is taken relative to the centre, scaled,
  // then moved to the middle of the picture.
  cairo_translate(cr.get(), kSnapshotWidth / 2.0, kSnapshotHeight / 2.0);
  cairo_scale(cr.get(), scale, scale);
  cairo_translate(cr.get(), -cx, -cy);
  // Starts at the tile holding the top edge and ends before the first one wholly below the bottom
  // edge. Rows do not wrap, so those beyond the poles are skipped.
  for (long ty = static_cast<long>(std::floor((cy - half_h) / size)); ty * size < cy + half_h; ++ty) {
    if (ty < 0 || ty >= tiles_across) continue;
    for (long tx = static_cast<long>(std::floor((cx - half_w) / size)); tx * size < cx + half_w; ++tx) {
      // Longitude wraps: at zoom 2, with 4 columns, tx -1 fetches column 3. The second addition is
      // needed because % keeps the sign in C++. Drawing still uses tx, so the tile lands left of
      // the date line.
      const long column = ((tx % tiles_across) + tiles_across) % tiles_across;
      // With 4 rows, the northernmost ty 0 is row 3 in a scheme counted from the south.
      const long row = source->tms ? tiles_across - 1 - ty : ty;
      Fetched tile = fetch(tile_url(*source, z, column, row), "image/png", errors::kTileStatus);
      if (!tile.failure.empty()) return SnapshotReadFailure{tile.failure};
      Surface image = decode_png(tile.body);
      if (!image) return SnapshotReadFailure{std::string(errors::kTileNotPng)};
      // The image may have more pixels than the tile size says: a 512 pixel image for a 256 tile
      // is drawn at 0.5. The minimum of 1 avoids a division by zero.
      const int image_size = std::max(1, cairo_image_surface_get_width(image.get()));
      // Clips only ever shrink, so without this save and its restore the next tile would be
      // clipped to nothing and its transform would pile up on this one.
      cairo_save(cr.get());
      // Hard tile edges: neighbours cover each pixel exactly once.
      cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
      cairo_rectangle(cr.get(), static_cast<double>(tx * size), static_cast<double>(ty * size), size, size);
      cairo_clip(cr.get());
      cairo_translate(cr.get(), static_cast<double>(tx * size), static_cast<double>(ty * size));
      cairo_scale(cr.get(), static_cast<double>(size) / image_size, static_cast<double>(size) / image_size);
      cairo_set_source_surface(cr.get(), image.get(), 0, 0);
      // Padding keeps the tiles' shared edges free of seams when scaled.
      cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
      cairo_paint(cr.get());
      cairo_restore(cr.get());
    }
  }
  // Back to picture coordinates, which draw_pin needs; the pin comes last to lie over the tiles.
  cairo_restore(cr.get());
  draw_pin(cr.get());

  std::string png;
  cairo_surface_flush(canvas.get());
  if (cairo_surface_write_to_png_stream(canvas.get(), write_piece, &png) != CAIRO_STATUS_SUCCESS)
    return SnapshotNoRasterSource{};
  return SnapshotPng{std::move(png)};
}

}  // namespace zarp::places
