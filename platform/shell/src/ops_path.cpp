// `plugin:path|*`: base folders and path text (see path_text.h for the rules).
//   resolve_directory {directory, path?}  join {paths}  resolve {paths}
//   normalize {path}  dirname {path}  basename {path, ext?}  extname {path}
//   is_absolute {path}
#include "base_dirs.h"
#include "op_args.h"
#include "path_text.h"
#include "shell_app.h"
#include "shell_ops.h"

#include <unistd.h>

#include <climits>

namespace zarp::shell {
namespace {

// getcwd fails when the folder has been deleted or its path does not fit the buffer; the root then
// stands in for it.
std::string current_dir() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// An empty "path" counts as absent, so the base folder comes back as it is. "path" is read last,
// so a bad directory name is reported before a bad "path".
Result<std::string> resolve_directory(const ShellApp& app, const Call& call) {
  auto name = ZARP_TRY(arg_string(call, "directory"));
  auto dir = ZARP_TRY(resolve_base_dir(name, app.config.identifier, system_base_dir_env()));
  auto sub = ZARP_TRY(arg_optional_string(call, "path"));
  return sub && !sub->empty() ? path_join({dir, *sub}) : dir;
}

}  // namespace

bool run_path_op(ShellApp& app, std::string_view op, Call& call) {
  if (op == "resolve_directory") answer(call, resolve_directory(app, call));
  else if (op == "join" || op == "resolve") {
    // Both operations take the same list; "resolve" is also given the current folder, which makes
    // its result depend on where the process runs.
    auto parts = arg_strings(call, "paths");
    if (!parts) call.responder->reject_text(parts.error());
    else
      answer(call,
             Result<std::string>(op == "join" ? path_join(parts.value()) : path_resolve(parts.value(), current_dir())));
  } else if (op == "normalize" || op == "dirname" || op == "basename" || op == "extname" || op == "is_absolute") {
    auto path = arg_string(call, "path");
    if (!path) return call.responder->reject_text(path.error()), true;
    const std::string& p = path.value();
    if (op == "normalize") call.responder->resolve(path_normalize(p));
    else if (op == "dirname") call.responder->resolve(path_dirname(p));
    else if (op == "extname") call.responder->resolve(path_extname(p));
    else if (op == "is_absolute") call.responder->resolve(path_is_absolute(p));
    else {
      // "ext" is read for basename alone, so a bad value goes unnoticed by the other operations.
      // An absent one is passed on as the empty string.
      auto ext = arg_optional_string(call, "ext");
      if (!ext) return call.responder->reject_text(ext.error()), true;
      call.responder->resolve(path_basename(p, ext.value().value_or("")));
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace zarp::shell
