#include "zarp/oauth/integration_page.h"

#include <gtest/gtest.h>

namespace zarp::oauth {
namespace {

// The configuration the page embeds, read back as the page's script does.
Json embedded_config(const std::string& page) {
  const std::string open = "id=\"integration-config\">";
  const std::size_t at = page.find(open) + open.size();
  const std::string text = page.substr(at, page.find("</script>", at) - at);
  EXPECT_EQ(text.find('<'), std::string::npos) << "the configuration can never close its script element";
  return parse_json(text).value();
}

TEST(IntegrationPage, ConfigurationNormalisesItsInputs) {
  struct Case {
    std::string provider;
    std::optional<std::string> locale, theme;
    PageStatus status;
    std::string want_provider;
    Json want_locale, want_theme;
    std::string want_status;
  };
  const Case cases[] = {
      {"google-tasks", "zh", "dracula", PageStatus::received, "google-tasks", "zh", "dracula", "received"},
      {"dida", "fr", "dark", PageStatus::error, "account", nullptr, nullptr, "error"},
      {"todoist", "en", "auto", PageStatus::invalid, "todoist", "en", "auto", "invalid"},
      {"outlook", std::nullopt, std::nullopt, PageStatus::received, "outlook", nullptr, nullptr, "received"},
  };
  for (const Case& c : cases) {
    const Json config = embedded_config(render_integration_page(c.provider, c.locale, c.theme, c.status));
    EXPECT_EQ(config["provider"], c.want_provider) << c.provider;
    EXPECT_EQ(config["locale"], c.want_locale) << c.provider;
    EXPECT_EQ(config["theme"], c.want_theme) << c.provider;
    EXPECT_EQ(config["status"], c.want_status) << c.provider;
    EXPECT_EQ(config["mode"], "native");
  }
}

TEST(IntegrationPage, CarriesBothLanguagesIconsAndPalettes) {
  const std::string page = render_integration_page("microsoft-todo", "en", "default", PageStatus::received);
  const Json config = embedded_config(page);
  std::vector<std::string> keys;
  for (auto it = config.begin(); it != config.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"appearance", "icons", "locale", "messages", "mode", "provider", "status",
                                            "theme"}));
  EXPECT_EQ(config["messages"]["zh"]["integration_received_title"], "已收到授权");
  EXPECT_EQ(config["messages"]["en"]["integration_error_title"], "Authorization unsuccessful");
  EXPECT_FALSE(config["messages"]["en"].contains("$schema"));
  EXPECT_EQ(config["messages"]["en"].size(), 13u);
  EXPECT_EQ(config["icons"].size(), 8u);
  EXPECT_TRUE(config["icons"]["account"].get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo"));
  EXPECT_TRUE(config["icons"]["todoist"].get<std::string>().starts_with("data:image/svg+xml;base64,"));
  EXPECT_EQ(config["appearance"]["darkThemes"].size(), 5u);
  EXPECT_EQ(page.find("{{"), std::string::npos);
  EXPECT_NE(page.find("[data-theme=dracula]"), std::string::npos) << "the palettes are in the page";
  EXPECT_NE(page.find("--muted-foreground"), std::string::npos);
}

TEST(IntegrationPage, ThemesAndMessagesHelpers) {
  EXPECT_EQ(integration_theme("github"), "github");
  EXPECT_EQ(integration_theme("GitHub"), std::nullopt);
  EXPECT_EQ(integration_theme(std::nullopt), std::nullopt);
  const Json filtered =
      integration_messages(parse_json(R"({"b":"x","integration_z":"1","integration_a":"2"})").value());
  EXPECT_EQ(dump_json(filtered), R"({"integration_a":"2","integration_z":"1"})");
  EXPECT_EQ(load_integration_appearance()["themes"][0], "auto");
}

}  // namespace
}  // namespace zarp::oauth
