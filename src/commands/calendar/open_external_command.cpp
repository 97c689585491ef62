// open_external: hands one checked link to the desktop's opener. It answers
// on the calling thread: starting the opener does not wait for it.
#include "calendar_command_groups.h"
#include "zarp/base/command_args.h"
#include "zarp/commands/calendar_commands.h"
#include "zarp/external_link/external_link.h"
#ifdef ZARP_SERVICE_TEST_HOOKS
#include "zarp/app/config/service_test_hooks.h"
#endif

namespace zarp::commands::calendar_commands {

namespace {

Result<Json> open_external(dispatch::CommandCall& call) {
  const auto url = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "url"));
  ZARP_TRY_STATUS(external_link::open_external(url, external_link_opener()));
  return Json(nullptr);
}

}  // namespace

void register_open_external_command(dispatch::CommandRegistry& registry) {
  registry.add("open_external", dispatch::Kind::main_thread, open_external);
}

}  // namespace zarp::commands::calendar_commands

namespace zarp::commands {

std::string external_link_opener() {
#ifdef ZARP_SERVICE_TEST_HOOKS
  if (std::string program = config::test_opener_program(); !program.empty()) return program;
#endif
  return "xdg-open";
}

}  // namespace zarp::commands
