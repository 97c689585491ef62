/*
 * Builds the XML bodies of CalDAV REPORT and PROPFIND requests, and checks or forms the addresses
 * they deal with. The body builders paste strings together, so what goes into them must already be
 * in its final form unless the builder escapes it. The address checks parse their input first and
 * then compare URL parts, so an address that does not parse ends in a refusal, never in a match.
 * Nothing here sends a request or keeps state between calls.
 */
#include "zarp/calendar/caldav/icloud_requests.h"

#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/text/url.h"

namespace zarp::calendar {

const std::string_view kIcloudDomain = ZARP_ICLOUD_DOMAIN;
const std::string_view kIcloudChinaDomain = ZARP_ICLOUD_CHINA_DOMAIN;

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// "/cal//" and "/cal" both give "/cal", so a caller can append exactly one "/". Text made of
// slashes alone becomes empty.
std::string without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

// Leaves the element open: the caller adds the d:prop part and the closing tag, and may use the
// prefixes d, cs and i.
std::string propfind_start() {
  return "<d:propfind xmlns:d=\"DAV:\" xmlns:cs=\"" + std::string(kCalendarServerNs) + "\" xmlns:i=\"" +
         std::string(kIcalNs) + "\">";
}

}  // namespace

// The window goes in twice: time-range selects the events, expand has the server return a series
// as single occurrences inside it. Both bounds are inserted unescaped, so they must already be UTC
// stamps such as 20240105T090000Z.
std::string caldav_calendar_query_body(std::string_view start, std::string_view end) {
  std::string s(start), e(end);
  return std::string(kXmlDeclaration) +
         "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n"
         "  <d:prop><d:getetag/><c:calendar-data><c:expand start=\"" +
         s + "\" end=\"" + e +
         "\"/></c:calendar-data></d:prop>\n"
         "  <c:filter>\n"
         "    <c:comp-filter name=\"VCALENDAR\">\n"
         "      <c:comp-filter name=\"VEVENT\">\n"
         "        <c:time-range start=\"" +
         s + "\" end=\"" + e +
         "\"/>\n"
         "      </c:comp-filter>\n"
         "    </c:comp-filter>\n"
         "  </c:filter>\n"
         "</c:calendar-query>";
}

// One address that does not parse fails the whole body, so a caller never gets a request that
// silently lacks an event.
Result<std::string> icloud_multiget_body(const std::vector<std::string>& event_addresses) {
  std::string body = std::string(kXmlDeclaration) +
                     "<c:calendar-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                     "<d:prop><c:calendar-data/></d:prop>";
  for (const auto& address : event_addresses) {
    auto url = parse_url(address);
    if (!url) return fail(std::string(errors::kIcloudBadEventAddress));
    // The ampersand has to go first: done later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    std::string path = replace_all(url->pathname(), "&", "&amp;");
    path = replace_all(path, "<", "&lt;");
    path = replace_all(path, ">", "&gt;");
    path = replace_all(path, "\"", "&quot;");
    path = replace_all(path, "'", "&apos;");
    body += "<d:href>" + path + "</d:href>";
  }
  return body + "</c:calendar-multiget>";
}

std::string icloud_ctag_propfind_body() {
  return std::string(kXmlDeclaration) + propfind_start() +
         "<d:prop><cs:getctag/><i:calendar-color/></d:prop></d:propfind>";
}

std::string icloud_calendars_propfind_body() {
  return std::string(kXmlDeclaration) + propfind_start() +
         "\n  <d:prop><d:displayname/><d:resourcetype/><d:current-user-privilege-set/><cs:getctag/>"
         "<i:calendar-color/></d:prop>\n</d:propfind>";
}

std::string icloud_principal_propfind_body() {
  return std::string(kXmlDeclaration) +
         "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:current-user-principal/></d:prop></d:propfind>";
}

std::string icloud_home_propfind_body() {
  return std::string(kXmlDeclaration) +
         "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><c:calendar-home-set/>"
         "</d:prop></d:propfind>";
}

// Compares the whole id with the dot names, so "a..b" passes while ".." does not. A slash anywhere
// is refused because it would start another path segment.
Status caldav_check_path_segment(std::string_view id) {
  if (id == "." || id == ".." || id.find('/') != std::string_view::npos)
    return fail(std::string(errors::kCaldavUnsafeId));
  return ok();
}

// Encodes byte by byte: "a b" becomes "a%20b.ics". The name must come in unencoded, since "%20"
// would turn into "%2520".
Result<std::string> icloud_event_url(std::string_view collection, std::string_view name) {
  ZARP_TRY_STATUS(caldav_check_path_segment(name));
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = without_trailing_slashes(collection) + "/";
  for (char ch : name) {
    // Plain char may be signed; without the cast a byte above 0x7F could give a negative index
    // into kHex.
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out + ".ics";
}

namespace {

// Tells which of the two domains the URL belongs to. The returned view points at a constant, so it
// outlives the URL.
std::optional<std::string_view> icloud_domain(const Url& url) {
  if (url.scheme != "https" || !url.username.empty() || !url.password.empty() || !url.host) return std::nullopt;
  if (url.effective_port() != std::optional<uint16_t>{443}) return std::nullopt;
  const std::string& host = *url.host;
  for (std::string_view domain : {kIcloudDomain, kIcloudChinaDomain}) {
    if (host == domain) return domain;
    // The dot test keeps look-alike names out: for the domain "example.com", "a.example.com"
    // passes and "badexample.com" fails.
    if (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.')
      return domain;
  }
  return std::nullopt;
}

bool icloud_url(const Url& url) { return icloud_domain(url).has_value(); }

}  // namespace

bool is_icloud_host(std::string_view address) {
  auto url = parse_url(address);
  return url && icloud_url(*url);
}

std::optional<std::string_view> icloud_domain_of(std::string_view address) {
  auto url = parse_url(address);
  return url ? icloud_domain(*url) : std::nullopt;
}

bool icloud_href_in_calendar(std::string_view calendar, std::string_view href) {
  auto cal = parse_url(calendar), item = parse_url(href);
  if (!cal || !item || !icloud_url(*item) || !same_origin(*cal, *item)) return false;
  // The added slash stops "/cal1" from claiming "/cal10/x.ics".
  return item->pathname().starts_with(without_trailing_slashes(cal->pathname()) + "/");
}

// Looks at paths alone, so scheme and host play no part, and "/cal" equals "/cal/".
bool caldav_same_collection(std::string_view a, std::string_view b) {
  auto x = parse_url(a), y = parse_url(b);
  return x && y && without_trailing_slashes(x->pathname()) == without_trailing_slashes(y->pathname());
}

}  // namespace zarp::calendar
