// What answers place requests: the core hands each request to these
// functions on the main thread, and they answer once through the reply
// function with one JSON text, {"error": text} on failure (the forms of the
// native place functions). On Linux: the current position from GeoClue,
// names and search from a geocoding service (a Nominatim-style JSON API at a
// configurable base; none configured: coordinates only, no search results),
// maps opened as a geo: address through xdg-open (the desktop's maps
// application), a place's map picture drawn from the raster
// tiles of the configured map style (none configured: no picture).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zarp/places/position_source.h"
#include "zarp/task_location/task_location.h"

namespace zarp::task_location {

namespace errors {
inline constexpr std::string_view kNoPreview = "Could not render MapKit preview";
inline constexpr std::string_view kInvalidQuery = "Location query must contain 2–256 characters";
}  // namespace errors

struct PlaceService {
  // Whether this program has place services at all (the desktop program does).
  bool available = false;
  // Whether location access is granted; may block briefly (never called on
  // the main thread).
  std::function<bool()> authorized;
  std::function<void(uint64_t id, ReplyFunction reply)> current;
  std::function<void(uint64_t id, double latitude, double longitude, ReplyFunction reply)> snapshot;
  std::function<void(uint64_t id, double latitude, double longitude, ReplyFunction reply)> reverse;
  std::function<void(uint64_t id, std::string query, ReplyFunction reply)> search;
  std::function<bool(double latitude, double longitude, std::string name)> open;
  std::function<void(uint64_t id)> cancel;
};

// `geocoding_base`: e.g. "https://nominatim.example.org" (empty: none).
// `open_url` hands an address to the desktop's opener (false when it cannot).
// `map_style_url`: the map style of the place picker's map (empty: none).
PlaceService linux_place_service(std::shared_ptr<places::PositionSource> position, std::string geocoding_base,
                                 std::function<bool(const std::string& url)> open_url, std::string map_style_url = {});

// "%.5f, %.5f" of the coordinate.
std::string coordinate_text(double latitude, double longitude);
// "geo:LAT,LON?q=LAT,LON(NAME)", the name percent-encoded (left out when
// empty): a maps application shows the coordinate labelled with the name.
std::string geo_uri(double latitude, double longitude, const std::string& name);

}  // namespace zarp::task_location
