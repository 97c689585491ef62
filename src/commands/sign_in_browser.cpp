/*
 * Chooses how sign-in pages open: a build with test hooks hands the address to a configured
 * program, otherwise the opener is empty.
 */
#include "zarp/commands/sign_in_browser.h"

#ifdef ZARP_SERVICE_TEST_HOOKS
#include "zarp/app/config/service_test_hooks.h"
#endif

namespace zarp::commands {

oauth::BrowserOpener sign_in_browser() {
#ifdef ZARP_SERVICE_TEST_HOOKS
  if (std::string program = config::test_browser_program(); !program.empty())
    return [program](const std::string& address) { return oauth::open_browser_with(program, address); };
#endif
  return {};
}

}  // namespace zarp::commands
