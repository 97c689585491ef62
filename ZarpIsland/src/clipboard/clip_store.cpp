/*
 * Keeps the clipboard history in memory on the main thread and mirrors it to disk through jobs
 * posted to a serial writer. A capture enters through add(), which either moves a matching entry
 * to the front or stores a new one and then prunes by age and count. Jobs posted here work on
 * copies taken beforehand, so the writer thread does not read the entries while the main thread
 * changes them. Since jobs run in posting order, a read sees the writes queued before it and a
 * delete cannot overtake them. Ordinary changes start a timer that ends in one write of both JSON
 * files, and shut_down() flushes what is pending.
 */
#include "clipboard/clip_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "clipboard/clip_file_list.h"
#include "zarp/base/fs.h"

namespace zarp::clip {

namespace {

constexpr std::size_t kMaxFileBytes = 256 * 1024 * 1024;
constexpr const char* kHistoryFile = "history.json";
constexpr const char* kPinboardsFile = "pinboards.json";
constexpr const char* kItemsFolder = "items";

// The history folder, private, with its parents; a folder that exists is
// left as it is (never chmod-ed).
void make_private_folder(const std::filesystem::path& folder) {
  // The parents are created with default permissions; only the last folder goes through
  // create_private_dir. Errors are dropped here, so a folder that could not be made shows up only
  // as later writes that fail.
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  (void)create_private_dir(folder);
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// A file that exists but cannot be decoded is renamed aside before anything
// can save over it: the history the user had is not lost to one bad record.
template <typename T, typename Decode>
std::vector<T> load_list(const std::filesystem::path& path, Decode decode) {
  // There are three outcomes: a file that does not exist gives an empty list and nothing is
  // renamed, a decoded file gives its records, and a failed read or decode falls through to the
  // rename below.
  auto text = read_file_if_exists(path, kMaxFileBytes);
  if (text.ok() && !text->has_value()) return {};
  if (text.ok()) {
    auto decoded = decode(**text);
    if (decoded.ok()) return std::move(decoded).value();
  }
  const auto stamp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path aside = path;
  // The suffix in seconds keeps an earlier set-aside file from being replaced by a later one, for
  // example "history.json.unreadable-1700000000".
  aside += ".unreadable-" + std::to_string(stamp);
  std::error_code ignored;
  std::filesystem::rename(path, aside, ignored);
  return {};
}

// The view hashes the string's own buffer without copying it, and its explicit length keeps
// embedded zero bytes in the digest.
QByteArray digest_of(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256);
}

}  // namespace

void remove_history_files(const std::filesystem::path& folder) {
  remove_quietly(folder / kHistoryFile);
  remove_quietly(folder / kPinboardsFile);
  std::error_code ignored;
  std::filesystem::remove_all(folder / kItemsFolder, ignored);
}

// Seven days give 7 * 24 * 3600 = 604800 seconds. An unlisted value such as 0 or 14 falls back to
// 2592000, which is 30 days and also the constructor's default.
double retention_seconds_for(long long days) {
  if (days == 1 || days == 7 || days == 30 || days == 365) return static_cast<double>(days) * 24 * 3600;
  return 2592000;
}

ClipStore::ClipStore(std::filesystem::path dir, int debounce_ms) : dir_(std::move(dir)), retention_(2592000) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(debounce_ms);
  QObject::connect(&debounce_, &QTimer::timeout, [this] { save(); });
  entries_ = load_list<ClipEntry>(dir_ / kHistoryFile, decode_history);
  // A secret's payload lives only in secrets_, which starts empty, so a secret entry found in the
  // file would have nothing to paste.
  std::erase_if(entries_, [](const ClipEntry& e) { return e.kind == ClipKind::secret; });
  pinboards_ = load_list<ClipPinboard>(dir_ / kPinboardsFile, decode_pinboards);
  // The loaded entries' digests, from their payload files, off this thread.
  struct Wanted {
    std::string id;
    std::optional<std::string> in_memory;  // a file list's paths
    std::optional<std::filesystem::path> file;
  };
  // This list is built on the main thread so that the job below never touches entries_, which may
  // change while it runs.
  std::vector<Wanted> wanted;
  for (const ClipEntry& e : entries_) {
    Wanted w{e.id, std::nullopt, std::nullopt};
    if (e.kind == ClipKind::file) {
      // A file entry's digest is taken over its paths, which can be rebuilt from the URLs, so no
      // payload file has to be read.
      w.in_memory = file_paths_text(e.urls);
    } else {
      const char* type = e.kind == ClipKind::image ? kPngType : kPlainType;
      // The index of the type is also the payload file's number: with the plain type second in the
      // list, the file is "<id>-1". An entry without the wanted type gets no digest here, and
      // add() then compares its stored bytes instead.
      for (std::size_t i = 0; i < e.types.size(); ++i)
        if (e.types[i] == type) {
          w.file = item_path(e.id, i);
          break;
        }
    }
    wanted.push_back(std::move(w));
  }
  // The weak pointer is tested only in the closure that runs on the main thread, where the
  // destructor resets alive_ too, so the store cannot disappear between the test and the use of
  // `this`.
  io_.post([wanted = std::move(wanted), alive = std::weak_ptr<bool>(alive_), this] {
    std::map<std::string, QByteArray> made;
    for (const Wanted& w : wanted) {
      std::optional<std::string> bytes = w.in_memory;
      if (!bytes && w.file)
        if (auto read = read_file(*w.file, kMaxFileBytes); read.ok()) bytes = std::move(read).value();
      if (bytes) made[w.id] = digest_of(*bytes);
    }
    if (QCoreApplication::instance() == nullptr) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, made = std::move(made), this]() mutable {
      if (alive.expired()) return;
      // merge() moves over only the ids that `made` lacks. If the job made A and B while add()
      // made C, the result holds all three.
      made.merge(digests_);  // a digest made meanwhile by add() stays
      digests_ = std::move(made);
      digests_ready_ = true;
    });
  });
}

ClipStore::~ClipStore() {
  // Queued digests find the store gone.
  alive_.reset();
}

// The pointer refers into entries_ and is valid only until the vector is next inserted into,
// erased from or replaced.
ClipEntry* ClipStore::find(const std::string& id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ClipEntry& e) { return e.id == id; });
  return it == entries_.end() ? nullptr : &*it;
}

std::filesystem::path ClipStore::item_path(const std::string& id, std::size_t position) const {
  return dir_ / kItemsFolder / (id + "-" + std::to_string(position));
}

// Returns the bytes an entry's hash is compared on: the path text for files, the PNG for images,
// otherwise the plain text. Except for file entries and secrets this goes through payloads(),
// which waits for the writer, so add() uses it only while a digest is unknown.
std::optional<std::string> ClipStore::stored_hashed_bytes(const ClipEntry& entry) {
  if (entry.kind == ClipKind::file) return file_paths_text(entry.urls);
  const char* type = entry.kind == ClipKind::image ? kPngType : kPlainType;
  for (const Representation& rep : payloads(entry))
    if (rep.first == type) return rep.second;
  return std::nullopt;
}

bool ClipStore::add(const ClipCapture& capture, const std::string& app, const std::string& bundle, double now) {
  MadeEntry made = make_entry(capture, new_clip_id(), now, app, bundle);
  // The limit is 20 * 1024 * 1024 = 20971520 bytes; a capture of exactly that size is still
  // accepted. Returning here leaves the entries, the digests and the disk untouched.
  if (made.entry.bytes > kMaxCaptureBytes) return false;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->hash != made.entry.hash || it->kind != made.entry.kind) continue;
    // The hash alone is 64 bits of FNV: a match is confirmed on the bytes,
    // through their digest once it is known (no file read here).
    if (auto known = digests_.find(it->id); known != digests_.end()) {
      // Equal hashes with different digests are different contents, so the search goes on to older
      // entries rather than stopping at the collision.
      if (known->second != digest_of(made.hashed)) continue;
    } else if (stored_hashed_bytes(*it) != made.hashed) {
      continue;
    }
    // A repeated capture keeps the old entry's id, pins, title and payload files; only its time
    // and source app change. The fresh id is discarded and no payload is written. The entry is
    // moved out before the erase, which invalidates `it`.
    ClipEntry moved = std::move(*it);
    entries_.erase(it);
    moved.time = now;
    moved.app = app;
    moved.bundle = bundle;
    entries_.insert(entries_.begin(), std::move(moved));
    schedule_save();
    return true;
  }
  const std::string id = made.entry.id;
  digests_[id] = digest_of(made.hashed);
  if (made.entry.kind == ClipKind::secret) {
    // Secrets stay out of the writer's queue altogether, so their payload never reaches a file.
    secrets_[id] = capture.reps;
  } else {
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < capture.reps.size(); ++i) paths.push_back(item_path(id, i));
    io_.post([dir = dir_, reps = capture.reps, paths = std::move(paths)] {
      // The folders are made inside the job, before each batch of writes, because clear_all() may
      // have removed the items folder since the last capture.
      make_private_folder(dir);
      (void)create_private_dir(dir / kItemsFolder);
      for (std::size_t i = 0; i < reps.size(); ++i) (void)write_file_atomic(paths[i], reps[i].second);
    });
  }
  // Inserting before pruning makes the new entry count first towards the cap: with 500 fresh
  // unpinned entries already present, the oldest of them is dropped.
  entries_.insert(entries_.begin(), std::move(made.entry));
  prune(now);
  schedule_save();
  return true;
}

void ClipStore::touch(const std::string& id, double now) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ClipEntry& e) { return e.id == id; });
  if (it == entries_.end()) return;
  ClipEntry moved = std::move(*it);
  entries_.erase(it);
  moved.time = now;
  entries_.insert(entries_.begin(), std::move(moved));
  schedule_save();
}

// Call this after the `gone` entries have left entries_; otherwise they would still count as
// naming their own files and nothing would be returned.
std::vector<std::filesystem::path> ClipStore::owned_files_of(const std::vector<ClipEntry>& gone) const {
  std::vector<std::filesystem::path> out;
  if (owned_folder_.empty()) return out;
  const std::filesystem::path folder = owned_folder_.lexically_normal();
  for (const ClipEntry& e : gone) {
    if (e.kind != ClipKind::file) continue;
    for (const std::string& url : e.urls) {
      const QUrl parsed(QString::fromStdString(url));
      if (!parsed.isLocalFile()) continue;
      // Normalising first resolves "..": with the folder "/r/clips", the path "/r/clips/../a.mov"
      // becomes "/r/a.mov", whose parent is "/r", so it is left alone.
      const std::filesystem::path file = std::filesystem::path(parsed.toLocalFile().toStdString()).lexically_normal();
      if (file.parent_path() != folder) continue;  // only directly in it, never a path that climbs out
      const bool named_still = std::any_of(entries_.begin(), entries_.end(), [&](const ClipEntry& kept) {
        return std::find(kept.urls.begin(), kept.urls.end(), url) != kept.urls.end();
      });
      if (!named_still) out.push_back(file);
    }
  }
  return out;
}

// The entries must already be out of entries_, as owned_files_of() requires. Secrets lose their
// memory copy at once, while files are deleted on the writer, behind any write or read of them
// that is already queued.
void ClipStore::drop_payloads(const std::vector<ClipEntry>& dropped) {
  std::vector<std::filesystem::path> paths = owned_files_of(dropped);
  for (const ClipEntry& e : dropped) {
    if (e.kind == ClipKind::secret) {
      secrets_.erase(e.id);
      continue;
    }
    for (std::size_t i = 0; i < e.types.size(); ++i) paths.push_back(item_path(e.id, i));
  }
  if (!paths.empty())
    io_.post([paths = std::move(paths)] {
      for (const auto& path : paths) remove_quietly(path);
    });
}

bool ClipStore::prune(double now) {
  std::size_t unpinned = 0;
  // The lambda counts the unpinned entries it keeps, so it depends on the newest-first order: once
  // 500 are kept, the older unpinned ones go. Pinned entries neither expire nor use up the cap.
  // Both age limits are strict, so a secret of exactly 300 seconds stays.
  auto drops = [&](const ClipEntry& e) {
    if (e.pinned()) return false;
    const double age = now - e.time;
    if (unpinned >= kMaxUnpinned || age > retention_ || (e.kind == ClipKind::secret && age > kSecretSeconds))
      return true;
    ++unpinned;
    return false;
  };
  // Each look at the clipboard prunes: a history with nothing to drop is only read.
  if (std::none_of(entries_.begin(), entries_.end(), drops)) return false;
  // The first pass advanced the shared counter, so it must restart at zero or the second pass
  // would drop entries that fit under the cap.
  unpinned = 0;
  std::vector<ClipEntry> kept, dropped;
  for (ClipEntry& e : entries_) (drops(e) ? dropped : kept).push_back(std::move(e));
  // The kept list has to be in place before drop_payloads(), which looks through entries_ to see
  // which owned files are still named.
  entries_ = std::move(kept);
  drop_payloads(dropped);
  schedule_save();
  return true;
}

std::optional<double> ClipStore::next_expiry() const {
  std::optional<double> next;
  for (const ClipEntry& e : entries_) {
    if (e.pinned()) continue;
    double at = e.time + retention_;
    // A secret expires at the earlier of its two limits: captured at 1000 with 30 days' retention,
    // it is due at 1300. With no unpinned entries the result is empty.
    if (e.kind == ClipKind::secret) at = std::min(at, e.time + kSecretSeconds);
    if (!next || at < *next) next = at;
  }
  return next;
}

ClipPinboard ClipStore::add_pinboard(const std::string& name) {
  // Colours follow the current number of pinboards and wrap around: the first board gets
  // "#ff3b30", and so does one added when seven exist.
  ClipPinboard board{new_clip_id(), name, kPinboardPalette[pinboards_.size() % 7]};
  pinboards_.push_back(board);
  schedule_save();
  return board;
}

void ClipStore::rename_pinboard(const std::string& id, const std::string& name) {
  for (ClipPinboard& board : pinboards_)
    if (board.id == id) {
      board.name = name;
      schedule_save();
      return;
    }
}

void ClipStore::delete_pinboard(const std::string& board) {
  const std::string id = board;  // the caller's text may be one of the pinboards being erased
  std::erase_if(pinboards_, [&](const ClipPinboard& b) { return b.id == id; });
  // An entry whose last pin goes this way keeps an empty list, which pinned() treats as unpinned,
  // so later prunes may drop it.
  for (ClipEntry& e : entries_)
    if (e.pins) std::erase(*e.pins, id);
  schedule_save();
}

void ClipStore::pin(const std::string& id, const std::string& board) {
  ClipEntry* e = find(id);
  // Pinned entries are exempt from expiry, so pinning a secret would keep it beyond its 300
  // seconds; the request is ignored.
  if (e == nullptr || e->kind == ClipKind::secret) return;
  if (!e->pins) e->pins.emplace();
  if (std::find(e->pins->begin(), e->pins->end(), board) == e->pins->end()) e->pins->push_back(board);
  schedule_save();
}

void ClipStore::unpin(const std::string& id, const std::string& board) {
  ClipEntry* e = find(id);
  if (e == nullptr) return;
  if (e->pins) std::erase(*e->pins, std::string(board));  // a copy: `board` may be one of the pins
  schedule_save();
}

void ClipStore::remove(const std::string& id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ClipEntry& e) { return e.id == id; });
  if (it == entries_.end()) return;
  ClipEntry gone = std::move(*it);
  // The entry leaves the list before drop_payloads() so that it does not count as a remaining user
  // of its own files.
  entries_.erase(it);
  drop_payloads({gone});
  schedule_save();
}

void ClipStore::clear_all() {
  std::vector<ClipEntry> kept, removed;
  for (ClipEntry& e : entries_) (e.pinned() ? kept : removed).push_back(std::move(e));
  entries_ = std::move(kept);
  secrets_.clear();
  // A timer left running would fire a save after the removal below and write the history files
  // again.
  debounce_.stop();
  if (entries_.empty() && pinboards_.empty()) {
    // With no pinned entry and no pinboard left, the files themselves are removed instead of being
    // rewritten as empty lists. The owned files are worked out here, on the main thread, because
    // that reads entries_.
    io_.post([dir = dir_, owned = owned_files_of(removed)] {
      remove_history_files(dir);
      for (const auto& path : owned) remove_quietly(path);
    });
    return;
  }
  // secrets_ is already empty, so secrets need no further work. The rest lose their payloads, and
  // the save is immediate rather than delayed by the timer.
  std::erase_if(removed, [](const ClipEntry& e) { return e.kind == ClipKind::secret; });
  drop_payloads(removed);
  save();
}

void ClipStore::set_title(const std::string& id, const std::string& text) {
  ClipEntry* e = find(id);
  if (e == nullptr) return;
  const QString trimmed = QString::fromStdString(text).trimmed();
  // Text that is only whitespace removes the title, while "  Recipe " is stored as "Recipe".
  if (trimmed.isEmpty()) {
    e->title.reset();
  } else {
    e->title = trimmed.toStdString();
  }
  schedule_save();
}

// Rewrites a text or link entry in place, keeping its id, time, pins and position. The kind is
// judged afresh, so text edited into a link becomes one. Other kinds and unknown ids give an empty
// result.
std::optional<ClipEntry> ClipStore::edit_text(const std::string& id, const std::string& text) {
  ClipEntry* e = find(id);
  if (e == nullptr || (e->kind != ClipKind::text && e->kind != ClipKind::link)) return std::nullopt;
  // The old paths are collected before `types` shrinks to one element, since its length tells how
  // many payload files exist.
  std::vector<std::filesystem::path> old;
  for (std::size_t i = 0; i < e->types.size(); ++i) old.push_back(item_path(e->id, i));
  const QString q = QString::fromStdString(text);
  e->kind = is_link(q) ? ClipKind::link : ClipKind::text;
  e->preview = first_characters(q, 2000).toStdString();
  e->mono = e->kind == ClipKind::text && looks_like_code(q);
  e->types = {kPlainType};
  e->hash = content_hash(text);
  e->bytes = static_cast<std::int64_t>(text.size());
  io_.post([dir = dir_, old = std::move(old), target = item_path(e->id, 0), text] {
    // Deleting comes first because the target is itself one of the old paths when the entry had
    // any types: "<id>-0" to "<id>-2" go, then "<id>-0" is written with the new text.
    for (const auto& path : old) remove_quietly(path);
    make_private_folder(dir);
    (void)create_private_dir(dir / kItemsFolder);
    (void)write_file_atomic(target, text);
  });
  schedule_save();
  return *e;
}

std::vector<Representation> ClipStore::memory_payloads(const ClipEntry& entry) const {
  if (entry.kind != ClipKind::secret) return {};
  auto it = secrets_.find(entry.id);
  return it == secrets_.end() ? std::vector<Representation>{} : it->second;
}

namespace {

// What one entry's payloads are read from: a secret's memory, else its files.
struct PayloadSource {
  std::vector<Representation> memory;
  std::vector<std::pair<std::string, std::filesystem::path>> files;
};

// A file that cannot be read is skipped, so the result may be shorter than the entry's type list;
// match on the type, not on the position.
std::vector<Representation> read_source(const PayloadSource& source) {
  std::vector<Representation> out = source.memory;
  for (const auto& [type, path] : source.files)
    if (auto bytes = read_file(path, kMaxFileBytes); bytes.ok()) out.emplace_back(type, std::move(bytes).value());
  return out;
}

}  // namespace

std::vector<Representation> ClipStore::payloads(const ClipEntry& entry) {
  if (entry.kind == ClipKind::secret) return memory_payloads(entry);
  // Payload writes queued by a capture a moment ago land first.
  io_.drain();
  PayloadSource source;
  for (std::size_t i = 0; i < entry.types.size(); ++i)
    source.files.emplace_back(entry.types[i], item_path(entry.id, i));
  return read_source(source);
}

void ClipStore::read_payloads(const std::vector<ClipEntry>& entries, PayloadsRead done) {
  // Paths and secret payloads are copied now, so a secret dropped before the job runs is still
  // delivered. An entry with nothing to read still yields an empty list, which keeps the results
  // aligned with `entries`.
  std::vector<PayloadSource> sources;
  for (const ClipEntry& entry : entries) {
    PayloadSource& source = sources.emplace_back();
    if (entry.kind == ClipKind::secret) {
      source.memory = memory_payloads(entry);
      continue;
    }
    for (std::size_t i = 0; i < entry.types.size(); ++i)
      source.files.emplace_back(entry.types[i], item_path(entry.id, i));
  }
  io_.post([sources = std::move(sources), done = std::move(done), alive = std::weak_ptr<bool>(alive_)]() mutable {
    std::vector<std::vector<Representation>> read;
    for (const PayloadSource& source : sources) read.push_back(read_source(source));
    if (QCoreApplication::instance() == nullptr) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, done = std::move(done), read = std::move(read)]() mutable {
          if (!alive.expired()) done(std::move(read));
        },
        Qt::QueuedConnection);
  });
}

// Due one interval after the first change that is not on disk yet, not
// pushed back by later ones: a steady stream of copies (a script, a long
// burst) still reaches the disk every second, so a crash loses at most the
// last second of it.
void ClipStore::schedule_save() {
  if (!debounce_.isActive()) debounce_.start();
}

void ClipStore::save() {
  debounce_.stop();
  // Both lists are encoded on the main thread, so the job holds one consistent snapshot and later
  // changes wait for the next save.
  io_.post([dir = dir_, history = encode_history(entries_), boards = encode_pinboards(pinboards_)] {
    make_private_folder(dir);
    (void)write_file_atomic(dir / kHistoryFile, history);
    (void)write_file_atomic(dir / kPinboardsFile, boards);
  });
}

void ClipStore::shut_down() {
  // save() only queues the write, so the drain must follow it; the drain is also needed without a
  // pending save, as payload jobs may still be queued.
  if (debounce_.isActive()) save();
  io_.drain();
}

}  // namespace zarp::clip
