// Moving a vault entry to the user's Trash, as the freedesktop Trash
// specification (1.0) lays it out, so that file managers and trash-cli list
// and restore it. Everything goes through descriptors: the entry is renamed
// out of the folder the command verified into the Trash's "files" folder,
// which is itself opened without following links. A folder on the way that
// is swapped for a link after the check therefore cannot send anything
// outside the vault to the Trash, and an entry that is no longer the one the
// command checked (a link or another file put in its place) is refused.
//
// The Trash is the home one ($XDG_DATA_HOME/Trash, default
// ~/.local/share/Trash) when the entry lies on its file system, else the one
// at the top of the entry's own mount ($topdir/.Trash/$uid when $topdir/.Trash
// is a sticky folder, else $topdir/.Trash-$uid), as no rename crosses file
// systems.
#pragma once

#include <sys/stat.h>

#include <string>

#include "zarp/base/result.h"
#include "zarp/obsidian_vault/vault_resolve.h"

namespace zarp::obsidian_vault {

// Moves the entry `name` of `folder` (a file, or a folder whole) to the Trash,
// with its info file recording where it was. `checked` is the entry's metadata
// (read without following a link) when the caller decided to trash it; the
// move happens only while the entry is still that one. Any refusal is
// "无法将 Obsidian 笔记移到废纸篓" and leaves the entry where it is.
Status move_to_trash(const VaultFolder& folder, const std::string& name, const struct stat& checked);

}  // namespace zarp::obsidian_vault
