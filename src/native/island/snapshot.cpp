/*
 * Takes a snapshot from the front end, checks it, adds the note-image folders and hands the text
 * to the island on the main thread. All checks come before the stored revision changes, so a
 * refused snapshot leaves no trace.
 */
#include "zarp/base/json.h"
#include "zarp/island/bridge.h"
#include "zarp/island/errors.h"
#include "zarp/island/zarp_island.h"

namespace zarp::island {

Status IslandBridge::accept_snapshot(shell::App& app, Json snapshot) {
  const Json* revision_member = nullptr;
  if (snapshot.is_object()) {
    auto it = snapshot.find("revision");
    if (it != snapshot.end()) revision_member = &*it;
  }
  // A snapshot that is no object arrives here as a null member and is refused like a missing
  // revision.
  const auto revision = unsigned_revision(revision_member);
  if (!revision) return fail(errors::kInvalidRevision);

  // The folders replace whatever the front end sent; without them the
  // snapshot goes as it is.
  if (services_.note_image_dirs) {
    if (auto dirs = services_.note_image_dirs(); dirs.ok()) {
      Json list = Json::array();
      for (const auto& dir : *dirs) list.push_back(dir);
      snapshot["imageDirs"] = std::move(list);
    }
  }

  auto tasks = snapshot.find("tasks");
  if (tasks == snapshot.end() || !tasks->is_array()) return fail(errors::kInvalidSnapshot);
  std::string text = dump_json(snapshot);
  if (text.size() > kMaxSnapshotBytes) return fail(errors::kInvalidSnapshot);

  // Stays empty without a locale text, which keeps the stored language. "zh-CN" gives false, "en"
  // gives true.
  std::optional<bool> language;
  if (auto locale = snapshot.find("locale"); locale != snapshot.end() && locale->is_string()) {
    const std::string& text = locale->get_ref<const std::string&>();
    language = !(text.size() >= 2 && (text[0] == 'z' || text[0] == 'Z') && (text[1] == 'h' || text[1] == 'H'));
  }
  bool language_changed = false;
  {
    // Only the state is changed under the lock; the work for the main thread is posted after it is
    // released.
    std::lock_guard lock(state_.revision_mutex);
    state_.revision = *revision;
    if (language && language != state_.english) {
      state_.english = language;
      language_changed = true;
    }
  }
  if (language_changed && services_.language_changed)
    app.post_to_main([this, english = *language] { services_.language_changed(english); });
  // The closure owns the text, as it may run after this method has returned. The island must be
  // started before it gets an update.
  app.post_to_main([this, text = std::move(text)] {
    start_island();
    zarp_island_update(text.c_str());
  });
  return ok();
}

}  // namespace zarp::island
