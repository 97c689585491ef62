// The vault folder pick's own parts: the panel's texts, and what happens to
// the folder the person chose (checked, made canonical, granted).
#pragma once

#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/obsidian_vault/vault_grants.h"

namespace zarp::obsidian_vault {

struct PanelText {
  std::string message;
  std::string prompt;
};

// {message, prompt} or [message, prompt].
Result<PanelText> read_panel_text(const Json& value);

// Where the panel opens: HOME, or "/" without it.
std::string pick_start_folder();

// Null for a closed panel; else {root, name, obsidian} once the canonical
// folder is granted.
Result<Json> finish_vault_pick(VaultGrantStore& grants, const std::optional<std::string>& chosen);

}  // namespace zarp::obsidian_vault
