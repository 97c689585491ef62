// The document the core sends the tray panel (zarp_tray_update): the item in
// focus, the day's next items, the running plugin timer and the language of
// the panel's texts. Unknown keys are ignored; an optional key may be
// missing or null; a document without `upcoming` is refused as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::native_island {

struct TrayItem {
  std::string id;
  std::string title;
  std::string date;  // the core's day text; the panel does not draw it
  std::int64_t startMin = 0;
  std::int64_t endMin = 0;
  std::optional<double> startMs;
  std::optional<double> endMs;
  std::optional<std::string> category;
  std::optional<std::string> color;
  bool operator==(const TrayItem&) const = default;
};

struct TrayTimer {
  std::optional<std::string> instanceId;
  std::optional<std::uint64_t> workspaceEpoch;
  std::string title;
  std::string status;
  std::optional<double> deadline;
  double remainingMs = 0;
  bool operator==(const TrayTimer&) const = default;
};

struct TrayData {
  std::optional<std::string> locale;
  std::optional<TrayItem> focus;
  std::vector<TrayItem> upcoming;
  std::optional<TrayTimer> pluginFocus;
  bool operator==(const TrayData&) const = default;
};

Result<TrayData> decode_tray_data(std::string_view text);

}  // namespace zarp::native_island
