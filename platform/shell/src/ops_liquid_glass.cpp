// `plugin:liquid-glass|*`: the window glass material is a macOS feature; on
// Linux the shell says it is not supported and refuses to set it (the front
// end ignores that failure and keeps its own CSS look).
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"

namespace zarp::shell {

bool run_liquid_glass_op(ShellApp&, std::string_view op, Call& call) {
  if (op == "is_glass_supported") {
    call.responder->resolve(false);
  } else if (op == "set_liquid_glass_effect") {
    call.responder->reject_text(std::string(errors::kGlassUnsupported));
  } else {
    return false;
  }
  return true;
}

}  // namespace zarp::shell
