/*
 * Pins the compiled-in identity, the main window's record and icon, and which development server
 * addresses are accepted. Both tests assert success before they read a result, since a failed one
 * has no value to look at.
 */
#include <gtest/gtest.h>

#include "zarp/app/config/app_config.h"

namespace zarp::config {
namespace {

TEST(AppConfig, CompiledInIdentityAndMainWindow) {
  auto config = build_app_config();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->product_name, "Zarp Calendar");
  EXPECT_EQ(config->version_text, "0.1.0-beta.2");
  EXPECT_EQ(config->version.minor, 1u);
  EXPECT_EQ(config->version.pre_release, (std::vector<std::string>{"beta", "2"}));
  ASSERT_EQ(config->windows.size(), 1u);
  const WindowRecord& main = config->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Zarp Calendar");
  EXPECT_EQ(main.width, 1440);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.min_width, 1100);
  EXPECT_EQ(main.min_height, 720);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.drag_drop_enabled);
  EXPECT_TRUE(main.hidden_title);
  // The icon is 32x32 RGBA with transparent corners and an opaque centre.
  EXPECT_EQ(config->default_window_icon.size(), 4096u);
  // Four bytes a pixel make 32 * 32 * 4 = 4096, and byte 3 is the alpha of the first pixel.
  EXPECT_EQ(config->default_window_icon[3], 0);
  // (16 * 32 + 16) * 4 + 3 = 2115, the alpha byte at row 16, column 16.
  EXPECT_EQ(config->default_window_icon[(16 * 32 + 16) * 4 + 3], 0xFF);
}

TEST(AppConfig, DevServerAddress) {
  auto url = parse_http_url("http://localhost:3100/");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 3100);
  // Refused in turn: no scheme, an empty host, and a port above 65535.
  EXPECT_FALSE(parse_http_url("localhost:3100").ok());
  EXPECT_FALSE(parse_http_url("http://:3100/").ok());
  EXPECT_FALSE(parse_http_url("http://h:99999/").ok());
}

}  // namespace
}  // namespace zarp::config
