// The environment an agent child gets: secrets removed, the desktop's proxy
// checked before it is handed on, and the settings of OpenCode, Antigravity
// and Cursor.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "zarp/agent/folders/private_files.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/json.h"
#include "zarp/system_proxy/fake_system_proxy.h"

namespace zarp::agent::sandbox {
namespace {

namespace fs = std::filesystem;
using system_proxy::ProxySettings;

std::optional<std::string> get(const Environment& env, const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zarp-agent-env-XXXXXX";
    path = fs::path(::mkdtemp(pattern));
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(AgentEnvironment, BaseDropsSecretsDisplaysAndBusesAndSetsThePath) {
  Environment app = {{"PATH", "/usr/bin"},
                     {"HOME", "/home/u"},
                     {"XDG_RUNTIME_DIR", "/run/user/1"},
                     {"GOOGLE_OAUTH_CLIENT_ID", "id"},
                     {"GOOGLE_OAUTH_CLIENT_SECRET", "s"},
                     {"ZARP_REMOTE_DB_URL", "https://db"},
                     {"ZARP_REMOTE_DB_TOKEN", "t"},
                     {"DISPLAY", ":0"},
                     {"WAYLAND_DISPLAY", "wayland-0"},
                     {"WAYLAND_SOCKET", "5"},
                     {"XAUTHORITY", "/home/u/.Xauthority"},
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"},
                     {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/run/dbus/system_bus_socket"},
                     {"AT_SPI_BUS_ADDRESS", "unix:path=/run/user/1/at-spi/bus"}};
  Environment expected = {{"PATH", "/opt/bin:/usr/bin"}, {"HOME", "/home/u"}, {"XDG_RUNTIME_DIR", "/run/user/1"}};
  EXPECT_EQ(agent_base_environment(app, "/opt/bin:/usr/bin"), expected);
}

TEST(AgentEnvironment, SystemProxyTable) {
  const std::string long_host = std::string(250, 'a') + ".com";  // 254 characters
  struct Case {
    std::string name;
    Environment app;
    std::optional<ProxySettings> settings;
    std::optional<std::string> https_proxy;
    std::optional<std::string> no_proxy;
    int reads;
  };
  const Case cases[] = {
      {"application proxy wins, nothing read",
       {{"HTTPS_PROXY", "http://own:1"}},
       ProxySettings{"manual", "p.example", 8080, {}},
       "http://own:1",
       std::nullopt,
       0},
      {"lower-case all_proxy also wins",
       {{"all_proxy", "socks5://own:1"}},
       ProxySettings{"manual", "p.example", 8080, {}},
       std::nullopt,
       std::nullopt,
       0},
      {"IPv6 host in brackets, exceptions filtered",
       {},
       ProxySettings{"manual",
                     "fd00::1",
                     8080,
                     {" *.corp.example ", "<local>", "", "127.0.0.1", "10.0.0.0/8", "bad host!", "::1",
                      std::string(254, 'b'), "*.corp.example"}},
       "http://[fd00::1]:8080",
       "localhost,127.0.0.1,::1,*.corp.example,10.0.0.0/8",
       1},
      {"IPv4 host as it is",
       {},
       ProxySettings{"manual", "192.168.1.5", 3128, {}},
       "http://192.168.1.5:3128",
       "localhost,127.0.0.1,::1",
       1},
      {"host name with underscore",
       {},
       ProxySettings{"manual", "proxy_1.example", 1, {}},
       "http://proxy_1.example:1",
       "localhost,127.0.0.1,::1",
       1},
      {"the application's exception list is kept",
       {{"no_proxy", "intra"}},
       ProxySettings{"manual", "p.example", 65535, {"x.example"}},
       "http://p.example:65535",
       std::nullopt,
       1},
      {"proxy not manual", {}, ProxySettings{"none", "p.example", 8080, {}}, std::nullopt, std::nullopt, 1},
      {"automatic proxy", {}, ProxySettings{"auto", "p.example", 8080, {}}, std::nullopt, std::nullopt, 1},
      {"port zero", {}, ProxySettings{"manual", "p.example", 0, {}}, std::nullopt, std::nullopt, 1},
      {"port too large", {}, ProxySettings{"manual", "p.example", 65536, {}}, std::nullopt, std::nullopt, 1},
      {"empty host", {}, ProxySettings{"manual", "", 8080, {}}, std::nullopt, std::nullopt, 1},
      {"host with a space", {}, ProxySettings{"manual", "p example", 8080, {}}, std::nullopt, std::nullopt, 1},
      {"host with a URL in it", {}, ProxySettings{"manual", "http://p", 8080, {}}, std::nullopt, std::nullopt, 1},
      {"host too long", {}, ProxySettings{"manual", long_host, 8080, {}}, std::nullopt, std::nullopt, 1},
      {"no settings at all", {}, std::nullopt, std::nullopt, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_proxy::FakeSystemProxy proxy;
    proxy.settings = c.settings;
    Environment child = c.app;
    apply_system_proxy(child, c.app, proxy);
    EXPECT_EQ(get(child, "HTTPS_PROXY"), c.https_proxy);
    EXPECT_EQ(get(child, "NO_PROXY"), c.no_proxy);
    EXPECT_EQ(get(child, "no_proxy"), get(c.app, "no_proxy"));
    EXPECT_EQ(proxy.reads, c.reads);
  }
}

TEST(AgentEnvironment, OpencodeConfigurationTable) {
  const Json definition = Json{{"mode", "primary"}, {"permission", {{"edit", "deny"}}}};
  struct Case {
    std::string name;
    std::optional<std::string> content;
    bool has_definition;
    std::string expected;  // the compact JSON, or the failure text
  };
  const std::string def = dump_json(definition);
  const Case cases[] = {
      {"nothing set", std::nullopt, true, R"({"default_agent":"zarp-calendar","agent":{"zarp-calendar":)" + def + "}}"},
      {"only spaces is absent", "  \n", true,
       R"({"default_agent":"zarp-calendar","agent":{"zarp-calendar":)" + def + "}}"},
      {"other agents kept, the old entry under agents dropped",
       R"({"agent":{"other":{"mode":"x"}},"agents":{"zarp-calendar":1,"keep":2},"theme":"dark"})", true,
       R"({"agent":{"other":{"mode":"x"},"zarp-calendar":)" + def +
           R"(},"agents":{"keep":2},"theme":"dark","default_agent":"zarp-calendar"})"},
      {"an array", "[]", true, std::string(errors::kOpencodeConfigNotObject)},
      {"not JSON", "{", true, std::string(errors::kOpencodeConfigInvalid)},
      {"agent not an object", R"({"agent":3})", true, std::string(errors::kOpencodeAgentNotObject)},
      {"no definition", std::nullopt, false, std::string(errors::kOpencodeNoPermissions)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment app = {{"OPENCODE_PERMISSION", "{}"}};
    if (c.content) app["OPENCODE_CONFIG_CONTENT"] = *c.content;
    Environment child = app;
    AgentInvocation invocation{{}, c.has_definition ? std::optional<Json>(definition) : std::nullopt, false};
    Status s = apply_opencode_environment(child, app, invocation);
    if (s.ok()) {
      EXPECT_EQ(get(child, "OPENCODE_CONFIG_CONTENT"), c.expected);
      EXPECT_FALSE(child.contains("OPENCODE_PERMISSION"));
    } else {
      EXPECT_EQ(s.error(), c.expected);
    }
  }
}

TEST(AgentEnvironment, AntigravityTable) {
  TempDir t;
  write_file(t.path / "full" / "antigravity-acp", "#!/bin/sh\n");
  write_file(t.path / "full" / "localharness_external", "");
  fs::create_symlink(t.path / "full" / "antigravity-acp", t.path / "link-to-acp");
  write_file(t.path / "half" / "antigravity-acp", "#!/bin/sh\n");
  fs::create_directories(t.path / "half" / "localharness_external");  // a folder is no harness
  struct Case {
    std::string name;
    fs::path program;
    Environment app;
    std::string expected_home;  // the GEMINI_HOME given, or the failure text
  };
  const fs::path home = t.path / "home";
  const Case cases[] = {
      {"through a link, home from HOME",
       t.path / "link-to-acp",
       {{"HOME", home.string()}},
       (home / ".gemini" / "zarp-calendar").string()},
      {"GEMINI_HOME first",
       t.path / "full" / "antigravity-acp",
       {{"HOME", home.string()}, {"GEMINI_HOME", (t.path / "gem").string()}},
       (t.path / "gem" / "zarp-calendar").string()},
      {"USERPROFILE last",
       t.path / "full" / "antigravity-acp",
       {{"USERPROFILE", (t.path / "prof").string()}},
       (t.path / "prof" / ".gemini" / "zarp-calendar").string()},
      {"no home", t.path / "full" / "antigravity-acp", {}, std::string(errors::kAntigravityNoHome)},
      {"harness missing",
       t.path / "half" / "antigravity-acp",
       {{"HOME", home.string()}},
       std::string(errors::kAntigravityNoHarness)},
      {"program missing", t.path / "gone", {{"HOME", home.string()}}, std::string(errors::kAntigravityPathUnreadable)},
      // An agent's link in place of the folder: refused, its target untouched.
      {"a planted link",
       t.path / "full" / "antigravity-acp",
       {{"GEMINI_HOME", (t.path / "planted").string()}},
       std::string(errors::kAntigravityCannotProtect)},
  };
  fs::create_directories(t.path / "planted");
  fs::create_directories(t.path / "victim");
  ::chmod((t.path / "victim").c_str(), 0755);
  fs::create_symlink(t.path / "victim", t.path / "planted" / "zarp-calendar");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment child = c.app;
    Status s = apply_antigravity_environment(child, c.app, c.program);
    if (!s.ok()) {
      EXPECT_EQ(s.error(), c.expected_home);
      continue;
    }
    EXPECT_EQ(get(child, "GEMINI_HOME"), c.expected_home);
    EXPECT_EQ(get(child, "ANTIGRAVITY_HARNESS_PATH"), (t.path / "full" / "localharness_external").string());
    struct stat st {};
    ASSERT_EQ(::stat(c.expected_home.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  EXPECT_EQ(fs::status(t.path / "victim").permissions(), fs::perms(0755));
}

TEST(AgentEnvironment, CursorConfigurationFolder) {
  struct Case {
    std::string name;
    std::optional<std::string> cli_config;
    bool own_config_dir;
    std::optional<std::string> written;  // the folder's cli-config.json; nothing: no folder given
  };
  const Case cases[] = {
      {"network setting added, others kept", R"({"network":{"proxy":"x"},"v":1})", false,
       R"({"network":{"proxy":"x","useHttp1ForAgent":true},"v":1})"},
      {"network inserted", R"({"v":1})", false, R"({"v":1,"network":{"useHttp1ForAgent":true}})"},
      {"no user configuration", std::nullopt, false, std::nullopt},
      {"configuration not an object", "[1]", false, std::nullopt},
      {"network not an object", R"({"network":true})", false, std::nullopt},
      {"the application has its own folder", R"({"v":1})", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const fs::path home = t.path / "home", run = t.path / "run", data = t.path / "data";
    fs::create_directories(run);
    fs::create_directories(data);
    if (c.cli_config) write_file(home / ".cursor" / "cli-config.json", *c.cli_config);
    write_file(home / ".cursor" / "statsig-cache.json", "statsig");
    Environment app = {{"HOME", home.string()}};
    if (c.own_config_dir) app["CURSOR_CONFIG_DIR"] = "/elsewhere";
    Environment child = app;
    apply_cursor_environment(child, app, run, data);
    const fs::path own = run / "cursor-config";
    if (!c.written) {
      EXPECT_EQ(get(child, "CURSOR_CONFIG_DIR"), get(app, "CURSOR_CONFIG_DIR"));
      continue;
    }
    EXPECT_EQ(get(child, "CURSOR_CONFIG_DIR"), own.string());
    std::ifstream in(own / "cli-config.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), *c.written);
    EXPECT_EQ(fs::read_symlink(own / folders::kSessionsLinkName), data / "cursor" / "acp-sessions");
    EXPECT_TRUE(fs::is_directory(data / "cursor" / "acp-sessions"));
    EXPECT_TRUE(fs::exists(own / "statsig-cache.json"));
    EXPECT_FALSE(fs::exists(own / "agent-cli-state.json"));  // missing in the user's folder: skipped
  }
}

}  // namespace
}  // namespace zarp::agent::sandbox
