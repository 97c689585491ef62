// The Linux place service's map picture, drawn from a local map service: a
// style and plain-colour PNG tiles on a fake HTTP server.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <string>

#include "fake_http_server.h"
#include "zarp/base/encoding.h"
#include "zarp/places/map_snapshot.h"
#include "zarp/task_location/location_commands.h"

namespace zarp::task_location {
namespace {

using namespace std::chrono_literals;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
// Lets a failed pixel comparison print its colours as readable numbers.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// With one colour on every tile, scaling and tile borders cannot change a pixel, so the tests can
// compare colours exactly.
constexpr Rgb kTileColour{40, 120, 200};
constexpr Rgb kPinColour{places::kPinRed, places::kPinGreen, places::kPinBlue};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Cairo takes channels from 0 to 1, hence the division by 255. It hands the encoded PNG over in
// pieces, which the callback appends in order.
std::string solid_png(Rgb colour, int size) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  return png;
}

// The by-value view doubles as the read cursor: each call copies exactly the length asked for and
// moves the view forward, or reports an error when too little is left. Cairo returns an error
// surface and not null on bad data, so callers check the surface's status.
Surface decode_png(std::string_view bytes) {
  return Surface(cairo_image_surface_create_from_png_stream(
                     [](void* closure, unsigned char* data, unsigned int length) {
                       auto* rest = static_cast<std::string_view*>(closure);
                       if (rest->size() < length) return CAIRO_STATUS_READ_ERROR;
                       std::copy_n(rest->data(), length, data);
                       rest->remove_prefix(length);
                       return CAIRO_STATUS_SUCCESS;
                     },
                     &bytes),
                 cairo_surface_destroy);
}

// Pixels are 32-bit words in native byte order, and the stride may be wider than four bytes times
// the width, so rows are reached through it. The word 0xff2878c8 gives red 40, green 120 and blue
// 200. The position must lie inside the image, as nothing checks it.
Rgb pixel(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  uint32_t argb = 0;
  std::memcpy(&argb, row + 4 * x, 4);
  return {static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff), static_cast<int>(argb & 0xff)};
}

// The style also lists a vector source, ahead of the raster one, though its single layer draws
// only from "land". The drawing code therefore meets a source that it has to pass over.
std::string raster_style(const std::string& tiles, int tile_size, int max_zoom = 22) {
  return dump_json(
      Json{{"version", 8},
           {"sources",
            {{"labels", {{"type", "vector"}, {"tiles", {tiles}}}},
             {"land", {{"type", "raster"}, {"tiles", {tiles}}, {"tileSize", tile_size}, {"maxzoom", max_zoom}}}}},
           {"layers", Json::array({{{"id", "land"}, {"type", "raster"}, {"source", "land"}}})}});
}

// A map service: its style text, and tiles of one colour at any address
// under /tiles/ (unless `tile_status` says otherwise).
struct MapService {
  std::mutex mutex;
  std::string style;
  int tile_status = 200;
  int tile_pixels = 256;
  // Declared last, so the mutex and the settings its handler reads are built before the server and
  // outlive it. The handler captures this, so the struct must stay where it was built.
  FakeHttpServer server{[this](const FakeRequest& request) {
    std::lock_guard lock(mutex);
    FakeResponse response;
    if (request.target == "/map/style.json") {
      response.headers = {{"Content-Type", "application/json"}};
      response.body = style;
    } else if (request.target.starts_with("/tiles/") && tile_status == 200) {
      response.headers = {{"Content-Type", "image/png"}};
      response.body = solid_png(kTileColour, tile_pixels);
    } else {
      // Addresses other than the style and the tiles answer 404, which the test of a missing style
      // relies on.
      response.status = request.target.starts_with("/tiles/") ? tile_status : 404;
    }
    return response;
  }};
  void set_style(std::string text) {
    std::lock_guard lock(mutex);
    style = std::move(text);
  }
  std::vector<std::string> tile_targets() const {
    std::vector<std::string> targets;
    for (const FakeRequest& request : server.requests())
      if (request.target.starts_with("/tiles/")) targets.push_back(request.target);
    return targets;
  }
};

// Post runs the closure at once on the calling thread, so no main loop is needed; the drawing
// itself still happens on the service's own thread. With cancel left unset, the request guard
// posts nothing when a request ends.
PlaceDispatch inline_dispatch() {
  PlaceDispatch d;
  d.post = [](std::function<void()> fn) {
    fn();
    return true;
  };
  d.deadline = 20s;
  return d;
}

// The service may be a local because the inline dispatch has finished with its reference before
// the call returns. The geocoding base is empty since a picture does not use it.
Result<Json> snapshot(MapService& map, double latitude, double longitude) {
  const PlaceService service = linux_place_service(
      std::make_shared<places::FakePositionSource>(), "", [](const std::string&) { return true; },
      map.server.url("/map/style.json"));
  return task_location_snapshot(service, inline_dispatch(), {"Place", "", latitude, longitude});
}

TEST(MapSnapshot, DrawsTheTilesAroundTheCoordinateWithAPinOnIt) {
  struct Case {
    double latitude, longitude;
    int tile_size, tile_pixels, max_zoom;
    int zoom;  // the deepest at which 1400 m fit 360 pixels, at most max_zoom
  };
  // At the equator with 256-pixel tiles, zoom 15 shows about 4.78 m per pixel, so 1400 m take 293
  // pixels and fit in 360; zoom 16 would need 586. At latitude 52.52 a pixel covers less ground,
  // and 1400 m already need about 482 pixels at zoom 15, which leaves zoom 14.
  const Case cases[] = {
      {52.52, 13.405, 256, 256, 22, 14}, {0, 0, 256, 256, 22, 15},          {-33.87, 151.21, 512, 512, 22, 14},
      {64.14, -21.94, 256, 512, 22, 14},  // high-resolution tiles drawn at the style's size
      {70, 25, 256, 256, 22, 13},        {52.52, 13.405, 256, 256, 12, 12},  // tiles scaled up beyond the source's
                                                                             // deepest zoom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude << " tileSize " << c.tile_size);
    MapService map;
    map.tile_pixels = c.tile_pixels;
    map.set_style(raster_style(map.server.url("/tiles/{z}/{x}/{y}.png"), c.tile_size, c.max_zoom));
    Result<Json> answer = snapshot(map, c.latitude, c.longitude);
    ASSERT_TRUE(answer.ok()) << answer.error();
    const std::string image = answer->get<std::string>();
    const std::string prefix = "data:image/png;base64,";
    ASSERT_TRUE(image.starts_with(prefix));
    Result<std::string> png = base64_decode(image.substr(prefix.size()));
    ASSERT_TRUE(png.ok());
    Surface picture = decode_png(*png);
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()), 640);
    EXPECT_EQ(cairo_image_surface_get_height(picture.get()), 360);
    // The coordinate falls on the centre of the 640 by 360 picture, so the pin has to cover this
    // pixel.
    EXPECT_EQ(pixel(picture.get(), 320, 180), kPinColour);
    // The corners and two edge points would show another colour if the tiles left a gap there.
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 359}, {639, 359}, {320, 0}, {0, 180}})
      EXPECT_EQ(pixel(picture.get(), x, y), kTileColour) << x << "," << y;

    // Only tiles of that zoom, and the ones covering the picture.
    const std::vector<std::string> targets = map.tile_targets();
    ASSERT_FALSE(targets.empty());
    const std::regex tile_path(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)");
    const double lat = c.latitude * M_PI / 180;
    // The width of the whole Web Mercator map in pixels at this zoom. For 0, 0 at zoom 15 it is
    // 256 * 32768 = 8388608, so the centre is pixel 4194304 and tile 16384 on both axes.
    const double world = c.tile_size * std::ldexp(1.0, c.zoom);
    const long centre_x = static_cast<long>((c.longitude + 180) / 360 * world) / c.tile_size;
    const long centre_y =
        static_cast<long>((1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2 * world) / c.tile_size;
    bool centre_tile = false;
    for (const std::string& target : targets) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(target, m, tile_path)) << target;
      EXPECT_EQ(std::stoi(m[1]), c.zoom) << target;
      // The picture reaches 320 pixels to either side of its centre, which is 1.25 tiles of 256
      // pixels, so a needed tile is at most two columns away.
      EXPECT_LE(std::abs(std::stol(m[2]) - centre_x), 2) << target;
      EXPECT_LE(std::abs(std::stol(m[3]) - centre_y), 2) << target;
      centre_tile = centre_tile || (std::stol(m[2]) == centre_x && std::stol(m[3]) == centre_y);
    }
    EXPECT_TRUE(centre_tile);
    // A width of 640 pixels can touch four columns of 256-pixel tiles and a height of 360 three
    // rows, so 12 in all; with 512-pixel tiles it is three columns by two rows, so 6.
    EXPECT_LE(targets.size(), c.tile_size == 256 ? 12u : 6u);
  }
}

// A style or tile that cannot be read reports its own text, with the HTTP status appended where
// there is one, and not the general message for a missing preview.
TEST(MapSnapshot, FailedReadsAnswerTheirFailure) {
  MapService map;
  map.set_style(raster_style(map.server.url("/tiles/{z}/{x}/{y}.png"), 256));
  map.tile_status = 404;
  EXPECT_EQ(snapshot(map, 48.85, 2.35).error(), std::string(places::errors::kTileStatus) + "404");

  map.tile_status = 200;
  // Served with status 200 but cut off in the middle, so the failure comes from parsing and not
  // from the request.
  map.set_style("{\"version\": 8, \"sources\": ");
  EXPECT_EQ(snapshot(map, 48.85, 2.35).error(), places::errors::kStyleNotJson);

  MapService elsewhere;  // no style at its address
  const PlaceService service = linux_place_service(
      std::make_shared<places::FakePositionSource>(), "", [](const std::string&) { return true; },
      elsewhere.server.url("/missing/style.json"));
  EXPECT_EQ(task_location_snapshot(service, inline_dispatch(), {"Place", "", 1, 2}).error(),
            std::string(places::errors::kStyleStatus) + "404");
}

TEST(MapSnapshot, StylesWithoutADrawableRasterSourceHaveNoPicture) {
  MapService map;
  // A complete map service of its own, so a style that names its tiles can only be turned down for
  // their origin and not because the tiles are missing.
  MapService other_origin;
  other_origin.set_style(raster_style(other_origin.server.url("/tiles/{z}/{x}/{y}.png"), 256));
  const std::string own_tiles = map.server.url("/tiles/{z}/{x}/{y}.png");
  const std::string vector_only =
      dump_json(Json{{"version", 8}, {"sources", {{"streets", {{"type", "vector"}, {"tiles", {own_tiles}}}}}}});
  // This raster source points to a separate description and lists no tile addresses itself.
  const std::string tilejson_only =
      dump_json(Json{{"version", 8}, {"sources", {{"land", {{"type", "raster"}, {"url", map.server.url("/tj")}}}}}});
  // The last style keeps to its own origin but sets a tile size of 1, which would take one tile
  // for each of the 640 by 360 pixels, 230400 in all.
  const std::string styles[] = {
      vector_only,
      tilejson_only,
      raster_style(other_origin.server.url("/tiles/{z}/{x}/{y}.png"), 256),
      // The same host on another port is another origin.
      raster_style("http://127.0.0.1:1/tiles/{z}/{x}/{y}.png", 256),
      raster_style(own_tiles, 1),
  };
  for (const std::string& style : styles) {
    map.set_style(style);
    EXPECT_EQ(snapshot(map, 48.85, 2.35).error(), errors::kNoPreview) << style;
  }
  // Checked once after the loop, as both servers record requests across all the styles. The first
  // server did serve its styles, so only its tile requests are looked at; the other must not have
  // been contacted at all.
  EXPECT_TRUE(map.tile_targets().empty());
  EXPECT_TRUE(other_origin.server.requests().empty());
}

}  // namespace
}  // namespace zarp::task_location
