// Turns the process into the desktop application; never returns.
#pragma once

namespace zarp::builder {

[[noreturn]] void app_run(int argc, char** argv);

}  // namespace zarp::builder
