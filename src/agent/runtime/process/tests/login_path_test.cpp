#include "zarp/agent/process/login_path.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "zarp/testing/processes.h"

namespace zarp::agent {
namespace {

namespace fs = std::filesystem;
using test_support::process_gone;

class TempTree {
 public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "zarp-login-path-XXXXXX").string();
    path_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  ~TempTree() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  void write(const fs::path& name, const std::string& text, bool executable = false) const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name) << text;
    if (executable) fs::permissions(path_ / name, fs::perms::owner_all);
  }
  fs::path folder(const fs::path& name) const {
    fs::create_directories(path_ / name);
    return path_ / name;
  }

 private:
  fs::path path_;
};

// A stand-in login shell: its start-up part, then the probe command run by a
// real shell with the PATH the start-up part set.
std::string fake_shell(const std::string& startup, const std::string& after = "") {
  return "#!/bin/sh\n" + startup + "\n/bin/sh -c \"$2\"\n" + after + "\n";
}

TEST(LoginShellProbe, ReadsThePathBetweenTheMarkers) {
  TempTree temp;
  struct Case {
    std::string name;
    std::string script;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"banners before and after", fake_shell("echo 'Welcome!'; PATH=/fake/a:/fake/b; export PATH", "echo bye"),
       "/fake/a:/fake/b"},
      {"banner on standard error", fake_shell("echo noise >&2; PATH=/fake/c; export PATH"), "/fake/c"},
      {"a PATH with a line feed", fake_shell("PATH='/fake/a\n/fake/b'; export PATH"), std::nullopt},
      {"an empty PATH", fake_shell("PATH=; export PATH"), std::nullopt},
      {"a shell that fails before the probe", "#!/bin/sh\nexit 1\n", std::nullopt},
      {"output without the second marker", "#!/bin/sh\nprintf '__ZARP_AGENT_PATH__/fake/a'\n", std::nullopt},
      {"a result found while the shell keeps running", fake_shell("PATH=/fake/slow; export PATH", "exec sleep 30"),
       "/fake/slow"},
      // More than 4 MiB before the probe runs: the run fails on the limit.
      {"too much output", fake_shell("head -c 4194305 /dev/zero >&2; PATH=/fake/a; export PATH"), std::nullopt},
  };
  int index = 0;
  for (const Case& c : cases) {
    std::string name = "shell" + std::to_string(index++);
    temp.write(name, c.script, true);
    EXPECT_EQ(login_shell_probe((temp.path() / name).string(), "-lc", 5), c.expected) << c.name;
  }
  EXPECT_EQ(login_shell_probe("sh", "-lc", 5), std::nullopt) << "a relative shell name";
  EXPECT_EQ(login_shell_probe("", "-lc", 5), std::nullopt) << "no shell";
  EXPECT_EQ(login_shell_probe((temp.path() / "missing").string(), "-lc", 5), std::nullopt) << "no such shell";
}

TEST(LoginShellProbe, PassesTheFlagAndTheProbeCommand) {
  TempTree temp;
  temp.write("shell", "#!/bin/sh\nPATH=\"/got$1\"; export PATH\n/bin/sh -c \"$2\"\n", true);
  EXPECT_EQ(login_shell_probe((temp.path() / "shell").string(), "-ilc", 5), "/got-ilc");
}

TEST(LoginShellProbe, AHangingShellIsKilledWithItsGroup) {
  TempTree temp;
  fs::path pids = temp.path() / "pids";
  // Waits in its start-up files, with a background child of its own.
  temp.write("shell",
             "#!/bin/sh\nsleep 30 & echo $! >> '" + pids.string() + "'\necho $$ >> '" + pids.string() +
                 "'\nread line < /dev/tty 2>/dev/null; sleep 30\n",
             true);
  LoginPathInputs inputs{.shell = (temp.path() / "shell").string(), .process_path = "/fake/process"};
  // Long enough for a loaded machine to start both shells and their children
  // (all pids are noted before the kill), short enough to keep the test quick.
  inputs.plain_probe_seconds = 3;
  inputs.interactive_probe_seconds = 3;
  std::string path = login_path_discover(inputs);
  EXPECT_EQ(path.substr(0, 14), "/fake/process:") << path;
  std::ifstream in(pids);
  int count = 0;
  for (pid_t pid; in >> pid; ++count) EXPECT_TRUE(process_gone(pid)) << pid;
  EXPECT_EQ(count, 4) << "two probes, each a shell and a background child";
}

TEST(LoginPathDiscover, MergesProbesProcessPathAndExistingFolders) {
  TempTree temp;
  fs::path shell = temp.path() / "shell";
  temp.write("shell", fake_shell("PATH=/fake/b:/fake/a:/fake/b:/fake/a/; export PATH"), true);
  fs::path home = temp.folder("home");
  temp.folder("home/.local/bin");
  temp.folder("home/.cargo/bin");
  fs::path pnpm = temp.folder("pnpm");
  fs::path volta = temp.folder("volta");
  temp.folder("volta/bin");
  temp.folder("bun");  // no bin folder below it

  LoginPathInputs inputs{.shell = shell.string(),
                         .home = home.string(),
                         .process_path = "::/fake/c:/fake/a:",
                         .variables = {{"PNPM_HOME", pnpm.string()},
                                       {"VOLTA_HOME", volta.string()},
                                       {"BUN_INSTALL", (temp.path() / "bun").string()}}};
  // Both probes print the same PATH: every entry once, in the probe's order;
  // a trailing slash makes a different entry.
  std::string expected_start = "/fake/b:/fake/a:/fake/a/:/fake/c:" + pnpm.string() + "/:" + volta.string() +
                               "/bin:" + home.string() + "/.local/bin:" + home.string() + "/.cargo/bin:";
  std::string path = login_path_discover(inputs);
  EXPECT_EQ(path.substr(0, expected_start.size()), expected_start) << path;
  EXPECT_EQ(path.find("/bun"), std::string::npos) << path;
  EXPECT_NE(path.find(":/usr/bin"), std::string::npos) << path;
  EXPECT_EQ(path.find("::"), std::string::npos) << path;

  // Without HOME the home folders are not considered at all.
  inputs.home.reset();
  path = login_path_discover(inputs);
  EXPECT_EQ(path.find(home.string()), std::string::npos) << path;
  EXPECT_NE(path.find(volta.string() + "/bin"), std::string::npos) << path;
}

TEST(LoginPathDiscover, NodeVersionFoldersFollowTheDefaultAlias) {
  struct Case {
    std::string name;
    std::optional<std::string> alias;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"alias 20", "20\n", {"v20.11.0", "v20.9.0", "v22.1.0", "v18.19.0"}},
      {"alias naming a release line", "lts/iron", {"v22.1.0", "v20.11.0", "v20.9.0", "v18.19.0"}},
      {"alias with a leading v and two numbers", " v18.19 ", {"v18.19.0", "v22.1.0", "v20.11.0", "v20.9.0"}},
      {"no alias file", std::nullopt, {"v22.1.0", "v20.11.0", "v20.9.0", "v18.19.0"}},
  };
  for (const Case& c : cases) {
    TempTree temp;
    fs::path home = temp.folder("home");
    for (const char* version : {"v18.19.0", "v20.11.0", "v20.9.0", "v22.1.0"}) {
      temp.folder(fs::path("home/.nvm/versions/node") / version / "bin");
    }
    if (c.alias) temp.write("home/.nvm/alias/default", *c.alias);
    LoginPathInputs inputs{.shell = "", .home = home.string()};
    std::string expected;
    for (const std::string& version : c.order)
      expected += ":" + home.string() + "/.nvm/versions/node/" + version + "/bin";
    std::string path = ":" + login_path_discover(inputs);
    EXPECT_NE(path.find(expected), std::string::npos) << c.name << ": " << path;
  }
}

TEST(LoginPathDiscover, VersionFoldersSortNumbersNotNames) {
  TempTree temp;
  fs::path versions = temp.folder("versions");
  for (const char* name : {"v9.0.0", "v10.0", "v10.0.1", "v10", "nightly", "v10.x"}) temp.folder(versions / name);
  std::vector<fs::path> folders = version_folders(versions, "bin", std::nullopt);
  std::vector<std::string> names;
  for (const fs::path& folder : folders) names.push_back(folder.parent_path().filename().string());
  // v10.0.1 > v10.0 = v10.x (10, 0) > v10 > v9.0.0 > nightly (0): equal
  // versions keep no particular order between them.
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0], "v10.0.1");
  EXPECT_TRUE((names[1] == "v10.0" && names[2] == "v10.x") || (names[1] == "v10.x" && names[2] == "v10.0"));
  EXPECT_EQ(names[3], "v10");
  EXPECT_EQ(names[4], "v9.0.0");
  EXPECT_EQ(names[5], "nightly");
  EXPECT_EQ(folders[0], versions / "v10.0.1" / "bin");
  EXPECT_TRUE(version_folders(temp.path() / "absent", "bin", std::nullopt).empty());
}

TEST(LoginPathDiscover, PreferredVersionNeedsNumbers) {
  TempTree temp;
  struct Case {
    std::string text;
    std::optional<std::vector<std::uint64_t>> expected;
  };
  const std::vector<Case> cases = {
      {"20", std::vector<std::uint64_t>{20}},
      {"  vv20.11.0\n", std::vector<std::uint64_t>{20, 11, 0}},
      {"+18.+2", std::vector<std::uint64_t>{18, 2}},
      {"lts/iron", std::nullopt},
      {"20.", std::nullopt},
      {"18446744073709551616", std::nullopt},  // one past 64 bits
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    temp.write("alias", c.text);
    EXPECT_EQ(preferred_version_read(temp.path() / "alias"), c.expected) << c.text;
  }
  EXPECT_EQ(preferred_version_read(temp.path() / "missing"), std::nullopt);
}

TEST(LoginShellPath, UnsetShellMeansThePasswordDatabaseShell) {
  passwd* entry = ::getpwuid(::getuid());
  std::string expected =
      entry != nullptr && entry->pw_shell != nullptr && entry->pw_shell[0] != '\0' ? entry->pw_shell : "/bin/sh";
  ::unsetenv("SHELL");
  EXPECT_EQ(login_path_inputs_from_environment().shell, expected);
  ::setenv("SHELL", "/bin/\xFF", 1);
  EXPECT_EQ(login_path_inputs_from_environment().shell, expected) << "not valid text";
  ::setenv("SHELL", "/usr/bin/fish", 1);
  EXPECT_EQ(login_path_inputs_from_environment().shell, "/usr/bin/fish");
}

TEST(LoginShellPath, IsCachedUntilRefreshed) {
  TempTree temp;
  fs::path home = temp.folder("home");
  temp.write("shell", fake_shell("PATH=/fake/login; export PATH"), true);
  ::setenv("SHELL", (temp.path() / "shell").c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  std::string first = login_shell_path();
  EXPECT_EQ(first.substr(0, 12), "/fake/login:") << first;
  fs::path local_bin = temp.folder("home/.local/bin");
  EXPECT_EQ(login_shell_path(), first) << "the cached value";
  std::string refreshed = login_shell_path_refresh();
  EXPECT_NE(refreshed.find(local_bin.string()), std::string::npos) << refreshed;
  EXPECT_EQ(login_shell_path(), refreshed);
}

}  // namespace
}  // namespace zarp::agent
