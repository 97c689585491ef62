// The application's open full-text indexes, one per workspace owner, each in
// its own folder: <base>/search-index/v1/<24 hex digits of the owner's
// SHA-256>. The base folder is the one ZARP_CALENDAR_TEST_DATA_DIR names when
// that is an existing absolute folder, else the application's data folder.
// An index stays open until the process ends.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/search_index/account_index.h"
#include "zarp/search_index/search_item.h"

namespace zarp::search_index {

inline constexpr std::string_view kIndexRootFolder = "search-index";
// The layout version: other folders beside it are removed at the first open.
inline constexpr std::string_view kLayoutFolder = "v2";
inline constexpr size_t kMaxOwnerBytes = 200;

// What semantic search offers the index once it is set up: the hand-over of
// changed items, the backfill after a reconcile, and the ranked keys for the
// agents' semantic and hybrid searches. Unset until then.
struct SemanticHooks {
  using EnqueueFn = std::function<void(const std::string& owner, const std::vector<SearchItem>& upserts,
                                       const std::vector<std::string>& removals)>;
  using BackfillFn = std::function<void(const std::string& owner)>;
  using QueryFn = std::function<std::optional<std::vector<std::string>>(
      const std::string& owner, const std::string& query, const std::vector<std::string>& prefixes)>;

  // The items of an update (key, kind, title, body) and its removed keys.
  EnqueueFn enqueue;
  // Starts a backfill for the owner when semantic search is switched on.
  BackfillFn backfill;
  // The keys closest to `query` among those with one of the prefixes, best
  // first; nothing when semantic search cannot answer.
  QueryFn query;
};

// What the registry needs of the world; the program passes the real ones.
struct RegistryEnvironment {
  std::function<Result<std::filesystem::path>()> data_folder;
  std::function<const char*(const char*)> getenv;
  // One line on standard error (a damaged index built again); may be empty.
  std::function<void(const std::string&)> report;
};

class SearchIndexRegistry {
 public:
  explicit SearchIndexRegistry(RegistryEnvironment environment) : env_(std::move(environment)) {}
  // Stops the commit threads of the indexes it opened before it lets go of
  // them: an index nobody else holds is closed, its writer locks released,
  // when this returns, never later on its own commit thread (a registry made
  // again at once opens the same folders).
  ~SearchIndexRegistry();
  SearchIndexRegistry(const SearchIndexRegistry&) = delete;
  SearchIndexRegistry& operator=(const SearchIndexRegistry&) = delete;

 private:
  friend Result<std::shared_ptr<AccountIndex>> open_account_index(SearchIndexRegistry&, std::string_view);
  friend Result<std::shared_ptr<AccountIndex>> rebuild_damaged_index(SearchIndexRegistry&, std::string_view,
                                                                     const std::shared_ptr<AccountIndex>&,
                                                                     const Failure&);
  friend Result<std::shared_ptr<AccountIndex>> open_entry(SearchIndexRegistry&, std::string_view,
                                                          const std::filesystem::path&);
  friend std::shared_ptr<AccountIndex> find_open_index(SearchIndexRegistry&, std::string_view);
  friend void set_active_owner(SearchIndexRegistry&, std::string);
  friend std::optional<std::string> active_owner(SearchIndexRegistry&);
  friend Result<std::filesystem::path> index_root(SearchIndexRegistry&);
  friend void set_semantic_hooks(SearchIndexRegistry&, SemanticHooks);
  friend std::optional<SemanticHooks> semantic_hooks(SearchIndexRegistry&);

  const RegistryEnvironment env_;
  // Held for a whole open, so opens of all owners run one at a time; never
  // held together with the other two.
  std::mutex indexes_mutex_;
  std::map<std::string, std::shared_ptr<AccountIndex>, std::less<>> indexes_;
  std::mutex root_mutex_;
  std::optional<std::filesystem::path> root_;
  std::mutex owner_mutex_;
  std::optional<std::string> active_owner_;
  std::mutex hooks_mutex_;
  std::optional<SemanticHooks> hooks_;
};

// The registry of this process, created on first use (the set-up hook creates
// it at start-up) and never destroyed: commit threads may outlive static
// destruction.
SearchIndexRegistry& process_registry();

// The owner's index, opened first when it is not open yet: a damaged or
// foreign index is wiped and rebuilt empty. Fails with "SEARCH_INDEX: …";
// nothing is kept then, so the next call tries the whole open again.
Result<std::shared_ptr<AccountIndex>> open_account_index(SearchIndexRegistry& registry, std::string_view owner);

// After the engine found `damaged`, the owner's open index, damaged: closes
// it, wipes its folder and opens the owner's index again, empty, as an open
// does with an index it cannot read; the rebuild is reported once on standard
// error, and the new index keeps the damage for the next update to answer
// (so that the front end starts over with a reconcile). When another caller
// already rebuilt it, answers the owner's current index.
Result<std::shared_ptr<AccountIndex>> rebuild_damaged_index(SearchIndexRegistry& registry, std::string_view owner,
                                                            const std::shared_ptr<AccountIndex>& damaged,
                                                            const Failure& damage);

// The owner's index when it is open; never opens one.
std::shared_ptr<AccountIndex> find_open_index(SearchIndexRegistry& registry, std::string_view owner);

// The owner of the last successful update or reconcile.
void set_active_owner(SearchIndexRegistry& registry, std::string owner);
std::optional<std::string> active_owner(SearchIndexRegistry& registry);

// Set once semantic search is set up; a copy for each caller.
void set_semantic_hooks(SearchIndexRegistry& registry, SemanticHooks hooks);
std::optional<SemanticHooks> semantic_hooks(SearchIndexRegistry& registry);

// "search-index" in the base folder, computed once. The first call also
// removes every entry of it other than "v1" (folders and links; files stay).
Result<std::filesystem::path> index_root(SearchIndexRegistry& registry);

// 1 to 200 bytes of UTF-8 without control characters (below 32, 127 to 159).
bool is_valid_owner(std::string_view owner);
// The first 12 bytes of the owner's SHA-256 as 24 lower-case hex digits.
std::string owner_folder_name(std::string_view owner);

}  // namespace zarp::search_index
