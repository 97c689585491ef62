/*
 * Checks which origins receive the internals script and that the values written into it are quoted
 * so that they cannot end their string early.
 */
#include "page_scripts.h"

#include <gtest/gtest.h>

namespace zarp::shell {
namespace {

TEST(PageScripts, InternalsOnlyForTheAppAndTheDevServer) {
  auto release = internals_origins(std::nullopt);
  EXPECT_EQ(release, (std::vector<std::string>{"zarp-app://localhost"}));
  EXPECT_EQ(internals_allow_list(release), (std::vector<std::string>{"zarp-app://localhost/*"}));
  auto dev = internals_origins("http://localhost:3100/");
  EXPECT_EQ(dev, (std::vector<std::string>{"zarp-app://localhost", "http://localhost:3100"}));
  // The pattern loses the port, so it is wider than the origin 3100 stands in; the script's own
  // comparison with window.location.origin is exact.
  EXPECT_EQ(internals_allow_list(dev), (std::vector<std::string>{"zarp-app://localhost/*", "http://localhost/*"}));
}

TEST(PageScripts, LabelAndKeyAreQuotedAsJson) {
  auto script = internals_script("k\"ey</script>", "win\\dow", {"zarp-app://localhost"});
  EXPECT_NE(script.find(R"("k\"ey</script>")"), std::string::npos);
  EXPECT_NE(script.find(R"("win\\dow")"), std::string::npos);
  EXPECT_NE(script.find(R"(["zarp-app://localhost"].indexOf(window.location.origin))"), std::string::npos);
}

}  // namespace
}  // namespace zarp::shell
