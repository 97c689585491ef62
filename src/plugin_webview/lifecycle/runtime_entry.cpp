/*
 * Makes runtime labels and page addresses, and writes a runtime's status as JSON text. The writers
 * append to the caller's string, and write_session_view nests the result of write_session_info
 * under "info". Strings go through the JSON helpers so that they are quoted, while numbers and
 * booleans are appended directly. No lock is taken here, so a caller that passes an entry from the
 * host's map must hold runtimes_mutex, as write_session_views does.
 */
#include "zarp/plugin_webview/runtime_entry.h"

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/record_members.h"

namespace zarp::plugin_webview {
namespace {

using records::put_json_string;

}  // namespace

std::string page_address(std::string_view label) {
  return std::string(kPluginScheme) + "://" + std::string(label) + "/index.html";
}

Result<std::string> new_runtime_label() {
  const std::string bytes = ZARP_TRY(random_bytes(16));
  return "plugin-dev-" + to_hex(bytes);
}

void write_session_info(std::string& out, const SessionInfo& info) {
  out += "{\"id\":";
  put_json_string(out, info.id);
  out += ",\"pluginId\":";
  put_json_string(out, info.plugin_id);
  out += ",\"version\":";
  put_json_string(out, info.version);
  out += ",\"digest\":";
  put_json_string(out, info.digest);
  out += ",\"workspaceEpoch\":" + std::to_string(info.workspace_epoch);
  out += ",\"commands\":";
  put_json_texts(out, info.commands);
  out += ",\"source\":";
  put_json_string(out, info.source);
  out += '}';
}

void write_session_view(std::string& out, const RuntimeEntry& e, MonoTime now) {
  out += "{\"info\":";
  write_session_info(out, e.info);
  out += ",\"revision\":" + std::to_string(e.storage_revision);
  // An entry created after `now` was read gives 0 rather than a negative time; otherwise part
  // milliseconds are cut off, so 1500.9 ms is written as 1500.
  const auto elapsed =
      now > e.created ? std::chrono::duration_cast<std::chrono::milliseconds>(now - e.created).count() : 0;
  out += ",\"elapsedMs\":" + std::to_string(elapsed);
  out += ",\"projections\":{";
  bool first = true;
  for (const auto& [surface, projection] : e.projections) {
    if (!first) out += ',';
    first = false;
    put_json_string(out, surface);
    out += ':';
    write_projection(out, projection);
  }
  out += "},\"logs\":";
  put_json_texts(out, e.log);
  // The last sequence number, which restart_runtime sets back to 0, whereas the storage revision
  // and the creation time above carry over a restart.
  out += ",\"requests\":" + std::to_string(e.last_sequence);
  out += ",\"lifecycle\":";
  put_json_string(out, e.state);
  out += ",\"failure\":";
  if (e.block_reason) put_json_string(out, *e.block_reason);
  else out += "null";
  out += ",\"generation\":" + std::to_string(e.generation);
  out += ",\"usage\":{\"pid\":" + std::to_string(e.sample.pid) + ",\"started\":" + std::to_string(e.sample.started) +
         ",\"memoryBytes\":" + std::to_string(e.sample.memory_bytes) + ",\"cpuNs\":" + std::to_string(e.sample.cpu_ns) +
         "}";
  out += ",\"watching\":";
  out += e.watched_file ? "true" : "false";
  out += ",\"ready\":";
  out += e.ready ? "true" : "false";
  out += '}';
}

}  // namespace zarp::plugin_webview
