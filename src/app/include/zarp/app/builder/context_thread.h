// Runs a function on a thread with a stack of exactly the given size and
// returns its result; used to build the application context at start-up.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <optional>

namespace zarp::builder {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

template <typename T>
std::optional<T> run_with_stack(std::size_t stack_bytes, std::function<T()> fn) {
  struct State {
    std::function<T()> fn;
    std::optional<T> result;
  } state{std::move(fn), std::nullopt};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
  pthread_t thread;
  ok = ok && pthread_create(
                 &thread, &attr,
                 [](void* p) -> void* {
                   auto* s = static_cast<State*>(p);
                   s->result.emplace(s->fn());
                   return nullptr;
                 },
                 &state) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return std::nullopt;
  pthread_join(thread, nullptr);
  return std::move(state.result);
}

}  // namespace zarp::builder
