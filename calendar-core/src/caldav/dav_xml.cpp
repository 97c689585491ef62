/*
 * Namespace-aware lookups on top of pugixml, which treats a prefix as plain part of the name.
 * Elements are matched by local name and resolved namespace, so a server may choose its own
 * prefixes. The status helpers build on those lookups to separate properties that were delivered
 * from those that were refused. Returned nodes point into the XmlDocument from read_xml and must
 * not outlive it.
 */
#include "zarp/calendar/caldav/dav_xml.h"

#include <cstring>

#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {

const std::string_view kCalendarServerNs = ZARP_CALENDAR_SERVER_NS;
const std::string_view kIcalNs = ZARP_ICAL_NS;

std::optional<XmlDocument> read_xml(std::string_view text) {
  // An xml_document cannot be copied; shared ownership lets XmlDocument be copied while nodes stay
  // valid.
  auto doc = std::make_shared<pugi::xml_document>();
  // No DOCTYPE processing beyond skipping it: pugixml never loads entities.
  pugi::xml_parse_result result = doc->load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  // Text that holds no element at all is refused as well, so callers can rely on a root.
  if (!result || !doc->document_element()) return std::nullopt;
  return XmlDocument{std::move(doc)};
}

std::string_view local_name(pugi::xml_node node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The nearest declaration wins: for "D:href" the walk looks for "xmlns:D" on the node and then on
// each ancestor. An undeclared prefix gives an empty string.
std::string element_namespace(pugi::xml_node node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  std::string attribute = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

bool is_element(pugi::xml_node node, std::string_view ns, std::string_view local) {
  return node.type() == pugi::node_element && local_name(node) == local && element_namespace(node) == ns;
}

std::vector<pugi::xml_node> children_named(pugi::xml_node node, std::string_view ns, std::string_view local) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child : node.children())
    if (is_element(child, ns, local)) out.push_back(child);
  return out;
}

pugi::xml_node first_child_named(pugi::xml_node node, std::string_view ns, std::string_view local) {
  for (pugi::xml_node child : node.children())
    if (is_element(child, ns, local)) return child;
  return {};
}

pugi::xml_node first_in(const std::vector<pugi::xml_node>& nodes, std::string_view ns, std::string_view local) {
  for (pugi::xml_node n : nodes)
    if (is_element(n, ns, local)) return n;
  return {};
}

namespace {

// Visits parents before their children, in document order. A false from visit is handed up through
// every level, which ends the whole walk. The starting node itself is not visited.
template <typename Visit>
bool walk_descendants(pugi::xml_node node, Visit& visit) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (!visit(child)) return false;
    if (!walk_descendants(child, visit)) return false;
  }
  return true;
}

}  // namespace

std::vector<pugi::xml_node> descendants_named(pugi::xml_node node, std::string_view ns, std::string_view local) {
  std::vector<pugi::xml_node> out;
  auto visit = [&](pugi::xml_node n) {
    if (is_element(n, ns, local)) out.push_back(n);
    return true;
  };
  walk_descendants(node, visit);
  return out;
}

pugi::xml_node first_descendant_named(pugi::xml_node node, std::string_view ns, std::string_view local) {
  pugi::xml_node found;
  auto visit = [&](pugi::xml_node n) {
    if (!is_element(n, ns, local)) return true;
    found = n;
    return false;
  };
  walk_descendants(node, visit);
  return found;
}

// Joins direct text and CDATA but not the text of child elements. has_text tells an element with
// no text from one whose text is blank. A null node gives an empty string and false, which callers
// rely on.
std::string element_text(pugi::xml_node node, bool* has_text) {
  std::string text;
  bool any = false;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
      any = true;
    }
  }
  if (has_text) *has_text = any;
  return text;
}

// Takes the second word, so "HTTP/1.1 200 OK" gives "200". A status of one word or none gives an
// empty string.
std::string status_code_word(std::string_view status) {
  size_t i = 0;
  auto skip_space = [&] {
    while (i < status.size() && (status[i] == ' ' || status[i] == '\t' || status[i] == '\n' || status[i] == '\r')) ++i;
  };
  skip_space();
  while (i < status.size() && !std::strchr(" \t\n\r", status[i])) ++i;
  skip_space();
  size_t start = i;
  while (i < status.size() && !std::strchr(" \t\n\r", status[i])) ++i;
  return std::string(status.substr(start, i - start));
}

// A propstat without a status is left out, not assumed good. The search covers all depths, so
// passing the root mixes the properties of all responses.
std::vector<pugi::xml_node> successful_properties(pugi::xml_node element) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node prop : descendants_named(element, kDavNs, "prop")) {
    pugi::xml_node propstat = prop.parent();
    if (!is_element(propstat, kDavNs, "propstat")) continue;
    pugi::xml_node status = first_child_named(propstat, kDavNs, "status");
    if (!status || status_code_word(element_text(status)) != "200") continue;
    for (pugi::xml_node child : prop.children())
      if (child.type() == pugi::node_element) out.push_back(child);
  }
  return out;
}

// Checks statuses at every depth. A 404 is accepted because servers use it for a property the
// resource does not have. Statuses without text are ignored, but text without a code fails.
bool collection_response_in_order(pugi::xml_node response) {
  for (pugi::xml_node status : descendants_named(response, kDavNs, "status")) {
    bool has_text = false;
    std::string text = element_text(status, &has_text);
    if (!has_text) continue;
    std::string code = status_code_word(text);
    if (code.empty() || (!code.starts_with('2') && code != "404")) return false;
  }
  return true;
}

}  // namespace zarp::calendar
