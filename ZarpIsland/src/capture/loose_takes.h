// Recordings (and the GIFs and trimmed movies made from them) that no
// clipboard history took, because the history was off or had changed scope
// when they were done. Nothing names them once their card and window are
// gone, so they would stay in the recordings folder for ever: each is noted
// in the folder's list "loose-takes" and removed by a sweep once nothing
// uses it. The list lasts, so a take still shown when the program ended goes
// at its next start. Main thread.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace zarp::capture {

inline constexpr const char* kLooseTakesList = "loose-takes";

// Notes `file` when it lies directly in `folder` (anything else is not ours
// to remove); false when it could not be noted.
bool note_loose_take(const std::filesystem::path& folder, const QString& file);
// The takes noted in `folder`, each a file directly in it.
std::vector<std::filesystem::path> noted_loose_takes(const std::filesystem::path& folder);
// Removes each noted take that `in_use` does not claim and keeps the others
// noted; returns how many stay noted.
std::size_t sweep_loose_takes(const std::filesystem::path& folder,
                              const std::function<bool(const std::filesystem::path&)>& in_use);

}  // namespace zarp::capture
