// The permission guide for a capture permission: its texts in the island's
// language, handed to the opener the module installs (the island's guide
// window). On X11 every client may read the screen, so the real gate never
// refuses; the guide is reached when a stand-in gate does.
#pragma once

#include <functional>
#include <string>

#include "permissions/guide_rules.h"

namespace zarp::capture {

// The guide's texts for `kind` ("accessibility", else screen recording).
native_island::PermissionGuideTexts capture_guide_texts(const std::string& kind);
// Builds the texts and opens the guide through the installed opener.
void nativeGuideTexts(const std::string& kind);
void install_guide_opener(std::function<void(const std::string& kind, const native_island::PermissionGuideTexts&)>);

}  // namespace zarp::capture
