// No thread body of ours lets an exception escape. One that leaves a thread's
// function, a pool's task or a detached thread ends the whole process
// (std::terminate), and not every library throws std::exception (Xapian's
// errors do not derive from it). These helpers catch everything, so that a
// fault ends one piece of work and is answered or reported instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace zarp::runtime {

// The line written to standard error when work with nobody to answer throws:
// "<what the work is>: stopped by an unexpected failure: <exception>".
inline constexpr std::string_view kEscapedLine = "{}: stopped by an unexpected failure: {}";

// Inside a catch block: what() of a standard exception, else the type's name
// as far as the runtime knows it.
std::string current_exception_text();

// fn's value; when fn throws anything at all, on_throw()'s instead (converted
// to fn's type). on_throw must not throw itself.
template <typename F, typename G>
auto catch_everything(F&& fn, G&& on_throw) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  try {
    return fn();
  } catch (...) {
    if constexpr (std::is_void_v<R>) on_throw();
    else return R(on_throw());
  }
}

// Runs body; anything it throws becomes one kEscapedLine on standard error,
// `what` naming the work.
void run_contained(std::string_view what, const std::function<void()>& body) noexcept;

// A thread named `name` (see thread_name.h) that runs body through
// run_contained. Throws std::system_error when no thread can be started, as
// std::thread does.
std::thread start_thread(std::string name, std::function<void()> body);

}  // namespace zarp::runtime
