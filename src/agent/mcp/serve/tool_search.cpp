/*
 * Answers semantic and hybrid searches of the snapshot's notes or tasks through a search service,
 * reached over a Unix socket or an in-process registry. A new search fetches the complete hit list
 * page by page, maps the service's keys to positions in the library and caches the list in the
 * SnapshotIndex. Later pages of the same search are cut from that list without another call. A
 * failure yields nothing and is not cached. The transport must be chosen before the first search,
 * as ask_service reads it without locking.
 */
#include "zarp/agent/mcp/tool_search.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "zarp/db/row_fields.h"
#include "zarp/search_index/agent_search.h"

namespace zarp::agent::mcp {

namespace {

namespace fs = std::filesystem;

// An answer line longer than this is no answer of the search socket (a page
// of 50 keys is a few KiB).
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;
constexpr std::size_t kReadBufferBytes = 8192;
// Applies to each recv() on its own, so an answer that keeps arriving in pieces may take longer
// than three seconds in all.
constexpr timeval kReceiveTimeout{3, 0};
constexpr timeval kSendTimeout{1, 0};

// The first use_search_socket or use_search_registry call sets its field and uses up the flag;
// later calls to either change nothing. At most one of the two fields is therefore set.
struct Transport {
  std::once_flag chosen;
  std::optional<fs::path> socket;
  search_index::SearchIndexRegistry* registry = nullptr;
};

Transport& transport() {
  static Transport t;
  return t;
}

std::optional<Json> ask_service(const Json& request) {
  Transport& t = transport();
  if (t.socket) return search_socket_call(*t.socket, request);
  if (t.registry != nullptr) return search_index::search_index_tool_search(*t.registry, std::nullopt, request);
  return std::nullopt;
}

// A missing, negative, fractional or textual value gives the fallback rather than an error.
std::uint64_t integer_or(const Json& request, std::string_view key, std::uint64_t fallback) {
  auto it = request.find(key);
  return it != request.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : fallback;
}

// Offset and limit are left out so that all pages of one search share an entry; query, mode and
// filters remain in the key.
std::string request_key(const Json& request) {
  Json key = request;
  key.erase("offset");
  key.erase("limit");
  return dump_json(db::sorted(std::move(key)));
}

// With 250 hits, offset 240 and limit 20 give the last ten positions and a total of 250. An offset
// at or past the end gives no positions but the same total.
SearchPage page_of(const std::vector<std::size_t>& hits, std::uint64_t offset, std::uint64_t limit) {
  SearchPage page;
  page.total = hits.size();
  for (std::uint64_t i = offset; i < hits.size() && page.positions.size() < limit; ++i)
    page.positions.push_back(hits[i]);
  return page;
}

std::string text_member(const Json& item, const char* key) {
  auto it = item.is_object() ? item.find(key) : item.end();
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The library identifier a key names, or nothing when the key is for the
// other library or of no known form.
std::optional<std::string> identifier_of(const std::string& key, bool tasks) {
  if (tasks) {
    if (key.starts_with("task:")) return key.substr(5);
    return std::nullopt;
  }
  // The whole key is the identifier here, because daily notes carry the prefix in their library
  // id, such as "daily:2026-03-01"; "note:n1" becomes "n1".
  if (key.starts_with("daily:")) return key;
  if (key.starts_with("note:")) return key.substr(5);
  return std::nullopt;
}

// Collects the whole hit list page by page; nothing when the service fails.
std::optional<std::vector<std::size_t>> collect_hits(SnapshotIndex& index, const Json& library, bool tasks,
                                                     const Json& request) {
  const auto& ids = index.identifiers(tasks);
  const Json* project_id =
      request.contains("projectId") && request["projectId"].is_string() ? &request["projectId"] : nullptr;
  // Only an explicit false hides finished tasks; a missing member or another value keeps them.
  const bool include_completed = !(request.contains("includeCompleted") && request["includeCompleted"] == false);
  std::vector<std::size_t> hits;
  std::uint64_t page_offset = 0;
  while (true) {
    // Replaces the caller's window with its own, so the cached list is complete whichever page was
    // asked for first.
    Json call = request;
    call["offset"] = page_offset;
    call["limit"] = kSearchPageSize;
    auto reply = ask_service(call);
    if (!reply || !reply->is_object() || reply->contains("unavailableMode")) return std::nullopt;
    const auto total_it = reply->find("total");
    if (total_it == reply->end() || !total_it->is_number_integer() || total_it->get<std::int64_t>() < 0 ||
        total_it->get<std::uint64_t>() > kMaxSearchHits)
      return std::nullopt;
    const std::uint64_t total = total_it->get<std::uint64_t>();
    const auto keys_it = reply->find("keys");
    if (keys_it == reply->end() || !keys_it->is_array()) return std::nullopt;
    for (const Json& key : *keys_it) {
      if (!key.is_string()) return std::nullopt;
      const auto id = identifier_of(key.get<std::string>(), tasks);
      // Keys of the other library, and below those the snapshot does not hold, are skipped without
      // failing the search.
      if (!id) continue;
      const auto found = ids.find(*id);
      if (found == ids.end()) continue;
      const std::size_t position = found->second;
      if (tasks) {
        const Json& item = library[position];
        if (project_id != nullptr && text_member(item, "projectId") != project_id->get_ref<const std::string&>())
          continue;
        if (!include_completed && text_member(item, "status") == "done") continue;
      }
      // Keeps the first occurrence, so hits stay in the service's order and each position appears
      // once.
      if (std::find(hits.begin(), hits.end(), position) == hits.end()) hits.push_back(position);
    }
    // Counts all keys of the page, even skipped ones, because the offset runs over the service's
    // list: a page of 50 keys with 10 filtered out still advances by 50.
    const std::size_t count = keys_it->size();
    if (page_offset + count >= total) return hits;
    // An empty page before the total would repeat the same call forever.
    if (count == 0) return std::nullopt;
    page_offset += count;
  }
}

}  // namespace

void use_search_socket(const fs::path& socket) {
  Transport& t = transport();
  std::call_once(t.chosen, [&] { t.socket = socket; });
}

// Keeps a pointer, so the registry must outlive all searches.
void use_search_registry(search_index::SearchIndexRegistry& registry) {
  Transport& t = transport();
  std::call_once(t.chosen, [&] { t.registry = &registry; });
}

std::optional<SearchPage> semantic_tool_search(SnapshotIndex& index, const Json& library, bool tasks,
                                               const Json& request) {
  const auto mode_it = request.find("mode");
  if (mode_it == request.end() || (*mode_it != "semantic" && *mode_it != "hybrid")) return std::nullopt;
  const std::uint64_t offset = integer_or(request, "offset", 0);
  // A limit of 0 becomes 1, and one above the page size is cut down to it.
  const std::uint64_t limit = std::clamp<std::uint64_t>(integer_or(request, "limit", 20), 1, kSearchPageSize);
  const std::string key = request_key(request);
  {
    std::lock_guard lock(index.cache_mutex);
    if (auto hit = index.search_cache.find(key); hit != index.search_cache.end()) {
      return page_of(hit->second, offset, limit);
    }
    // Nothing is evicted: once full, the cache still serves its stored searches, but a new one is
    // declined before the service is asked.
    if (index.search_cache.size() >= kMaxCachedSearches) return std::nullopt;
  }
  // Runs without the lock, so a slow service does not block cached searches on other threads. Two
  // threads may collect the same search at once; the later one then replaces the stored list.
  auto hits = collect_hits(index, library, tasks, request);
  if (!hits) return std::nullopt;
  std::lock_guard lock(index.cache_mutex);
  auto& stored = index.search_cache[key];
  stored = std::move(*hits);
  return page_of(stored, offset, limit);
}

std::optional<Json> search_socket_call(const fs::path& path, const Json& request) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // Equal length is refused too, as one byte must remain for the terminator, which the zeroed
  // address supplies.
  if (text.empty() || text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.data(), text.size());

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kReceiveTimeout, sizeof kReceiveTimeout) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout) != 0)
    return std::nullopt;

  const std::string line = dump_json(request) + "\n";
  for (std::size_t sent = 0; sent < line.size();) {
    // MSG_NOSIGNAL turns a peer that has hung up into an error return instead of a SIGPIPE, which
    // would by default end the process. send() may take only part of the line, hence the loop.
    const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    sent += static_cast<std::size_t>(n);
  }

  std::string answer;
  char buffer[kReadBufferBytes];
  while (answer.find('\n') == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // A timeout also ends here, since recv() then returns -1 with EAGAIN.
    if (n < 0) return std::nullopt;
    // The peer closing ends the answer as well, so a last line without a newline is still parsed.
    if (n == 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    if (answer.size() > kMaxAnswerBytes) return std::nullopt;
  }
  answer = answer.substr(0, answer.find('\n'));
  auto parsed = parse_json(answer, DuplicateKeys::keep_last);
  if (!parsed || (parsed->is_object() && parsed->contains("unavailable"))) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace zarp::agent::mcp
