// The one result type of the code base: a value, or a failure text that is
// shown to the user exactly as it stands.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zarp {

// A failure carries the user-facing text verbatim (see errors.h for the
// constants). It is a distinct type so that Result<std::string> is unambiguous.
struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}            // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(state_).text;
  }
  Failure failure() const { return std::get<1>(state_); }

  T value_or(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }

 private:
  std::variant<T, Failure> state_;
};

// Result of an operation with no value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const {
    assert(!ok_);
    return failure_.text;
  }
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
  bool ok_ = true;
};

using Status = Result<void>;

inline Status ok() { return Status{}; }

}  // namespace zarp

// Propagates a failure from an expression of Result type; evaluates to the value.
#define ZARP_TRY(expr)                                                            \
  ({                                                                              \
    auto zarp_try_result_ = (expr);                                               \
    if (!zarp_try_result_.ok()) return ::zarp::Failure{zarp_try_result_.error()}; \
    std::move(zarp_try_result_).value();                                          \
  })

// Propagates a failure from a Status expression.
#define ZARP_TRY_STATUS(expr)                                                     \
  do {                                                                            \
    auto zarp_try_status_ = (expr);                                               \
    if (!zarp_try_status_.ok()) return ::zarp::Failure{zarp_try_status_.error()}; \
  } while (0)
