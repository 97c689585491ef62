// The web views' data (local storage, IndexedDB, salts, HSTS, the HTTP cache)
// moved from WebKit's default places, folders named after the program
// ($XDG_DATA_HOME/<program>, $XDG_CACHE_HOME/<program>), into the
// application's own private folders, once, kind by kind.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zarp::shell {

namespace errors {
// {} entry, {} target folder, {} os_error_text
inline constexpr std::string_view kWebsiteDataNotMoved = "website data: cannot move {} to {}: {}";
// {} folder, {} the failure
inline constexpr std::string_view kWebsiteDataNotPrivate = "website data: cannot make {} private: {}";
}  // namespace errors

using LineReport = std::function<void(const std::string&)>;

struct WebsiteDataFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};

// Moves every entry of `from` that its new place does not hold yet there (one
// rename each), takes group and other access away from what it moved and
// removes `from` once empty. WebKit lays out its kinds alike below its default
// places and below given folders, but for the HSTS store ("hsts-storage.sqlite"
// and its journal), which it keeps beside the data by default and with the
// cache otherwise: it goes to `to.cache`, everything else to `to.data`. Does
// nothing when `from` is missing or a new place lies inside it. An entry that
// cannot be moved stays where it is, reported as one line.
void move_website_data(const std::filesystem::path& from, const WebsiteDataFolders& to, const LineReport& report);

}  // namespace zarp::shell
