// Web views paint in software when no GPU render node can be opened, unless
// WebKit's own switch asks for compositing.
#include "rendering.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zarp::shell {
namespace {

namespace fs = std::filesystem;

TEST(Rendering, AGpuNeedsARenderNodeToOpen) {
  struct Case {
    const char* what;
    std::vector<std::string> nodes;  // files made in the folder; none and no folder when `folder` is false
    bool folder;
    bool gpu;
  };
  const Case cases[] = {
      {"no /dev/dri at all (Xvfb in a container)", {}, false, false},
      {"an empty /dev/dri", {}, true, false},
      {"a primary node only", {"card0"}, true, false},
      {"a render node", {"card0", "renderD128"}, true, true},
      {"a render node of another number", {"renderD129"}, true, true},
  };
  const fs::path base = fs::temp_directory_path() / ("zarp-rendering-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    fs::remove_all(base);
    if (c.folder) fs::create_directories(base);
    for (const auto& node : c.nodes) std::ofstream(base / node).put('\0');
    EXPECT_EQ(gpu_render_node_available(base), c.gpu) << c.what;
  }
  fs::remove_all(base);
}

TEST(Rendering, WebKitsForceSwitchTurnsCompositingOnWithoutAGpu) {
  struct Case {
    const char* what;
    bool gpu;
    const char* force;  // WEBKIT_FORCE_COMPOSITING_MODE, nullptr when unset
    bool software;
  };
  const Case cases[] = {
      {"no GPU, no switch", false, nullptr, true},
      {"no GPU, switch set", false, "1", false},
      {"no GPU, switch set to another value", false, "yes", false},
      {"no GPU, switch set to 0 (WebKit reads it as off)", false, "0", true},
      {"a GPU, no switch", true, nullptr, false},
      {"a GPU, switch set to 0", true, "0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(paint_without_compositing(c.gpu, c.force), c.software) << c.what;
}

}  // namespace
}  // namespace zarp::shell
