// `plugin:process|*`: restart (re-executes the program after the exit flow)
// and exit {code}. Both answer first: the page may be gone a moment later.
#include "op_args.h"
#include "shell_app.h"
#include "shell_ops.h"

namespace zarp::shell {

bool run_process_op(ShellApp& app, std::string_view op, Call& call) {
  if (op == "restart") {
    call.responder->resolve(Json());
    app.post_to_main([weak = app.weak_from_this()] {
      if (auto a = weak.lock()) a->restart();
    });
  } else if (op == "exit") {
    int code = 0;
    auto it = call.args.find("code");
    if (it != call.args.end() && it->is_number_integer()) code = it->get<int>();
    call.responder->resolve(Json());
    app.request_exit(code);
  } else {
    return false;
  }
  return true;
}

}  // namespace zarp::shell
