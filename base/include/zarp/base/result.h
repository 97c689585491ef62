// The one result type of the code base: a value, or a failure text that is
// shown to the user exactly as it stands, with the kind that code tests.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace zarp {

// What a caller may branch on. Texts are for people and may change with the
// wording; code that decides on a failure tests its kind. A kind is named by a
// stable code: the shared codes (zarp/base/failure_codes.h) by the code itself,
// a module's own kinds by "module.name", declared next to its errors namespace.
// The default kind is untyped: nobody branches on that failure.
struct FailureKind {
  std::string_view name;

  constexpr bool typed() const { return !name.empty(); }
  friend constexpr bool operator==(FailureKind, FailureKind) = default;
};

// A failure carries the user-facing text verbatim (see errors.h for the
// constants) and its kind. It is a distinct type so that Result<std::string>
// is unambiguous.
struct Failure {
  std::string text;
  FailureKind kind{};
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }
inline Failure fail(FailureKind kind, std::string text) { return Failure{std::move(text), kind}; }
// A failure whose text is a constant (the texts of errors.h are string views).
inline Failure failure(std::string_view text) { return Failure{std::string(text)}; }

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
  Failure failure() const& { return std::get<1>(state_); }
  Failure failure() && { return std::get<1>(std::move(state_)); }
  FailureKind failure_kind() const {
    assert(!ok());
    return std::get<1>(state_).kind;
  }
  // False when ok: a value is of no failure kind.
  bool is(FailureKind kind) const { return !ok() && std::get<1>(state_).kind == kind; }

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
  Failure failure() const& { return failure_; }
  Failure failure() && { return std::move(failure_); }
  FailureKind failure_kind() const {
    assert(!ok_);
    return failure_.kind;
  }
  bool is(FailureKind kind) const { return !ok_ && failure_.kind == kind; }

 private:
  Failure failure_;
  bool ok_ = true;
};

using Status = Result<void>;

inline Status ok() { return Status{}; }

}  // namespace zarp

// Propagates a failure, text and kind, from an expression of Result type;
// evaluates to the value.
#define ZARP_TRY(expr)                                                        \
  ({                                                                          \
    auto zarp_try_result_ = (expr);                                           \
    if (!zarp_try_result_.ok()) return std::move(zarp_try_result_).failure(); \
    std::move(zarp_try_result_).value();                                      \
  })

// Propagates a failure, text and kind, from a Status expression.
#define ZARP_TRY_STATUS(expr)                                                 \
  do {                                                                        \
    auto zarp_try_status_ = (expr);                                           \
    if (!zarp_try_status_.ok()) return std::move(zarp_try_status_).failure(); \
  } while (0)
