#include "zarp/runtime/contained.h"

#include <cxxabi.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "zarp/base/errors.h"
#include "zarp/runtime/thread_name.h"

namespace zarp::runtime {

std::string current_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // A foreign exception: its type is all that can be told without knowing it.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown exception";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : type->name();
  }
}

void run_contained(std::string_view what, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    // Writing the line must not throw in turn: a failure to build it drops it.
    try {
      const std::string line = format_text(kEscapedLine, {what, current_exception_text()});
      std::fprintf(stderr, "%s\n", line.c_str());
    } catch (...) {}
  }
}

std::thread start_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)] {
    name_current_thread(name);
    run_contained(name, body);
  });
}

}  // namespace zarp::runtime
