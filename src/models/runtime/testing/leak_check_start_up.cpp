// Built into every suite that uses the tiny models. Under the leak checker,
// the runtime library's first environment leaves one small block of its own
// set-up behind for the life of the process, whoever releases what. That
// first environment is made here, before any test, with the checker looking
// away, so the checker reports only what our code fails to release.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARP_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZARP_LEAK_CHECKED 1
#endif

#ifdef ZARP_LEAK_CHECKED
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include "zarp/model_runtime/onnx_runtime.h"

namespace zarp::model_runtime::testing {
namespace {

class RuntimeStartUp : public ::testing::Environment {
 public:
  void SetUp() override {
    __lsan_disable();
    // Released at once: tests still start with no environment alive.
    (void)load_onnx_runtime(configured_runtime_library());
    __lsan_enable();
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new RuntimeStartUp);

}  // namespace
}  // namespace zarp::model_runtime::testing
#endif
