// The shell with the test pages, for checking WebDriver automation by hand:
// WebKitWebDriver starts it with "--automation" (docs/shell.md).
#include "zarp/shell/shell.h"

#include <cstring>

int main(int argc, char** argv) {
  zarp::shell::ShellConfig config;
  config.product_name = "Zarp Shell Demo";
  config.version = "0.1.0";
  config.identifier = "app.zarp.shell-demo";
  config.invoke_key = "0123456789abcdefghij";
  for (int i = 1; i < argc; ++i) config.automation = config.automation || std::strcmp(argv[i], "--automation") == 0;
  zarp::shell::WindowConfig main;
  main.title = "Zarp Shell Demo";
  main.url = "index.html?scenario=internals";
  config.windows = {main};
  config.command_handler = [](zarp::shell::Call call) {
    if (call.command != "report") return false;
    call.responder->resolve(call.args);
    return true;
  };
  return zarp::shell::run(config, argc, argv);
}
