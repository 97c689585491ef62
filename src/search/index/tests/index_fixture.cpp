/*
 * Supplies the registry, the items and the bounded wait that the index tests share. The registry
 * reaches its data folder, environment variables and message output through callbacks into the
 * fixture, so a test steers it through vars and reads its messages back through reported().
 * Waiting works by polling the index's requested and completed counters.
 */
#include "index_fixture.h"

#include <gtest/gtest.h>

#include <thread>

#include "zarp/search_index/keyword_query.h"

namespace zarp::search_index::testing {

// The callbacks capture the fixture itself, so it must outlive the registry; the registry is the
// last member declared, hence built after the members they use and destroyed before them.
std::unique_ptr<SearchIndexRegistry> IndexFixture::make_registry() {
  return std::make_unique<SearchIndexRegistry>(RegistryEnvironment{
      .data_folder = [this]() -> Result<std::filesystem::path> { return data_folder(); },
      .getenv = [this](const char* name) -> const char* {
        auto found = vars.find(name);
        // The pointer refers to the string inside vars and holds only until that entry is changed
        // or erased.
        return found == vars.end() ? nullptr : found->second.c_str();
      },
      .report =
          [this](const std::string& line) {
            std::lock_guard lock(reports_mutex);
            reports.push_back(line);
          },
  });
}

std::shared_ptr<AccountIndex> IndexFixture::open(std::string_view owner) {
  auto index = open_account_index(*registry, owner);
  if (!index.ok()) {
    // Marks the test failed without stopping it, so the caller goes on with a null pointer.
    ADD_FAILURE() << index.error();
    return nullptr;
  }
  return *index;
}

SearchItem task(std::string id, std::string title, std::string body, std::optional<std::string> status,
                std::optional<std::string> project) {
  SearchItem item;
  item.key = "task:" + id;
  item.kind = "task";
  item.id = std::move(id);
  // Built before title and body are moved from below. task("1", "one") gets "fp:one|||"; the id
  // plays no part, and a missing status gives the same text as an empty one.
  item.fingerprint = "fp:" + title + "|" + body + "|" + status.value_or("") + "|" + project.value_or("");
  item.title = std::move(title);
  item.body = std::move(body);
  item.status = std::move(status);
  item.project_id = std::move(project);
  return item;
}

SearchItem note(std::string id, std::string title, std::string body) {
  SearchItem item = task(std::move(id), std::move(title), std::move(body));
  // Reads item.id because id has been moved from; the fingerprint stays the one task() derived.
  item.key = "note:" + item.id;
  item.kind = "note";
  return item;
}

std::vector<std::filesystem::path> IndexFixture::shard_folders(std::string_view owner) const {
  std::vector<std::filesystem::path> folders;
  for (std::size_t shard = 0; shard < kShardCount; ++shard) folders.push_back(shard_folder(owner_folder(owner), shard));
  return folders;
}

std::vector<std::string> IndexFixture::reported() {
  std::lock_guard lock(reports_mutex);
  return reports;
}

bool wait_committed(AccountIndex& index, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The counters are checked before the deadline, so an index with nothing outstanding gives true
  // even with a limit of zero.
  while (index.completed.load() < index.requested.load()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string full_answer(AccountIndex& index, const SearchQuery& query) {
  auto page = run_keyword_query(index, query);
  return page.ok() ? keyword_page_json(*page).dump() : "failed: " + page.error();
}

}  // namespace zarp::search_index::testing
