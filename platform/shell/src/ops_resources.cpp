// `plugin:resources|close {rid}`: releases a handle the shell keeps for the
// page. Update handles are the only ones kept so far; an unknown id is no
// failure (the page may release twice).
#include "op_args.h"
#include "shell_app.h"
#include "shell_ops.h"
#include "zarp/base/command_args.h"

namespace zarp::shell {

bool run_resources_op(ShellApp&, std::string_view op, Call& call) {
  if (op != "close") return false;
  auto rid = read_arg<std::uint64_t>(call.command, call.args, "rid");
  if (!rid) return call.responder->reject_text(rid.error()), true;
  release_update_handle(*rid);
  call.responder->resolve(Json());
  return true;
}

}  // namespace zarp::shell
