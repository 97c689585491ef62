// Agents started in the real sandbox (bubblewrap) as a stand-in shell script
// that reports what it sees: the application's folders must look empty,
// other runs must be hidden, its own run folder and the Cursor folder must
// be there, approval answers read-only, secrets gone. Starts that cannot be
// isolated must be refused before anything runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "sandbox_files.h"
#include "sandbox_net_helper.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/agent/sandbox/net_gate.h"
#include "zarp/system_proxy/fake_system_proxy.h"

namespace zarp::agent::sandbox {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentifier = "org.example.zarp-test";

using testing::read;
using testing::write;

// The stand-in agent: one "key value" line per observation.
constexpr const char* kStandIn = R"SH(#!/bin/sh
data="$1"; shift
for d in "$@"; do printf 'entries %s:%s\n' "$d" "$(ls -A "$d" 2>/dev/null | tr '\n' ' ')"; done
printf 'snapshot %s\n' "$(cat snapshot.json)"
printf 'cursor %s\n' "$(cat "$data/cursor/shared.txt")"
if echo true > answers/approval-1.response.json 2>/dev/null; then echo 'answers writable'; else echo 'answers read-only'; fi
echo leak > "$data/leak.txt"
printf 'secrets %s %s %s\n' "${ZARP_REMOTE_DB_URL-unset}" "${ZARP_REMOTE_DB_TOKEN-unset}" "${GOOGLE_OAUTH_CLIENT_SECRET-unset}"
printf 'kept %s\n' "${ZARP_KEPT-unset}"
printf 'proxy %s %s %s\n' "${HTTPS_PROXY-unset}" "${HTTP_PROXY-unset}" "${NO_PROXY-unset}"
printf 'pwd %s\n' "$(pwd)"
)SH";

// A temporary world: a home with the application's XDG folders, a data
// folder whose name needs quoting, a test data folder, a runtime folder with
// this run's folder and another run's.
class SandboxStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-sandbox-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
    home_ = root_ / "home";
    data_ = root_ / "da\"ta folder";
    test_data_ = root_ / "test-data";
    runtime_ = root_ / "runtime";
    write(home_ / ".local/share" / kIdentifier / "calendar.db", "db");
    write(home_ / ".cache" / kIdentifier / "web-cache", "cache");
    write(home_ / ".config" / kIdentifier / "settings.json", "{}");
    write(home_ / "notes.txt", "the user's own file");
    write(data_ / "google-tokens.json", "secret");
    write(data_ / kCursorFolderName / "shared.txt", "cursor-shared");
    write(test_data_ / "calendar.db", "test db");
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    auto run = folders::run_folder_create(runtime_, "runA");
    ASSERT_TRUE(run.ok()) << run.error();
    run_ = *run;
    write(run_ / "snapshot.json", "{\"tasks\":[]}");
    auto other = folders::run_folder_create(runtime_, "runB");
    ASSERT_TRUE(other.ok());
    write(*other / "snapshot.json", "other run");
    write(root_ / "bin" / "agent.sh", kStandIn, 0755);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(run_ / kAnswersFolderName, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  StartPlaces places(const std::string& sandbox_path) {
    StartPlaces p;
    p.environment = {{"HOME", home_.string()},
                     {"PATH", sandbox_path},
                     {"ZARP_CALENDAR_TEST_DATA_DIR", test_data_.string()},
                     {"ZARP_REMOTE_DB_URL", "https://db.example"},
                     {"ZARP_REMOTE_DB_TOKEN", "token"},
                     {"GOOGLE_OAUTH_CLIENT_SECRET", "oauth"},
                     {"ZARP_KEPT", "kept"}};
    p.data_folder = [this]() -> Result<fs::path> { return data_; };
    p.identifiers = {kIdentifier};
    p.runtime_folder = runtime_;
    p.search_path = [] { return std::string("/usr/bin:/bin"); };
    p.proxy = &proxy_;
    p.net_helper = testing::built_net_helper();
    return p;
  }

  AgentInvocation invocation() {
    return AgentInvocation{{data_.string(), data_.string(), runtime_.string(), test_data_.string(),
                            (home_ / ".local/share" / kIdentifier).string(), (home_ / ".cache" / kIdentifier).string(),
                            (home_ / ".config" / kIdentifier).string(), home_.string()},
                           Json::object(),
                           false};
  }

  std::vector<fs::path> probe_files() {
    std::vector<fs::path> out;
    for (const fs::path& folder : {data_, run_}) {
      for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().starts_with(".agent-sandbox-probe-")) out.push_back(e.path());
      }
    }
    return out;
  }

  fs::path root_, home_, data_, test_data_, runtime_, run_;
  system_proxy::FakeSystemProxy proxy_;
};

std::map<std::string, std::string> report_lines(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t space = line.find(' ');
    lines[line.substr(0, space)] += (space == std::string::npos ? "" : line.substr(space + 1)) + "\n";
  }
  return lines;
}

TEST_F(SandboxStart, AgentSeesOnlyItsRunAndTheCursorFolder) {
  proxy_.settings = system_proxy::ProxySettings{"manual", "proxy.example", 3128, {}};
  // Every agent reaches the network through the gate on its own loopback;
  // the desktop's proxy (which OpenCode would not get) is the gate's way out.
  for (const std::string agent : {"claude", "opencode"}) {
    SCOPED_TRACE(agent);
    auto started =
        agent_command_prepare(places("/usr/bin:/bin"), agent, root_ / "bin" / "agent.sh", invocation(), run_);
    ASSERT_TRUE(started.ok()) << started.error();
    ChildProcess child = std::move(started).value();
    const pid_t pid = child.pid();
    ASSERT_TRUE(child.write_input_and_close("").ok());
    auto out = child.finish();
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_TRUE(out->succeeded()) << out->err;
    auto lines = report_lines(out->out);

    const std::string expected_entries =
        data_.string() + ":cursor \n" +                       // the hidden data folder: only the Cursor mount point
        runtime_.string() + ":zarp-calendar-agent-runA \n" +  // the other run is hidden
        test_data_.string() + ":\n" + (home_ / ".local/share" / kIdentifier).string() + ":\n" +
        (home_ / ".cache" / kIdentifier).string() + ":\n" + (home_ / ".config" / kIdentifier).string() + ":\n" +
        // the home as it was, with the shell start files every home has made
        // (empty) so that the agent cannot make them
        home_.string() + ":.bashrc .cache .config .local .profile notes.txt \n";
    EXPECT_EQ(lines["entries"], expected_entries);
    EXPECT_EQ(lines["snapshot"], "{\"tasks\":[]}\n");
    EXPECT_EQ(lines["cursor"], "cursor-shared\n");
    EXPECT_EQ(lines["answers"], "read-only\n");
    EXPECT_EQ(lines["secrets"], "unset unset unset\n");
    EXPECT_EQ(lines["kept"], "kept\n");
    const std::string gate = lines["proxy"].substr(0, lines["proxy"].find(' '));
    EXPECT_TRUE(gate.starts_with("http://127.0.0.1:")) << gate;
    EXPECT_EQ(lines["proxy"], gate + " " + gate + " unset\n");
    EXPECT_EQ(lines["pwd"], run_.string() + "\n");

    // Writes into hidden folders went nowhere; the real files are intact.
    EXPECT_FALSE(fs::exists(data_ / "leak.txt"));
    EXPECT_EQ(read(data_ / "google-tokens.json"), "secret");
    EXPECT_FALSE(fs::exists(run_ / kAnswersFolderName / "approval-1.response.json"));
    EXPECT_TRUE(probe_files().empty());
    auto owner = folders::owner_record_parse(read(run_ / folders::kOwnerFileName));
    ASSERT_TRUE(owner.ok()) << owner.error();
    EXPECT_EQ(owner->child_pid, static_cast<uint32_t>(pid));
    fs::remove(run_ / folders::kOwnerFileName);
  }
}

// Programs make and remove sockets in /tmp all the time (a bus per
// session, a language server per editor): one that goes while the sandbox
// covers it must not stop the start, nor one replaced at the same path.
TEST_F(SandboxStart, StartsBesideSocketsThatComeAndGoInTmp) {
  std::atomic<bool> churning{true};
  std::thread churn([&] {
    const std::string prefix = "/tmp/zarp-sandbox-churn-" + std::to_string(::getpid()) + "-";
    for (int i = 0; churning; ++i) {
      const std::string path = prefix + std::to_string(i % 4);
      ::unlink(path.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      (void)::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 4; ++i) ::unlink((prefix + std::to_string(i)).c_str());
  });
  struct ChurnEnds {
    std::atomic<bool>& churning;
    std::thread& churn;
    ~ChurnEnds() {
      churning = false;
      churn.join();
    }
  } churn_ends{churning, churn};
  for (int start = 0; start < 8; ++start) {
    SCOPED_TRACE(start);
    auto started =
        agent_command_prepare(places("/usr/bin:/bin"), "claude", root_ / "bin" / "agent.sh", invocation(), run_);
    ASSERT_TRUE(started.ok()) << started.error();
    ChildProcess child = std::move(started).value();
    ASSERT_TRUE(child.write_input_and_close("").ok());
    auto out = child.finish();
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_TRUE(out->succeeded()) << out->err;
    EXPECT_EQ(report_lines(out->out)["snapshot"], "{\"tasks\":[]}\n");
    fs::remove(run_ / folders::kOwnerFileName);
  }
}

TEST_F(SandboxStart, StartsThatCannotBeIsolatedAreRefused) {
  write(root_ / "failing" / "bwrap", "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n",
        0755);
  // Runs the program without hiding anything: /bin/cat reads the probe.
  write(root_ / "open" / "bwrap", "#!/bin/sh\nwhile [ \"$1\" != -- ]; do shift; done\nshift\nexec \"$@\"\n", 0755);
  fs::create_directories(root_ / "empty");
  struct Case {
    std::string name;
    std::string sandbox_path;
    bool home;
    std::string_view text;
  };
  const Case cases[] = {
      {"failing sandbox", (root_ / "failing").string(), true, errors::kIsolationIneffective},
      {"sandbox that hides nothing", (root_ / "open").string(), true, errors::kIsolationIneffective},
      {"no sandbox on the path", (root_ / "empty").string(), true, errors::kIsolationIneffective},
      {"no home folder", "/usr/bin:/bin", false, errors::kNoHome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartPlaces p = places(c.sandbox_path);
    if (!c.home) p.environment.erase("HOME");
    auto started = agent_command_prepare(p, "claude", root_ / "bin" / "agent.sh", invocation(), run_);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), c.text);
    EXPECT_TRUE(probe_files().empty());
    EXPECT_FALSE(fs::exists(data_ / "leak.txt"));  // the agent never ran
    EXPECT_FALSE(fs::exists(run_ / folders::kOwnerFileName));
  }
}

// The real sandbox with one piece of its isolation taken away, each time:
// the check before the start finds every one of them missing.
TEST_F(SandboxStart, TheCheckFindsEachPieceOfIsolationMissing) {
  // A session folder with a bus socket in it, as the desktop has.
  const fs::path xdg = root_ / "xdg";
  fs::create_directories(xdg);
  ::chmod(xdg.c_str(), 0700);
  const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (xdg / "bus").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(bus, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // And a session bus on a path of its own, outside every hidden folder (as
  // dbus-launch makes in /tmp): the sandbox covers the socket itself.
  const fs::path lone_bus_path = root_ / "dbus-lone";
  const int lone_bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un lone_address{};
  lone_address.sun_family = AF_UNIX;
  std::strncpy(lone_address.sun_path, lone_bus_path.c_str(), sizeof lone_address.sun_path - 1);
  ASSERT_EQ(::bind(lone_bus, reinterpret_cast<const sockaddr*>(&lone_address), sizeof lone_address), 0);
  // A /tmp crowded with lone sockets (stale session buses of other programs,
  // as a long-running desktop collects): the covered folders are still checked.
  std::vector<std::pair<int, fs::path>> crowd;
  for (int i = 0; i < 260; ++i) {
    const fs::path path = "/tmp/zarp-sandbox-crowd-" + std::to_string(::getpid()) + "-" + std::to_string(i);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un crowd_address{};
    crowd_address.sun_family = AF_UNIX;
    std::strncpy(crowd_address.sun_path, path.c_str(), sizeof crowd_address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&crowd_address), sizeof crowd_address), 0);
    crowd.emplace_back(fd, path);
  }
  struct CrowdGone {
    std::vector<std::pair<int, fs::path>>& crowd;
    ~CrowdGone() {
      for (auto& [fd, path] : crowd) {
        ::close(fd);
        std::error_code ec;
        fs::remove(path, ec);
      }
    }
  } crowd_gone{crowd};

  struct Case {
    std::string name;
    std::string drop;  // Python list of the words taken out of the options
    std::string add;   // and of those put in front
    bool refused;
  };
  const Case cases[] = {
      {"the sandbox as it is", "[]", "[]", false},
      {"no process namespace", "['--unshare-pid']", "[]", true},
      {"no IPC namespace", "['--unshare-ipc']", "[]", true},
      {"no network namespace", "['--unshare-net']", "[]", true},
      // Unprivileged, the sandbox never has capabilities to drop.
      {"capabilities kept", "['--cap-drop', 'ALL']", "[]", ::geteuid() == 0},
      {"the session folder shown", "['--tmpfs', '" + xdg.string() + "']", "[]", true},
      {"a display variable set", "[]", "['--setenv', 'DISPLAY', ':0']", true},
      {"the lone bus socket shown", "['--ro-bind', '/dev/null', '" + lone_bus_path.string() + "']", "[]", true},
      // Permissions keep an ordinary user from the system anyway.
      {"the system writable", "['--ro-bind', '/', '/']", "['--bind', '/', '/']", ::geteuid() == 0},
      {"a shell start file writable",
       "['--ro-bind', '" + (home_ / ".bashrc").string() + "', '" + (home_ / ".bashrc").string() + "']", "[]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(root_ / "partial" / "bwrap",
          "#!/usr/bin/python3\nimport os, sys\ndrop = " + c.drop + "\nadd = " + c.add +
              "\nargs = sys.argv[1:]\nfor i in range(len(args)):\n"
              "    if drop and args[i:i + len(drop)] == drop:\n        del args[i:i + len(drop)]\n        break\n"
              "os.execv('/usr/bin/bwrap', ['bwrap'] + add + args)\n",
          0755);
    StartPlaces p = places((root_ / "partial").string());
    p.environment["XDG_RUNTIME_DIR"] = xdg.string();
    p.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + lone_bus_path.string();
    auto started = agent_command_prepare(p, "claude", root_ / "bin" / "agent.sh", invocation(), run_);
    EXPECT_TRUE(probe_files().empty());
    if (!c.refused) {
      EXPECT_TRUE(started.ok()) << started.error();
      if (started.ok()) (void)started->kill_and_reap();
      fs::remove(run_ / folders::kOwnerFileName);
      continue;
    }
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), errors::kIsolationIneffective);
    EXPECT_FALSE(fs::exists(run_ / folders::kOwnerFileName));
  }
  ::close(bus);
  ::close(lone_bus);
}

TEST_F(SandboxStart, LegacyMigrationFailureStopsTheStart) {
  StartPlaces p = places("/usr/bin:/bin");
  p.migrate_legacy = [] { return Status(fail("无法读取日历授权：并发状态不可用")); };
  auto started = agent_command_prepare(p, "claude", root_ / "bin" / "agent.sh", invocation(), run_);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "无法读取日历授权：并发状态不可用");
  EXPECT_FALSE(fs::exists(run_ / folders::kOwnerFileName));
}

// A person's local-services list that names an X display's port would hand
// agents the desktop over TCP: the start is refused, whichever address form
// names it.
TEST_F(SandboxStart, ALocalServiceOnADisplayPortStopsTheStart) {
  StartPlaces p = places("/usr/bin:/bin");
  p.environment["DISPLAY"] = ":153";
  for (const char* listed : {"127.0.0.1:6153", "[::1]:6153", "127.0.0.1:11434,127.0.0.1:6153"}) {
    SCOPED_TRACE(listed);
    p.environment[kLocalServicesVariable] = listed;
    auto started = agent_command_prepare(p, "claude", root_ / "bin" / "agent.sh", invocation(), run_);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), errors::kIsolationIneffective);
  }
  p.environment[kLocalServicesVariable] = "127.0.0.1:11434";
  auto started = agent_command_prepare(p, "claude", root_ / "bin" / "agent.sh", invocation(), run_);
  ASSERT_TRUE(started.ok()) << started.error();
  (void)started->kill_and_reap();
}

TEST(DisplayPorts, EveryDisplayOfTheMachineOnEveryAddress) {
  EXPECT_TRUE(display_ports_check({{"DISPLAY", ":153"}}, {}).ok());
  EXPECT_TRUE(display_ports_check({{"DISPLAY", ":153"}}, {{"127.0.0.1", 5999}}).ok());
  EXPECT_FALSE(display_ports_check({{"DISPLAY", ":153"}}, {{"127.0.0.1", 6153}}).ok());
  EXPECT_FALSE(display_ports_check({{"DISPLAY", "localhost:12.0"}}, {{"::1", 6012}}).ok());
  // A display known only by its socket in /tmp/.X11-unix counts as well.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/tmp/.X11-unix", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 2 || name[0] != 'X' || name.find_first_not_of("0123456789", 1) != std::string::npos) continue;
    const int display = std::stoi(name.substr(1));
    EXPECT_FALSE(display_ports_check({}, {{"127.0.0.1", static_cast<uint16_t>(6000 + display)}}).ok()) << name;
  }
}

// A socket folder found in /tmp and gone by the start (its server ended) is
// left out rather than made anew as a mount point in the real /tmp.
TEST(SandboxArgs, WhatIsGoneByTheStartIsLeftOut) {
  char pattern[] = "/tmp/zarp-still-there-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "kept");
  write(root / "kept.sock", "");
  write(root / ".bashrc", "");
  SandboxLayout layout{{root / "kept", root / "gone"}, {root / "kept.sock", root / "gone.sock"}, "", root / "run"};
  layout.read_only = {root / ".bashrc", root / ".zshrc"};
  const SandboxLayout there = still_there(layout);
  EXPECT_EQ(there.hidden, std::vector<fs::path>{root / "kept"});
  EXPECT_EQ(there.hidden_sockets, std::vector<fs::path>{root / "kept.sock"});
  EXPECT_EQ(there.read_only, std::vector<fs::path>{root / ".bashrc"});
  EXPECT_FALSE(fs::exists(root / "gone"));
  fs::remove_all(root);
}

TEST(SandboxArgs, GoldenLists) {
  struct Case {
    std::string name;
    SandboxLayout layout;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> own = {"--die-with-parent",
                                        "--unshare-pid",
                                        "--unshare-ipc",
                                        "--unshare-net",
                                        "--cap-drop",
                                        "ALL",
                                        "--ro-bind",
                                        "/",
                                        "/",
                                        "--dev",
                                        "/dev",
                                        "--proc",
                                        "/proc"};
  auto with_own = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = own;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const Case cases[] = {
      {"folders sorted, nested ones covered by the outer one, sockets outside them covered",
       {{"/run/user/1/app", "/home/u/.local/share/app", "/home/u/.local/share/app/sub", "/home/u/.cache/app",
         "/run/user/1"},
        {"/tmp/dbus-abc", "/run/user/1/bus"},
        "/home/u/.local/share/app/cursor",
        "/run/user/1/app/zarp-calendar-agent-x"},
       with_own({"--tmpfs",
                 "/home/u/.cache/app",  //
                 "--tmpfs",
                 "/home/u/.local/share/app",  //
                 "--tmpfs",
                 "/run/user/1",  //
                 "--ro-bind",
                 "/dev/null",
                 "/tmp/dbus-abc",  //
                 "--bind",
                 "/home/u/.local/share/app/cursor",
                 "/home/u/.local/share/app/cursor",  //
                 "--bind",
                 "/run/user/1/app/zarp-calendar-agent-x",
                 "/run/user/1/app/zarp-calendar-agent-x",  //
                 "--ro-bind",
                 "/run/user/1/app/zarp-calendar-agent-x/answers",
                 "/run/user/1/app/zarp-calendar-agent-x/answers",  //
                 "--chdir",
                 "/run/user/1/app/zarp-calendar-agent-x",
                 "--"})},
      {"a sibling with a common prefix is not nested, no Cursor folder",
       {{"/d/app", "/d/app-other"}, {}, "", "/r/run"},
       with_own({"--tmpfs", "/d/app", "--tmpfs", "/d/app-other",  //
                 "--bind", "/r/run", "/r/run", "--ro-bind", "/r/run/answers", "/r/run/answers", "--chdir", "/r/run",
                 "--"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sandbox_args(c.layout), c.expected);
  }
}

// The agent's own places are writable again over the read-only system and
// its login items read-only again inside them, after the hidden folders, so
// that a login item inside a hidden folder stays hidden.
TEST(SandboxArgs, WritablePlacesThenHiddenThenReadOnlyItems) {
  SandboxLayout layout{{"/home/u/.local/share/app"}, {}, "", "/r/run"};
  layout.writable = {"/home/u", "/tmp"};
  layout.read_only = {"/home/u/.bashrc", "/home/u/.local/share/app/bin", "/home/u/.local/bin"};
  const std::vector<std::string> args = sandbox_args(layout);
  const std::vector<std::string> after_own(args.begin() + 13, args.end());
  EXPECT_EQ(after_own, (std::vector<std::string>{"--bind",
                                                 "/home/u",
                                                 "/home/u",
                                                 "--bind",
                                                 "/tmp",
                                                 "/tmp",
                                                 "--tmpfs",
                                                 "/home/u/.local/share/app",
                                                 "--ro-bind",
                                                 "/home/u/.bashrc",
                                                 "/home/u/.bashrc",
                                                 "--ro-bind",
                                                 "/home/u/.local/bin",
                                                 "/home/u/.local/bin",
                                                 "--bind",
                                                 "/r/run",
                                                 "/r/run",
                                                 "--ro-bind",
                                                 "/r/run/answers",
                                                 "/r/run/answers",
                                                 "--chdir",
                                                 "/r/run",
                                                 "--"}));
}

}  // namespace
}  // namespace zarp::agent::sandbox

namespace zarp::agent::sandbox {
namespace {

TEST(ProgramFolders, OnlyTheApplicationsOwnExistingFoldersNeverAHome) {
  char pattern[] = "/tmp/zarp-folders-XXXXXX";
  const fs::path root = fs::canonical(::mkdtemp(pattern));
  const fs::path home = root / "home";
  fs::create_directories(home / ".local/share" / kIdentifier);
  fs::create_directories(home / ".cache" / kIdentifier);
  fs::create_directories(root / "xdg-config" / kIdentifier);
  fs::create_directories(root / "data");
  fs::create_directories(root / "runtime");
  fs::create_symlink(root / "data", root / "data-link");
  struct Case {
    std::string name;
    Environment env;
    fs::path data;
    std::vector<std::string> identifiers;
    std::vector<fs::path> expected;
  };
  const Case cases[] = {
      {"XDG defaults under HOME; a missing config folder is left out",
       {{"HOME", home.string()}},
       root / "data",
       {kIdentifier},
       {root / "data", root / "runtime", home / ".local/share" / kIdentifier, home / ".cache" / kIdentifier}},
      {"absolute XDG_CONFIG_HOME used, a relative XDG_DATA_HOME ignored",
       {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (root / "xdg-config").string()}, {"XDG_DATA_HOME", "rel"}},
       root / "data",
       {kIdentifier},
       {root / "data", root / "runtime", home / ".local/share" / kIdentifier, home / ".cache" / kIdentifier,
        root / "xdg-config" / kIdentifier}},
      {"links resolved and folders named twice kept once; the test data folder",
       {{"HOME", home.string()}, {"ZARP_CALENDAR_TEST_DATA_DIR", (root / "data-link").string()}},
       root / "data-link",
       {},
       {root / "data", root / "runtime"}},
      {"a test data folder that is the home, and an empty identifier, hide no home",
       {{"HOME", home.string()}, {"ZARP_CALENDAR_TEST_DATA_DIR", home.string()}},
       root / "data",
       {""},
       {root / "data", root / "runtime"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(program_folders(c.env, c.data, c.identifiers, root / "runtime"), c.expected);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace zarp::agent::sandbox
