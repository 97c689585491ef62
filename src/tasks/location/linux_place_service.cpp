#include <cstdio>
#include <thread>

#include "zarp/base/encoding.h"
#include "zarp/net/http.h"
#include "zarp/places/map_snapshot.h"
#include "zarp/task_location/place_service.h"

namespace zarp::task_location {
namespace {

constexpr std::chrono::seconds kFixWait{15};

void answer(uint64_t id, ReplyFunction reply, const Json& value) { reply(id, dump_json(value).c_str()); }

// A Nominatim-style place: "display_name", "name", "lat", "lon", "address".
Json place_json(const Json& place, bool with_locality) {
  const std::string display = place.value("display_name", "");
  std::string name = place.value("name", "");
  if (name.empty()) name = display.substr(0, display.find(','));
  auto number = [&](const char* key) {
    const Json& v = place.contains(key) ? place[key] : Json(nullptr);
    return v.is_string()   ? std::strtod(v.get_ref<const std::string&>().c_str(), nullptr)
           : v.is_number() ? v.get<double>()
                           : 0.0;
  };
  Json location = {{"name", name.empty() ? display : name},
                   {"address", display},
                   {"latitude", number("lat")},
                   {"longitude", number("lon")}};
  if (with_locality) {
    std::string locality;
    if (place.contains("address") && place["address"].is_object())
      for (const char* key : {"city", "town", "village", "municipality"})
        if (place["address"].contains(key) && place["address"][key].is_string()) {
          locality = place["address"][key];
          break;
        }
    location["locality"] = locality;
  }
  return location;
}

std::optional<Json> geocode(const std::string& base, const std::string& path_and_query) {
  if (base.empty()) return std::nullopt;
  net::Request request;
  request.url = base + path_and_query;
  request.headers.push_back({"Accept", "application/json"});
  net::Outcome outcome = net::send(request);
  const auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || reply->status >= 400) return std::nullopt;
  Result<Json> parsed = parse_json(reply->body, DuplicateKeys::keep_last);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

std::string coordinate_query(double latitude, double longitude) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "lat=%.7f&lon=%.7f", latitude, longitude);
  return buffer;
}

// The named place at a coordinate, or the coordinate itself.
std::pair<Json, bool> reverse_place(const std::string& base, double latitude, double longitude, bool with_locality) {
  std::optional<Json> found =
      geocode(base, "/reverse?format=jsonv2&addressdetails=1&" + coordinate_query(latitude, longitude));
  if (found && found->is_object() && found->contains("display_name")) {
    Json place = place_json(*found, with_locality);
    place["latitude"] = latitude;
    place["longitude"] = longitude;
    return {place, true};
  }
  const std::string text = coordinate_text(latitude, longitude);
  Json place = {{"name", text}, {"address", text}, {"latitude", latitude}, {"longitude", longitude}};
  if (with_locality) place["locality"] = "";
  return {place, false};
}

Json snapshot_answer(const places::SnapshotOutcome& outcome) {
  if (const auto* png = std::get_if<places::SnapshotPng>(&outcome))
    return {{"image", "data:image/png;base64," + base64_encode(png->bytes)}};
  if (const auto* failure = std::get_if<places::SnapshotReadFailure>(&outcome)) return {{"error", failure->text}};
  return {{"error", std::string(errors::kNoPreview)}};
}

}  // namespace

std::string coordinate_text(double latitude, double longitude) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.5f, %.5f", latitude, longitude);
  return buffer;
}

PlaceService linux_place_service(std::shared_ptr<places::PositionSource> position, std::string geocoding_base,
                                 std::function<bool(const std::string& url)> open_url, std::string map_style_url) {
  PlaceService service;
  service.available = true;
  service.authorized = [position] { return position->authorized(); };
  // Each request works on its own thread: the main thread only starts it.
  service.current = [position, geocoding_base](uint64_t id, ReplyFunction reply) {
    std::thread([=] {
      Result<places::Position> fix = position->current_position(kFixWait);
      if (!fix) return answer(id, reply, {{"error", fix.error()}});
      answer(id, reply, {{"location", reverse_place(geocoding_base, fix->latitude, fix->longitude, true).first}});
    }).detach();
  };
  service.snapshot = [map_style_url](uint64_t id, double latitude, double longitude, ReplyFunction reply) {
    if (map_style_url.empty()) return answer(id, reply, {{"error", std::string(errors::kNoPreview)}});
    std::thread([=] {
      answer(id, reply, snapshot_answer(places::render_map_snapshot(map_style_url, latitude, longitude)));
    }).detach();
  };
  service.reverse = [geocoding_base](uint64_t id, double latitude, double longitude, ReplyFunction reply) {
    std::thread([=] {
      auto [place, resolved] = reverse_place(geocoding_base, latitude, longitude, false);
      answer(id, reply, {{"location", place}, {"resolved", resolved}});
    }).detach();
  };
  service.search = [geocoding_base](uint64_t id, std::string query, ReplyFunction reply) {
    std::thread([=] {
      Json results = Json::array();
      if (std::optional<Json> found = geocode(
              geocoding_base, "/search?format=jsonv2&addressdetails=1&limit=10&q=" + percent_encode_unreserved(query));
          found && found->is_array())
        for (const Json& place : *found) results.push_back(place_json(place, false));
      answer(id, reply, {{"results", results}});
    }).detach();
  };
  service.open = [open_url](double latitude, double longitude, std::string) {
    char url[160];
    std::snprintf(url, sizeof url, "https://www.openstreetmap.org/?mlat=%.6f&mlon=%.6f#map=16/%.6f/%.6f", latitude,
                  longitude, latitude, longitude);
    return open_url(url);
  };
  // Requests run to their end; a late answer finds no entry and is dropped.
  service.cancel = [](uint64_t) {};
  return service;
}

}  // namespace zarp::task_location
