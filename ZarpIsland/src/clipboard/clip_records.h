// The clipboard history's records and their JSON forms: one entry of
// "history.json", one pinboard of "pinboards.json" and the configuration the
// core sends. The history files are the format of record, read strictly: a
// missing or mistyped required member fails the whole record (and with it the
// whole file); "hash" is an exact unsigned 64-bit integer, never a float.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::clip {

enum class ClipKind { text, link, color, file, image, secret };

const char* kind_name(ClipKind kind);
std::optional<ClipKind> kind_from_name(std::string_view name);

struct ClipEntry {
  std::string id;  // upper-case UUID
  ClipKind kind = ClipKind::text;
  double time = 0;  // seconds since 1970 of the last capture of this content
  std::string app, bundle;
  std::string preview;  // at most 2000 characters, masked for secrets
  bool mono = false;
  std::vector<std::string> types;  // the stored representations' types, by position
  std::vector<std::string> urls;
  std::uint64_t hash = 0;
  std::int64_t bytes = 0;
  std::optional<std::vector<std::string>> pins;
  std::optional<std::string> title;

  bool pinned() const { return pins && !pins->empty(); }
};

// Every field equal; texts compared as canonically equivalent Unicode.
bool operator==(const ClipEntry& a, const ClipEntry& b);

struct ClipPinboard {
  std::string id, name, color;
  bool operator==(const ClipPinboard&) const = default;
};

struct ClipConfig {
  bool active = false;
  std::optional<std::string> dir;
};

// Decoding: the failure names the key and why ("missing field `hash`", …).
Result<ClipEntry> entry_from_json(const Json& value);
Result<ClipPinboard> pinboard_from_json(const Json& value);
Result<ClipConfig> clip_config_from_text(std::string_view text);

Result<std::vector<ClipEntry>> decode_history(std::string_view text);
Result<std::vector<ClipPinboard>> decode_pinboards(std::string_view text);

// One compact array, "/" written as "\/"; secrets are left out of the history.
std::string encode_history(const std::vector<ClipEntry>& entries);
std::string encode_pinboards(const std::vector<ClipPinboard>& pinboards);
std::string encode_entry(const ClipEntry& entry);

}  // namespace zarp::clip
