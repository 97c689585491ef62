#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/net/http.h"
#include "zarp/places/map_snapshot.h"
#include "zarp/runtime/contained.h"
#include "zarp/task_location/place_service.h"

namespace zarp::task_location {
namespace {

constexpr std::chrono::seconds kFixWait{15};
constexpr std::size_t kMaxSearchResults = 10;

// Answered when building a reply failed unexpectedly, one per request kind.
constexpr std::string_view kCurrentUnanswerable = "Invalid current location response";
constexpr std::string_view kSearchUnanswerable = "Invalid MapKit response";
constexpr std::string_view kReverseUnanswerable = "Invalid reverse geocoding response";
constexpr std::string_view kSnapshotUnanswerable = "Invalid MapKit snapshot";

void answer(uint64_t id, ReplyFunction reply, const Json& value) { reply(id, dump_json(value).c_str()); }

// The requests still waiting for their answer. A cancelled request leaves at
// once, so its answer, when the work ends, finds it gone and is not sent.
class PendingRequests {
 public:
  void add(uint64_t id) {
    std::lock_guard lock(mutex_);
    ids_.insert(id);
  }
  // True once: for the one answer of a request still pending.
  bool take(uint64_t id) {
    std::lock_guard lock(mutex_);
    return ids_.erase(id) == 1;
  }

 private:
  std::mutex mutex_;
  std::set<uint64_t> ids_;
};

// Runs one request on a thread of its own: the main thread only starts it.
// Whatever building the reply throws, the request is answered with `failure`,
// unless it was cancelled meanwhile.
void run_request(const std::shared_ptr<PendingRequests>& pending, uint64_t id, ReplyFunction reply,
                 std::string_view failure, std::function<Json()> build) {
  const auto failed = [failure] { return Json{{"error", std::string(failure)}}; };
  pending->add(id);
  try {
    runtime::start_thread("place-request", [=] {
      Json value = runtime::catch_everything(build, failed);
      if (pending->take(id)) answer(id, reply, value);
    }).detach();
  } catch (const std::system_error&) {
    if (pending->take(id)) answer(id, reply, failed());  // no thread to be had
  }
}

// One place of a Nominatim-style answer: "display_name", "name", "lat" and
// "lon" (numbers written as texts, or numbers), "address" with the town, the
// region and the country.
struct GeocodedPlace {
  std::optional<std::string> display_name;
  std::optional<std::string> name;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::string locality;
  std::string region;
  std::string country;
};

Result<double> read_degrees(const Json& value) {
  if (value.is_number()) return to_f64(value);
  const std::string* text = value.is_string() ? value.get_ptr<const std::string*>() : nullptr;
  double degrees = 0;
  if (text != nullptr && !text->empty()) {
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, degrees);
    if (error == std::errc() && stop == end) return degrees;
  }
  return fail(invalid_value_text(value, "a coordinate"));
}

// The first of the town's names the address gives as a text, its region and
// country; an address of another shape gives none of them.
Status read_address(const Json& value, GeocodedPlace& place) {
  for (const char* key : {"city", "town", "village", "municipality"})
    if (const std::string* town = find_text_member(value, key)) {
      place.locality = *town;
      break;
    }
  if (const std::string* state = find_text_member(value, "state")) place.region = *state;
  if (const std::string* country = find_text_member(value, "country")) place.country = *country;
  return ok();
}

constexpr std::array<records::Member<GeocodedPlace>, 5> kPlaceMembers{{
    {"display_name", records::Presence::optional, records::read_field<&GeocodedPlace::display_name>},
    {"name", records::Presence::optional, records::read_field<&GeocodedPlace::name>},
    {"lat", records::Presence::optional, records::read_nullable_with<&GeocodedPlace::latitude, &read_degrees>},
    {"lon", records::Presence::optional, records::read_nullable_with<&GeocodedPlace::longitude, &read_degrees>},
    {"address", records::Presence::optional, read_address},
}};

// A place the service named: a text display name is what makes it one.
// Anything else (not an object, members of other types, no name) is none.
std::optional<GeocodedPlace> named_place(const Json& value) {
  if (!value.is_object()) return std::nullopt;  // not even a list of its members
  Result<GeocodedPlace> place = records::read_record(value, "GeocodedPlace", kPlaceMembers);
  if (!place.ok() || !place->display_name || place->display_name->empty()) return std::nullopt;
  return std::move(place).value();
}

// The place's own name: the service's name, else the first part of its
// display name.
std::string name_of(const GeocodedPlace& place) {
  const std::string& display = *place.display_name;
  std::string name = place.name.value_or("");
  if (name.empty()) name = display.substr(0, display.find(','));
  return name.empty() ? display : name;
}

// A search result: its name, and the service's display name as its address.
TaskLocation location_of(const GeocodedPlace& place) {
  return {name_of(place), *place.display_name, place.latitude.value_or(0), place.longitude.value_or(0)};
}

// The address line of a place found at a coordinate: its name, town, region
// and country, each once, joined with ", "; empty when it has none of them.
std::string address_line(const GeocodedPlace& place) {
  std::vector<std::string> parts;
  for (const std::string& part : {name_of(place), place.locality, place.region, place.country})
    if (!part.empty() && std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : ", ") + part;
  return line;
}

Json place_json(const TaskLocation& location, const std::string* locality) {
  Json place = write_task_location(location);
  if (locality != nullptr) place["locality"] = *locality;
  return place;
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
  if (std::optional<GeocodedPlace> named = found ? named_place(*found) : std::nullopt) {
    std::string address = address_line(*named);
    if (address.empty()) address = coordinate_text(latitude, longitude);
    const TaskLocation location{name_of(*named), address, latitude, longitude};
    return {place_json(location, with_locality ? &named->locality : nullptr), true};
  }
  const std::string text = coordinate_text(latitude, longitude);
  const std::string no_locality;
  return {place_json({text, text, latitude, longitude}, with_locality ? &no_locality : nullptr), false};
}

// At most ten places, in the service's order; elements that are not places,
// or whose coordinate is not one, are passed over.
Json search_results(const std::string& base, const std::string& query) {
  Json results = Json::array();
  std::optional<Json> found =
      geocode(base, "/search?format=jsonv2&addressdetails=1&limit=10&q=" + percent_encode_unreserved(query));
  if (!found || !found->is_array()) return results;
  for (const Json& element : *found) {
    std::optional<GeocodedPlace> named = named_place(element);
    if (!named || !named->latitude || !named->longitude) continue;
    const TaskLocation location = location_of(*named);
    if (!validate_task_location(location).ok()) continue;
    results.push_back(place_json(location, nullptr));
    if (results.size() == kMaxSearchResults) break;
  }
  return results;
}

Json snapshot_answer(const places::SnapshotOutcome& outcome) {
  if (const auto* png = std::get_if<places::SnapshotPng>(&outcome))
    return {{"image", "data:image/png;base64," + base64_encode(png->bytes)}};
  if (const auto* failure = std::get_if<places::SnapshotReadFailure>(&outcome)) return {{"error", failure->text}};
  return {{"error", std::string(errors::kNoPreview)}};
}

}  // namespace

std::string geo_uri(double latitude, double longitude, const std::string& name) {
  char coordinate[96];
  std::snprintf(coordinate, sizeof coordinate, "%.6f,%.6f", latitude, longitude);
  std::string uri = std::string("geo:") + coordinate + "?q=" + coordinate;
  if (!name.empty()) uri += "(" + percent_encode_unreserved(name) + ")";
  return uri;
}

std::string coordinate_text(double latitude, double longitude) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.5f, %.5f", latitude, longitude);
  return buffer;
}

PlaceService linux_place_service(std::shared_ptr<places::PositionSource> position, std::string geocoding_base,
                                 std::function<bool(const std::string& url)> open_url, std::string map_style_url) {
  auto pending = std::make_shared<PendingRequests>();
  PlaceService service;
  service.available = true;
  service.authorized = [position] { return position->authorized(); };
  service.current = [pending, position, geocoding_base](uint64_t id, ReplyFunction reply) {
    run_request(pending, id, reply, kCurrentUnanswerable, [=]() -> Json {
      Result<places::Position> fix = position->current_position(kFixWait);
      if (!fix) return {{"error", fix.error()}};
      return {{"location", reverse_place(geocoding_base, fix->latitude, fix->longitude, true).first}};
    });
  };
  service.snapshot = [pending, map_style_url](uint64_t id, double latitude, double longitude, ReplyFunction reply) {
    if (map_style_url.empty()) return answer(id, reply, {{"error", std::string(errors::kNoPreview)}});
    run_request(pending, id, reply, kSnapshotUnanswerable,
                [=] { return snapshot_answer(places::render_map_snapshot(map_style_url, latitude, longitude)); });
  };
  service.reverse = [pending, geocoding_base](uint64_t id, double latitude, double longitude, ReplyFunction reply) {
    run_request(pending, id, reply, kReverseUnanswerable, [=]() -> Json {
      auto [place, resolved] = reverse_place(geocoding_base, latitude, longitude, false);
      return {{"location", place}, {"resolved", resolved}};
    });
  };
  service.search = [pending, geocoding_base](uint64_t id, std::string query, ReplyFunction reply) {
    run_request(pending, id, reply, kSearchUnanswerable, [=]() -> Json {
      return {{"results", search_results(geocoding_base, query)}};
    });
  };
  service.open = [open_url](double latitude, double longitude, std::string name) {
    return open_url(geo_uri(latitude, longitude, name));
  };
  // The work runs to its end; its answer is dropped.
  service.cancel = [pending](uint64_t id) { (void)pending->take(id); };
  return service;
}

}  // namespace zarp::task_location
