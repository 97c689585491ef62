/*
 * Turns the folder chosen in a picker into a granted vault, and reads the texts the picker panel
 * shows. The chosen path is made canonical and checked before the grant is stored, and the reply
 * names that canonical root.
 */
#include "zarp/obsidian_vault/vault_pick.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"
#include "zarp/obsidian_vault/vault_errors.h"

namespace zarp::obsidian_vault {

namespace stdfs = std::filesystem;

namespace {

Status read_message(const Json& v, PanelText& text) {
  text.message = ZARP_TRY(json_as<std::string>(v));
  return ok();
}
Status read_prompt(const Json& v, PanelText& text) {
  text.prompt = ZARP_TRY(json_as<std::string>(v));
  return ok();
}
constexpr std::array<records::Member<PanelText>, 2> kPanelTextMembers{{
    {"message", records::Presence::required, read_message},
    {"prompt", records::Presence::required, read_prompt},
}};

}  // namespace

Result<PanelText> read_panel_text(const Json& value) {
  return records::read_record(value, "PanelText", kPanelTextMembers);
}

std::string pick_start_folder() {
  const char* home = std::getenv("HOME");
  return home ? home : "/";
}

Result<Json> finish_vault_pick(VaultGrantStore& grants, const std::optional<std::string>& chosen) {
  // Choosing nothing is no error: the reply is null and no grant is added.
  if (!chosen) return Json(nullptr);
  if (!is_valid_utf8(*chosen)) return fail(errors::kInvalidPath);
  if (chosen->empty() || chosen->front() != '/') return fail(errors::kRootNotFound);
  std::error_code ec;
  const stdfs::path root = stdfs::canonical(*chosen, ec);
  if (ec || !stdfs::is_directory(root, ec)) return fail(errors::kRootNotFound);
  // Tested again because resolving links can lead to a name that the first test never saw.
  if (!is_valid_utf8(root.native())) return fail(errors::kInvalidPath);
  struct stat st {};
  // Only a real folder counts, not a link to one. The flag is just reported and does not affect
  // the grant.
  const bool obsidian = ::lstat((root / ".obsidian").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  ZARP_TRY_STATUS(grants.add_vault_grant(root));
  Json out = Json::object();
  out["root"] = root.string();
  out["name"] = root.filename().string();
  out["obsidian"] = obsidian;
  return out;
}

}  // namespace zarp::obsidian_vault
