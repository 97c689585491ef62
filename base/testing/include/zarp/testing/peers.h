// Tests that drive a real outside program (a test peer: the agent CLIs and
// SDKs of tests/agents, Debian tools the bootstrap installs) ask for it here.
//
// On a developer's machine a missing peer skips the test, with what to
// install. Under CI=true it fails the test with the same text: CTest counts a
// skip as a pass, so a run in which the peers were never installed would
// otherwise look whole.
//
//   ZARP_REQUIRE_PEER(fs::exists(bin / "claude")) << "Claude Code (" << bin << ")";
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace zarp::test_support {

// Whether a missing peer fails the test (CI=true, as CI services set it).
inline bool peers_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace zarp::test_support

// Skips (fails under CI=true) the current test or fixture set-up unless
// `present`; what follows with << names the peer and how to install it, in
// the skip's reason and in the failure alike (GoogleTest's own GTEST_SKIP and
// GTEST_FAIL are this statement with a fixed kind).
#define ZARP_REQUIRE_PEER(present)                                                                             \
  if (present) {                                                                                               \
  } else                                                                                                       \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                               \
                             ::zarp::test_support::peers_required() ? "missing test peer (required under "     \
                                                                      "CI=true):"                              \
                                                                    : "missing test peer:",                    \
                             ::zarp::test_support::peers_required() ? ::testing::TestPartResult::kFatalFailure \
                                                                    : ::testing::TestPartResult::kSkip)
