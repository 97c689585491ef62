// The program ignores SIGPIPE at start-up (a write to an agent that has gone
// is a failed write, not the end of the program); the tests run the same way.
#include <gtest/gtest.h>

#include <csignal>

namespace {

class IgnoreSigpipe : public ::testing::Environment {
 public:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
};

const ::testing::Environment* const kIgnoreSigpipe = ::testing::AddGlobalTestEnvironment(new IgnoreSigpipe);

}  // namespace
