/*
 * Checks that invoke keys are well formed and do not repeat, and that work can be run on a thread
 * with a chosen stack size.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <set>

#include "zarp/app/builder/context_thread.h"
#include "zarp/app/builder/invoke_key.h"

namespace zarp::builder {
namespace {

TEST(InvokeKey, TwentyZ85CharactersNewEveryTime) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto key = make_invoke_key();
    ASSERT_TRUE(key.ok());
    // Z85 writes four bytes as five characters, so 20 characters carry 16 bytes.
    EXPECT_EQ(key->size(), 20u);
    EXPECT_EQ(key->find_first_not_of(alphabet), std::string::npos) << *key;
    seen.insert(*key);
  }
  // A repeated key would collapse in the set and leave fewer than 200.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(ContextThread, RunsOnAThreadWithExactlyTheRequestedStack) {
  auto stack = run_with_stack<std::size_t>(kContextStackBytes, [] {
    // Runs on the new thread and asks the system for its actual stack size, which must be 8 * 1024
    // * 1024 = 8388608 bytes.
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
  });
  ASSERT_TRUE(stack.has_value());
  EXPECT_EQ(*stack, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace zarp::builder
