// Turns the process into the desktop application; never returns.
#pragma once

#include <string>

#include "zarp/base/result.h"

namespace zarp::builder {

// 16 random bytes in Z85: 20 characters, new for every process.
Result<std::string> make_invoke_key();

[[noreturn]] void app_run(int argc, char** argv);

}  // namespace zarp::builder
