#include "zarp/search_index/registry.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "document_form.h"
#include "zarp/base/crypto.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/db/main_database.h"
#include "zarp/search_index/compaction.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/text_stores.h"

namespace zarp::search_index {

namespace fs = std::filesystem;

namespace {

// Removes every entry of the root but the current layout: folders with their
// contents, links themselves (never what they point to); plain files stay.
// Failures are ignored: a left-over folder harms nothing.
void remove_other_layouts(const fs::path& root) {
  std::error_code ec;
  fs::directory_iterator entries(root, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : entries) {
    if (utf8_lossy(entry.path().filename().native()) == kLayoutFolder) continue;
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) continue;
    if (fs::is_symlink(status)) fs::remove(entry.path(), ec);
    else if (fs::is_directory(status)) fs::remove_all(entry.path(), ec);
  }
}

bool has_our_schema(Xapian::WritableDatabase& writer) {
  const std::string mark = writer.get_metadata(std::string(detail::kSchemaKey));
  if (mark.empty() && writer.get_doccount() == 0) {
    // A new index: mark it as ours.
    writer.set_metadata(std::string(detail::kSchemaKey), std::string(detail::kSchemaMark));
    writer.commit();
    return true;
  }
  return mark == detail::kSchemaMark;
}

// key → fingerprint from the two value columns, without loading documents.
std::map<std::string, std::string> read_known(Xapian::Database& db) {
  std::map<std::string, std::string> known;
  Xapian::ValueIterator fingerprint = db.valuestream_begin(detail::kFingerprintSlot);
  const Xapian::ValueIterator fingerprints_end = db.valuestream_end(detail::kFingerprintSlot);
  for (auto key = db.valuestream_begin(detail::kKeySlot); key != db.valuestream_end(detail::kKeySlot); ++key) {
    if (fingerprint == fingerprints_end) break;
    fingerprint.skip_to(key.get_docid());
    if (fingerprint == fingerprints_end) break;
    if (fingerprint.get_docid() == key.get_docid()) known[*key] = *fingerprint;
  }
  return known;
}

struct OpenedEngine {
  std::vector<Xapian::WritableDatabase> writers;
  std::map<std::string, std::string> known;
  Xapian::docid last_docid = 0;
};

// Whether `folder` is empty or holds this layout: the shard stub and nothing
// but the shards' folders beside it. Anything else (an index of the layout
// before shards, files of another program) is wiped.
bool is_our_layout(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_empty(folder, ec)) return true;
  if (!has_shard_stub(folder)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = utf8_lossy(entry.path().filename().native());
    if (name == kShardStubFile) continue;
    bool shard = false;
    for (std::size_t i = 0; i < kShardCount && !shard; ++i) shard = entry.path() == shard_folder(folder, i);
    if (!shard || !entry.is_directory(ec)) return false;
  }
  return !ec;
}

// Opens every shard of the index in `folder`, creating them (and the stub)
// when there are none.
Result<OpenedEngine> open_shards(const fs::path& folder, std::string& damage) {
  OpenedEngine engine;
  if (!is_our_layout(folder)) {
    damage = "the folder holds another layout";
    return engine;
  }
  for (std::size_t shard = 0; shard < kShardCount; ++shard) {
    const fs::path path = shard_folder(folder, shard);
    int err = 0;
    if (!ensure_private_dir(path, &err).ok()) return fail(errors::prefixed(os_error_text(err)));
    Xapian::WritableDatabase writer(path.string(), Xapian::DB_CREATE_OR_OPEN);
    if (!has_our_schema(writer)) {
      damage = "the index was written with another schema";
      return engine;
    }
    for (auto& [key, fingerprint] : read_known(writer)) engine.known[key] = std::move(fingerprint);
    // The last id ever given in the shard, even when its document is gone.
    if (const Xapian::docid last = writer.get_lastdocid(); last > 0)
      engine.last_docid = std::max(engine.last_docid, combined_docid(last, shard));
    engine.writers.push_back(std::move(writer));
  }
  if (Status stub = write_shard_stub(folder); !stub.ok()) return fail(errors::prefixed(stub.error()));
  return engine;
}

// Opens the index in `folder`, creating it when there is none. An index that
// cannot be read or was written with another schema or layout is deleted and
// created again, once. A write lock held by another process is reported,
// never wiped.
Result<OpenedEngine> open_engine(const fs::path& folder) {
  for (int attempt = 1;; ++attempt) {
    std::string damage;
    try {
      OpenedEngine engine = ZARP_TRY(open_shards(folder, damage));
      if (damage.empty()) return engine;
    } catch (const Xapian::DatabaseLockError& e) {
      return fail(errors::prefixed(e.get_description()));
    } catch (const Xapian::Error& e) {
      damage = e.get_description();
    }
    if (attempt == 2) return fail(errors::prefixed(damage));
    std::error_code ec;
    fs::remove_all(folder, ec);
    int err = 0;
    if (!ensure_private_dir(folder, &err).ok()) return fail(errors::prefixed(os_error_text(err)));
  }
}

}  // namespace

bool is_valid_owner(std::string_view owner) {
  if (owner.empty() || owner.size() > kMaxOwnerBytes) return false;
  for (size_t pos = 0; pos < owner.size();) {
    const auto decoded = calendar::decode_utf8_at(owner, pos);
    const char32_t c = decoded.code_point;
    if (c < 32 || (c >= 127 && c <= 159)) return false;
    pos += decoded.length;
  }
  return true;
}

std::string owner_folder_name(std::string_view owner) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto digest = sha256(owner);
  std::string name;
  for (size_t i = 0; i < 12; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 0x0F];
  }
  return name;
}

Result<fs::path> index_root(SearchIndexRegistry& registry) {
  std::lock_guard lock(registry.root_mutex_);
  if (registry.root_) return *registry.root_;
  fs::path base;
  if (auto test_folder = db::test_data_folder(registry.env_.getenv)) {
    base = *test_folder;
  } else {
    auto data_folder = registry.env_.data_folder();
    if (!data_folder.ok()) return fail(errors::prefixed(data_folder.error()));
    base = *data_folder;
  }
  fs::path root = base / kIndexRootFolder;
  remove_other_layouts(root);
  registry.root_ = root;
  return root;
}

// Opens the owner's index in its folder and enters it in the registry, the
// map's lock held by the caller.
Result<std::shared_ptr<AccountIndex>> open_entry(SearchIndexRegistry& registry, std::string_view owner,
                                                 const fs::path& folder) {
  finish_interrupted_compaction(folder);
  int err = 0;
  if (!ensure_private_dir(folder, &err).ok()) return fail(errors::prefixed(os_error_text(err)));
  OpenedEngine engine = ZARP_TRY(open_engine(folder));
  // Before the commit thread starts, the only writer of the text stores: the
  // temporary files of a write that was cut off go (a failure keeps them).
  for (std::size_t shard = 0; shard < engine.writers.size(); ++shard)
    (void)remove_interrupted_writes(shard_folder(folder, shard) / std::string(kTextStoreFile));

  std::shared_ptr<AccountIndex> index;
  try {
    index = std::make_shared<AccountIndex>(folder, std::move(engine.writers), std::move(engine.known));
    index->last_docid = engine.last_docid;
    // The reader's first searcher: fails here rather than at the first query.
    index->reader.read([](Xapian::Database& db) { return db.get_doccount(); });
  } catch (const Xapian::Error& e) {
    return fail(errors::prefixed(e.get_description()));
  }
  // The commit thread holds the index only weakly, and so does this.
  index->on_damage = [&registry, owner = std::string(owner),
                      weak = std::weak_ptr<AccountIndex>(index)](const Failure& damage) {
    if (std::shared_ptr<AccountIndex> damaged = weak.lock())
      (void)rebuild_damaged_index(registry, owner, damaged, damage);
  };
  try {
    start_commit_thread(index);
  } catch (const std::system_error& e) {
    return fail(errors::prefixed(os_error_text(e.code().value())));
  }
  registry.indexes_[std::string(owner)] = index;
  return index;
}

Result<std::shared_ptr<AccountIndex>> open_account_index(SearchIndexRegistry& registry, std::string_view owner) {
  if (!is_valid_owner(owner)) return fail(std::string(errors::kInvalidOwner));
  const fs::path root = ZARP_TRY(index_root(registry));

  std::lock_guard lock(registry.indexes_mutex_);
  if (auto found = registry.indexes_.find(owner); found != registry.indexes_.end()) return found->second;
  return open_entry(registry, owner, root / kLayoutFolder / owner_folder_name(owner));
}

Result<std::shared_ptr<AccountIndex>> rebuild_damaged_index(SearchIndexRegistry& registry, std::string_view owner,
                                                            const std::shared_ptr<AccountIndex>& damaged,
                                                            const Failure& damage) {
  std::lock_guard lock(registry.indexes_mutex_);
  auto found = registry.indexes_.find(owner);
  // Another caller met the same damage first and built the index again.
  if (found != registry.indexes_.end() && found->second != damaged) return found->second;
  if (found != registry.indexes_.end()) registry.indexes_.erase(found);

  close_damaged_index(*damaged);
  std::error_code ignored;
  fs::remove_all(damaged->folder, ignored);
  if (registry.env_.report)
    registry.env_.report(
        format_text(errors::kRebuiltLine, {utf8_lossy(damaged->folder.filename().native()), damage.text}));
  std::shared_ptr<AccountIndex> rebuilt = ZARP_TRY(open_entry(registry, owner, damaged->folder));
  {
    std::lock_guard stale(rebuilt->stale_mutex);
    rebuilt->unreported_damage = damage.text;
  }
  return rebuilt;
}

SearchIndexRegistry::~SearchIndexRegistry() {
  // Outside the map's lock: a commit thread met by damage rebuilds its index
  // through this registry before it ends (the rebuilt one is in the map
  // again, and closes with it).
  decltype(indexes_) open;
  {
    std::lock_guard lock(indexes_mutex_);
    open.swap(indexes_);
  }
  for (auto& [owner, index] : open) stop_commit_thread(*index);
}

std::shared_ptr<AccountIndex> find_open_index(SearchIndexRegistry& registry, std::string_view owner) {
  std::lock_guard lock(registry.indexes_mutex_);
  auto found = registry.indexes_.find(owner);
  return found == registry.indexes_.end() ? nullptr : found->second;
}

void set_active_owner(SearchIndexRegistry& registry, std::string owner) {
  std::lock_guard lock(registry.owner_mutex_);
  registry.active_owner_ = std::move(owner);
}

std::optional<std::string> active_owner(SearchIndexRegistry& registry) {
  std::lock_guard lock(registry.owner_mutex_);
  return registry.active_owner_;
}

void set_semantic_hooks(SearchIndexRegistry& registry, SemanticHooks hooks) {
  std::lock_guard lock(registry.hooks_mutex_);
  registry.hooks_ = std::move(hooks);
}

std::optional<SemanticHooks> semantic_hooks(SearchIndexRegistry& registry) {
  std::lock_guard lock(registry.hooks_mutex_);
  return registry.hooks_;
}

SearchIndexRegistry& process_registry() {
  static SearchIndexRegistry* registry = new SearchIndexRegistry(RegistryEnvironment{
      .data_folder = db::app_support_dir,
      .getenv = [](const char* name) -> const char* { return std::getenv(name); },
      .report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
  });
  return *registry;
}

}  // namespace zarp::search_index
