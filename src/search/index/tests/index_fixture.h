// A registry over a private temporary data folder, items to index, and a
// bounded wait for the commit thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "test_folder.h"
#include "zarp/search_index/account_index.h"
#include "zarp/search_index/registry.h"
#include "zarp/search_index/search_item.h"

namespace zarp::search_index::testing {

struct IndexFixture {
  db::testing::TestFolder folder;
  std::map<std::string, std::string> vars;  // the registry's environment variables
  std::mutex reports_mutex;
  std::vector<std::string> reports;  // the registry's lines on standard error
  std::unique_ptr<SearchIndexRegistry> registry = make_registry();

  std::filesystem::path data_folder() const { return folder.path / "data"; }
  std::filesystem::path root() const { return data_folder() / "search-index"; }
  std::filesystem::path owner_folder(std::string_view owner) const {
    return root() / kLayoutFolder / owner_folder_name(owner);
  }
  // The folders of the owner's shards, each a database of its own.
  std::vector<std::filesystem::path> shard_folders(std::string_view owner) const;
  std::unique_ptr<SearchIndexRegistry> make_registry();
  // Opens the owner's index, failing the test when it cannot.
  std::shared_ptr<AccountIndex> open(std::string_view owner = "owner-1");
  std::vector<std::string> reported();
};

// An item of the given kind with the given texts; the fingerprint defaults to
// one derived from the texts.
SearchItem task(std::string id, std::string title, std::string body = "", std::optional<std::string> status = {},
                std::optional<std::string> project = {});
SearchItem note(std::string id, std::string title, std::string body = "");

// Everything a query answers (every record, total and paging) as JSON text,
// or the failure: what two ways of reading the index must agree on.
std::string full_answer(AccountIndex& index, const SearchQuery& query);

// Polls every 10 ms, for at most 10 s, until nothing applied is waiting for a
// commit; false when the wait ran out.
bool wait_committed(AccountIndex& index, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace zarp::search_index::testing
