// WebDAV multistatus documents read with namespaces resolved: elements are
// matched by namespace URI and local name, never by prefix.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace zarp::calendar {

inline constexpr std::string_view kDavNs = "DAV:";
inline constexpr std::string_view kCaldavNs = "urn:ietf:params:xml:ns:caldav";
// Build settings (calendar-core/src/caldav/CMakeLists.txt).
extern const std::string_view kCalendarServerNs;  // namespace of getctag
extern const std::string_view kIcalNs;            // namespace of calendar-color

// A parsed document; nodes stay valid while it lives.
struct XmlDocument {
  std::shared_ptr<pugi::xml_document> doc;
  pugi::xml_node root() const { return doc ? doc->document_element() : pugi::xml_node(); }
};

// Nothing when the text is not well-formed XML.
std::optional<XmlDocument> read_xml(std::string_view text);

// The namespace URI of an element (from the xmlns declarations in scope).
std::string element_namespace(pugi::xml_node node);
std::string_view local_name(pugi::xml_node node);
bool is_element(pugi::xml_node node, std::string_view ns, std::string_view local);
// The first of `nodes` that is the element {ns}local, or an empty node.
pugi::xml_node first_in(const std::vector<pugi::xml_node>& nodes, std::string_view ns, std::string_view local);

// Direct element children with that name, in order.
std::vector<pugi::xml_node> children_named(pugi::xml_node node, std::string_view ns, std::string_view local);
pugi::xml_node first_child_named(pugi::xml_node node, std::string_view ns, std::string_view local);
// Descendants with that name, in document order.
std::vector<pugi::xml_node> descendants_named(pugi::xml_node node, std::string_view ns, std::string_view local);
pugi::xml_node first_descendant_named(pugi::xml_node node, std::string_view ns, std::string_view local);

// The character data of an element (its direct text and CDATA children).
// `has_text` tells an element without any text child from one with "".
std::string element_text(pugi::xml_node node, bool* has_text = nullptr);

// The second white-space-separated word of a status text ("HTTP/1.1 200 OK"
// gives "200"); empty when there are fewer than two words.
std::string status_code_word(std::string_view status);

// The children of the element's DAV prop elements whose propstat's first
// status reads 200, in document order.
std::vector<pugi::xml_node> successful_properties(pugi::xml_node element);

// A collection's own response in a multistatus reply is in order unless
// some status inside it reports something other than 2xx or 404.
bool collection_response_in_order(pugi::xml_node response);

}  // namespace zarp::calendar
