#include "fake_graph.h"

#include <algorithm>
#include <atomic>

#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/outlook/graph_settings.h"
#include "zarp/net/net_settings.h"
#include "zarp/oauth/query_params.h"

namespace zarp::calendar::outlook::testing {
namespace {

// Compared as a whole with the request header, so it must match the text that
// outlook_graph_request sends, down to the spaces.
constexpr const char* kPrefer = "outlook.timezone=\"UTC\", IdType=\"ImmutableId\"";

std::string login_host() { return host_of(net::build_net_settings().services.microsoft_oauth_token); }

// Without a "?" the search gives npos, and substr then returns the whole target.
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

std::string query_of(const std::string& target) {
  auto q = target.find('?');
  return q == std::string::npos ? "" : target.substr(q + 1);
}

// Starts behind the leading slash: "/v1.0/me/calendars" gives "v1.0", "me" and "calendars".
// Decoding comes after the split, so an encoded slash inside an id does not cut it in two. A
// trailing slash adds an empty last segment.
std::vector<std::string> segments_of(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 1;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    out.push_back(percent_decode(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

// One page of `items` from the "$skip" of the request on, with the link to
// the next page (the request's own address with the next "$skip").
FakeResponse page_of(const std::vector<Json>& items, const FakeRequest& request, std::size_t page_size) {
  const auto pairs = oauth::form_query_pairs(query_of(request.target));
  // With 5 items and a page size of 2, the pages start at 0, 2 and 4. The last has no link because
  // 4 + 2 is not below 5.
  std::size_t skip = std::stoul(oauth::first_query_value(pairs, "$skip").value_or("0"));
  Json body = Json::object();
  body["value"] = Json::array();
  for (std::size_t i = skip; i < items.size() && i < skip + page_size; ++i) body["value"].push_back(items[i]);
  if (skip + page_size < items.size()) {
    // The old "$skip" is cut off so that the link carries just one. Everything behind it goes too,
    // which works for links made here because "$skip" is appended last. After the cut, a target
    // with no other query needs "?" and not "&".
    std::string own = request.target.substr(0, request.target.find("&$skip="));
    own = own.substr(0, own.find("?$skip="));
    body["@odata.nextLink"] = "https://" + std::string(kGraphHost) + own +
                              (own.find('?') == std::string::npos ? "?" : "&") +
                              "$skip=" + std::to_string(skip + page_size);
  }
  return json_reply(200, dump_json(body));
}

// Keeps the 19 characters up to the seconds and drops the fraction. Values of this fixed width
// sort as text in time order, which the window filters rely on.
std::string utc_of(const Json& event, const char* member) {
  return event.at(member).at("dateTime").get<std::string>().substr(0, 19);
}

// The code is put into the JSON without escaping, so it must not contain quotes or backslashes.
FakeResponse graph_error(int status, const char* code) {
  return json_reply(status, std::string(R"({"error":{"code":")") + code + R"(","message":"fake"}})");
}

// The (property id, value) a marker filter asks for:
// "singleValueExtendedProperties/Any(ep: ep/id eq '<id>' and ep/value eq '<value>')".
std::optional<std::pair<std::string, std::string>> marker_filter(const std::string& filter) {
  const std::string id_open = "ep/id eq '", value_open = "' and ep/value eq '";
  const auto id_at = filter.find(id_open);
  const auto value_at = filter.find(value_open);
  if (id_at == std::string::npos || value_at == std::string::npos || !filter.ends_with("')")) return std::nullopt;
  std::string id = filter.substr(id_at + id_open.size(), value_at - id_at - id_open.size());
  std::string quoted = filter.substr(value_at + value_open.size());
  // Removes the closing quote and bracket that ends_with confirmed above.
  quoted.resize(quoted.size() - 2);
  std::string value;
  // A quote inside the value is sent doubled, so the second of a pair is skipped: "it''s" becomes
  // "it's".
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    value += quoted[i];
    if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
  }
  return std::make_pair(id, value);
}

// The id and the value must match in the same entry; a match spread over two entries does not
// count.
bool has_marker(const Json& event, const std::string& id, const std::string& value) {
  const Json* marks = find_member(event, "singleValueExtendedProperties");
  if (!marks || !marks->is_array()) return false;
  for (const Json& m : *marks)
    if (m.value("id", "") == id && m.value("value", "") == value) return true;
  return false;
}

// Graph's PATCH: members replaced, extended properties upserted by id.
void apply_patch(Json& event, const Json& body) {
  for (auto it = body.begin(); it != body.end(); ++it) {
    // Extended properties are merged only when the event already has some and the patch brings an
    // array. Otherwise they are stored whole like other members.
    if (it.key() != "singleValueExtendedProperties" || !event.contains(it.key()) || !it.value().is_array()) {
      event[it.key()] = it.value();
      continue;
    }
    Json& marks = event[it.key()];
    // Entries the patch does not name stay. With a=1 and b=2 stored, a patch of b=3 and c=4 leaves
    // a=1, b=3 and c=4.
    for (const Json& m : it.value()) {
      bool replaced = false;
      for (Json& old : marks)
        if (old.value("id", "") == m.value("id", "")) {
          old = m;
          replaced = true;
        }
      if (!replaced) marks.push_back(m);
    }
  }
}

}  // namespace

FakeResponse json_reply(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

// A non-empty series makes the event an occurrence of that master, otherwise it is a single event.
// Pass start and end without fraction or zone, since both are added here.
Json graph_event(const std::string& id, const std::string& start, const std::string& end, const std::string& series) {
  Json e = Json::object();
  e["id"] = id;
  // For the id "e1" the tag is W/"e1". A patch through the fake replaces it with a numbered one.
  e["@odata.etag"] = "W/\"" + id + "\"";
  e["subject"] = "Event " + id;
  e["isAllDay"] = false;
  e["isCancelled"] = false;
  e["start"] = Json{{"dateTime", start + ".0000000"}, {"timeZone", "UTC"}};
  e["end"] = Json{{"dateTime", end + ".0000000"}, {"timeZone", "UTC"}};
  if (!series.empty()) {
    e["type"] = "occurrence";
    e["seriesMasterId"] = series;
    e["originalStart"] = start + "Z";
  } else {
    e["type"] = "singleInstance";
  }
  return e;
}

Json graph_calendar(const std::string& id, const std::string& name, bool can_edit, bool primary) {
  return Json{
      {"id", id}, {"name", name}, {"hexColor", "#112233"}, {"canEdit", can_edit}, {"isDefaultCalendar", primary}};
}

// The handler keeps a pointer to this object, so the object must stay in place while the server
// runs.
FakeGraph::FakeGraph(const net::testing::TestCertificates& certs) {
  server_ = std::make_unique<net::testing::FakeHttpServer>([this](const FakeRequest& r) { return handle(r); }, &certs);
}

// Both host names lead to the same server; handle tells them apart by the Host header.
std::string FakeGraph::connect_to_graph() const { return server_->connect_to(kGraphHost); }
std::string FakeGraph::connect_to_login() const { return server_->connect_to(login_host()); }
std::vector<FakeRequest> FakeGraph::requests() const { return server_->requests(); }

std::vector<FakeRequest> FakeGraph::token_requests() const {
  std::vector<FakeRequest> out;
  for (auto& r : server_->requests())
    if (r.header("Host").value_or("") == login_host()) out.push_back(r);
  return out;
}

// The prefix is compared with the raw target, so ids in it must be percent-encoded as they were
// sent, and it may reach into the query.
std::vector<FakeRequest> FakeGraph::graph_requests(const std::string& path_prefix) const {
  std::vector<FakeRequest> out;
  for (auto& r : server_->requests())
    if (r.header("Host").value_or("") == kGraphHost && r.target.starts_with(path_prefix)) out.push_back(r);
  return out;
}

FakeResponse FakeGraph::handle(const FakeRequest& request) {
  // The hooks are copied under the lock and called without it, so a hook that takes the lock
  // itself does not block on its own request.
  std::function<std::optional<FakeResponse>(const FakeRequest&)> intercept;
  std::function<FakeResponse(const FakeRequest&)> token_reply;
  {
    auto guard = lock();
    intercept = data_.intercept;
    token_reply = data_.token_reply;
  }
  // Runs before the host and token checks, so a test can replace any answer. An empty result lets
  // the request go on as usual.
  if (intercept)
    if (auto answer = intercept(request)) return *answer;

  if (request.header("Host").value_or("") == login_host()) {
    if (request.method != "POST" || request.target != "/common/oauth2/v2.0/token" ||
        request.header("Content-Type") != "application/x-www-form-urlencoded")
      return json_reply(400, R"({"error":"invalid_request"})");
    // Shared by all instances in the process and raised before use, so the first default reply
    // carries "at-2" and "rt-2". Tests should not count on fixed numbers.
    static std::atomic<int> issued{1};
    FakeResponse reply;
    if (token_reply) {
      reply = token_reply(request);
    } else {
      const int n = ++issued;
      reply = json_reply(200, R"({"token_type":"Bearer","access_token":"at-)" + std::to_string(n) +
                                  R"(","refresh_token":"rt-)" + std::to_string(n) +
                                  R"(","expires_in":3600,"scope":"openid profile offline_access User.Read )"
                                  R"(Calendars.ReadWrite"})");
    }
    // Custom and default replies are treated alike: a 200 with an access token makes that token
    // the accepted one, and an earlier token then gets 401. Other statuses leave the accepted
    // token as it is.
    auto value = parse_json(reply.body);
    if (reply.status == 200 && value.ok() && value->is_object())
      if (const std::string* token = find_text_member(*value, "access_token")) {
        auto guard = lock();
        data_.accepted_token = *token;
      }
    return reply;
  }

  if (request.header("Host").value_or("") != kGraphHost) return json_reply(421, "{}");
  return graph(request);
}

// Holds the lock for the whole request. event_request runs under it, changes the events in place
// and must not take it again.
FakeResponse FakeGraph::graph(const FakeRequest& request) {
  auto guard = lock();
  // A missing header compares unequal too, so it gets the same 401 as a wrong token.
  if (request.header("Authorization") != "Bearer " + data_.accepted_token)
    return graph_error(401, "InvalidAuthenticationToken");
  if (request.header("Prefer") != kPrefer) return graph_error(400, "BadPreferHeader");
  const bool read = request.method == "GET";

  const std::vector<std::string> s = segments_of(path_of(request.target));
  const auto pairs = oauth::form_query_pairs(query_of(request.target));
  if (s.size() < 2 || s[0] != "v1.0" || s[1] != "me") return graph_error(404, "ResourceNotFound");
  if (s.size() == 2 && read) return json_reply(200, dump_json(data_.me));
  if (s.size() < 3 || s[2] != "calendars") return graph_error(404, "ResourceNotFound");
  if (s.size() == 3 && read) return page_of(data_.calendars, request, data_.page_size);

  const std::string& calendar = s[3];
  auto events = data_.events.find(calendar);
  if (events == data_.events.end()) return graph_error(404, "ErrorItemNotFound");
  // Nearly all requests below "events" go to event_request. The exception is a GET for one id with
  // "$select=recurrence", which is answered from the series map further down.
  if (s.size() >= 5 && s[4] == "events" &&
      (!read || s.size() != 6 || oauth::first_query_value(pairs, "$select") != "recurrence"))
    return event_request(request, events->second, s, pairs);
  if (s.size() == 5 && s[4] == "calendarView" && read) {
    auto start = oauth::first_query_value(pairs, "startDateTime");
    auto end = oauth::first_query_value(pairs, "endDateTime");
    if (!start || !end || !oauth::first_query_value(pairs, "$expand")) return graph_error(400, "ErrorInvalidParameter");
    std::vector<Json> inside;
    // Takes events that overlap the window. For 10:00 to 12:00, one from 09:30 to 10:30 is in,
    // while one ending at 10:00 or starting at 12:00 is out.
    for (const Json& e : events->second)
      if (utc_of(e, "start") < end->substr(0, 19) && utc_of(e, "end") > start->substr(0, 19)) inside.push_back(e);
    return page_of(inside, request, data_.page_size);
  }
  if (s.size() == 6 && s[4] == "events" && read) {
    // Rules are kept apart from the events, so a test can offer a series rule without storing its
    // master as an event.
    auto series = data_.series.find(s[5]);
    if (series == data_.series.end()) return graph_error(404, "ErrorItemNotFound");
    if (oauth::first_query_value(pairs, "$select") != "recurrence") return graph_error(400, "ErrorInvalidParameter");
    return json_reply(200, dump_json(Json{{"id", s[5]}, {"recurrence", series->second}}));
  }
  return graph_error(404, "ResourceNotFound");
}

FakeResponse FakeGraph::event_request(const FakeRequest& request, std::vector<Json>& events,
                                      const std::vector<std::string>& s, const oauth::QueryPairs& pairs) {
  auto find = [&](const std::string& id) {
    return std::find_if(events.begin(), events.end(), [&](const Json& e) { return e.value("id", "") == id; });
  };
  // Without an If-Match header nothing counts as stale, and the write goes through
  // unconditionally.
  auto stale = [&](const Json& e) {
    auto tag = request.header("If-Match");
    return tag && *tag != e.value("@odata.etag", "");
  };
  // Listing events works only with a marker filter; a plain listing gets 400.
  if (s.size() == 5 && request.method == "GET") {
    auto filter = marker_filter(oauth::first_query_value(pairs, "$filter").value_or(""));
    if (!filter) return graph_error(400, "ErrorInvalidParameter");
    std::vector<Json> marked;
    for (const Json& e : events)
      if (has_marker(e, filter->first, filter->second)) marked.push_back(e);
    return page_of(marked, request, data_.page_size);
  }
  if (s.size() == 5 && request.method == "POST") {
    auto body = parse_json(request.body);
    if (!body.ok() || !body->is_object()) return graph_error(400, "ErrorInvalidRequest");
    Json event = *body;
    // Replaces an id or etag from the request body, so a created event always has a new identity.
    // The etag ends in "-1".
    event["id"] = "AAMk-" + std::to_string(++data_.created);
    event["@odata.etag"] = "W/\"" + event["id"].get<std::string>() + "-1\"";
    if (!event.contains("type")) event["type"] = "singleInstance";
    event["isCancelled"] = false;
    events.push_back(event);
    return json_reply(201, dump_json(event));
  }
  if (s.size() == 6) {
    auto it = find(s[5]);
    // The order decides the answer: an unknown id gives 404 even with an old etag, and a GET is
    // answered before the etag is looked at.
    if (it == events.end()) return graph_error(404, "ErrorItemNotFound");
    if (request.method == "GET") return json_reply(200, dump_json(*it));
    if (stale(*it)) return graph_error(412, "ErrorIrresolvableConflict");
    if (request.method == "DELETE") {
      // A series master takes its occurrences with it, as Graph does.
      const std::string id = s[5];
      // Read before the erase, which makes the iterator invalid. The id was copied for the same
      // reason, as the later sweep still needs it.
      const bool master = it->value("type", "") == "seriesMaster";
      events.erase(it);
      if (master) std::erase_if(events, [&](const Json& e) { return e.value("seriesMasterId", "") == id; });
      FakeResponse none;
      none.status = 204;
      return none;
    }
    if (request.method == "PATCH") {
      auto body = parse_json(request.body);
      if (!body.ok() || !body->is_object()) return graph_error(400, "ErrorInvalidRequest");
      // The etag is set after the patch, so one in the body does not last. The new number makes
      // tags read earlier stale, and a second write with the old tag gets 412.
      apply_patch(*it, *body);
      (*it)["@odata.etag"] = "W/\"" + (*it)["id"].get<std::string>() + "-" + std::to_string(++data_.versions) + "\"";
      return json_reply(200, dump_json(*it));
    }
  }
  if (s.size() == 7 && s[6] == "instances" && request.method == "GET") {
    auto start = oauth::first_query_value(pairs, "startDateTime");
    auto end = oauth::first_query_value(pairs, "endDateTime");
    if (!start || !end) return graph_error(400, "ErrorInvalidParameter");
    std::vector<Json> inside;
    // Goes by the start time alone, unlike the calendar view: for 10:00 to 12:00, an occurrence
    // from 09:30 to 10:30 is left out, while one starting at 10:00 is in.
    for (const Json& e : events)
      if (e.value("seriesMasterId", "") == s[5] && utc_of(e, "start") >= start->substr(0, 19) &&
          utc_of(e, "start") < end->substr(0, 19))
        inside.push_back(e);
    return page_of(inside, request, data_.page_size);
  }
  // Reached by combinations of path length and method that no branch above handles, such as a POST
  // to a single existing event.
  return graph_error(405, "MethodNotAllowed");
}

}  // namespace zarp::calendar::outlook::testing
