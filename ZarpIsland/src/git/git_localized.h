// The board's texts in the island's language, as Qt strings, and its
// refusals with them.
#pragma once

#include <QString>

#include "git/git_runner.h"
#include "shared/language.h"

namespace zarp::native_island {

inline QString text(const Localized& pair) { return QString::fromStdString(localized(pair)); }

inline GitOutput refused(const Localized& pair) { return GitOutput::refusal(text(pair)); }

}  // namespace zarp::native_island
