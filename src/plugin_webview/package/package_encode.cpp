// The canonical form of a package: compact, members in the fixed order, the
// files by path. The shared JSON writer already escapes only '"', '\\' and
// control characters (the short escapes where JSON has them), which is the
// string form the digests are defined over.
#include <string>

#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/package.h"

namespace zarp::plugin_webview {
namespace {

using records::put_json_string;

void put_contribution(std::string& out, const Contribution& c) {
  out += "{\"id\":";
  put_json_string(out, c.id);
  out += ",\"surface\":";
  put_json_string(out, c.surface);
  out += ",\"component\":";
  put_json_string(out, c.component);
  out += ",\"permission\":";
  put_json_string(out, c.permission);
  out += ",\"commands\":";
  put_json_texts(out, c.commands);
  out += '}';
}

}  // namespace

void put_json_texts(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    put_json_string(out, texts[i]);
  }
  out += ']';
}

void encode_manifest(std::string& out, const Manifest& m) {
  out += "\"manifest\":{\"id\":";
  put_json_string(out, m.id);
  out += ",\"version\":";
  put_json_string(out, m.version);
  out += ",\"apiVersion\":";
  out += std::to_string(m.api_version);
  out += ",\"runtime\":{\"kind\":";
  put_json_string(out, m.runtime.kind);
  out += ",\"entry\":";
  put_json_string(out, m.runtime.entry);
  out += "},\"permissions\":";
  put_json_texts(out, m.permissions);
  out += ",\"commands\":";
  put_json_texts(out, m.commands);
  if (m.host_api) {
    out += ",\"hostApi\":{\"min\":" + std::to_string(m.host_api->min) + ",\"max\":" + std::to_string(m.host_api->max) +
           "}";
  }
  if (m.contributions) {
    out += ",\"contributions\":[";
    for (std::size_t i = 0; i < m.contributions->size(); ++i) {
      if (i > 0) out += ',';
      put_contribution(out, (*m.contributions)[i]);
    }
    out += ']';
  }
  out += '}';
}

std::string encode_package(const DevPackage& package) {
  std::string out = "{";
  encode_manifest(out, package.manifest);
  out += ",\"files\":{";
  bool first = true;
  for (const auto& [path, text] : package.files) {
    if (!first) out += ',';
    first = false;
    put_json_string(out, path);
    out += ':';
    put_json_string(out, text);
  }
  out += "}}";
  return out;
}

}  // namespace zarp::plugin_webview
