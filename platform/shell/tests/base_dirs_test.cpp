/*
 * Checks how names such as appData become folders, following the XDG rules on Linux.
 * resolve_base_dir reads its surroundings through the two functions of a BaseDirEnv, which
 * fake_env fills from maps, so the results do not depend on the machine's own variables or
 * folders.
 */
#include "base_dirs.h"

#include <gtest/gtest.h>

#include <map>

namespace zarp::shell {
namespace {

BaseDirEnv fake_env(std::map<std::string, std::string> vars, std::map<std::string, std::string> user = {}) {
  BaseDirEnv env;
  // The maps are captured by value because the functions outlive fake_env's parameters. A missing
  // name gives nullopt, while a variable set to an empty string is returned as such.
  env.getenv = [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  env.user_dir = [user](std::string_view kind) -> std::optional<std::string> {
    auto it = user.find(std::string(kind));
    if (it == user.end()) return std::nullopt;
    return it->second;
  };
  return env;
}

TEST(BaseDirs, XdgDefaultsUnderHome) {
  // The slash at the end of HOME must not be doubled in the results: /home/u/ gives
  // /home/u/.cache.
  auto env = fake_env({{"HOME", "/home/u/"}});
  const std::pair<const char*, const char*> cases[] = {
      {"home", "/home/u"},
      {"data", "/home/u/.local/share"},
      {"config", "/home/u/.config"},
      {"cache", "/home/u/.cache"},
      {"temp", "/tmp"},
      {"appData", "/home/u/.local/share/app.zarp.test"},
      {"appLocalData", "/home/u/.local/share/app.zarp.test"},
      {"appConfig", "/home/u/.config/app.zarp.test"},
      {"appCache", "/home/u/.cache/app.zarp.test"},
      {"appLog", "/home/u/.local/share/app.zarp.test/logs"},
  };
  for (auto [name, path] : cases) {
    auto dir = resolve_base_dir(name, "app.zarp.test", env);
    ASSERT_TRUE(dir) << name;
    EXPECT_EQ(dir.value(), path) << name;
  }
}

TEST(BaseDirs, XdgVariablesWinUnlessRelative) {
  // An XDG variable counts only as an absolute path. /data/ with the id gives /data/id, while the
  // relative config path and the empty cache path fall back to the defaults under HOME.
  auto env = fake_env({{"HOME", "/home/u"},
                       {"XDG_DATA_HOME", "/data/"},
                       {"XDG_CONFIG_HOME", "relative/config"},
                       {"XDG_CACHE_HOME", ""},
                       {"TMPDIR", "/scratch"},
                       {"XDG_RUNTIME_DIR", "/run/user/1"}},
                      {{"document", "/home/u/Docs"}});
  EXPECT_EQ(resolve_base_dir("appData", "id", env).value(), "/data/id");
  EXPECT_EQ(resolve_base_dir("config", "id", env).value(), "/home/u/.config");
  EXPECT_EQ(resolve_base_dir("cache", "id", env).value(), "/home/u/.cache");
  EXPECT_EQ(resolve_base_dir("temp", "id", env).value(), "/scratch");
  EXPECT_EQ(resolve_base_dir("runtime", "id", env).value(), "/run/user/1");
  EXPECT_EQ(resolve_base_dir("document", "id", env).value(), "/home/u/Docs");
}

TEST(BaseDirs, FailuresNameTheProblem) {
  // Folders with a default under HOME blame HOME when it is unset. runtime and download have no
  // default, so without a value they are reported as unknown, as is Home, since names are
  // case-sensitive.
  auto env = fake_env({});
  EXPECT_EQ(resolve_base_dir("home", "id", env).error(), "the home folder is unknown (HOME is unset)");
  EXPECT_EQ(resolve_base_dir("appData", "id", env).error(), "the home folder is unknown (HOME is unset)");
  EXPECT_EQ(resolve_base_dir("runtime", "id", env).error(), "unknown base directory: runtime");
  EXPECT_EQ(resolve_base_dir("download", "id", env).error(), "unknown base directory: download");
  EXPECT_EQ(resolve_base_dir("Home", "id", env).error(), "unknown base directory: Home");
  EXPECT_EQ(resolve_base_dir("temp", "id", env).value(), "/tmp");  // needs no HOME
}

}  // namespace
}  // namespace zarp::shell
