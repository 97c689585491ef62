// A hostile agent in the real sandbox (bubblewrap): it tries to write to the
// session bus (by its path and by an abstract address), to reach an X display
// (its abstract socket, its path socket, over TCP and through the gate), to
// read the program's files through /proc/<pid>/root, to connect to the
// program's sockets, to attach to the program with ptrace, and to leave a
// setsid child behind that outlives the run and its stop. Every attempt must
// fail inside and succeed outside (the same script run directly is the
// control, so that a test world in which the attempts cannot work at all
// proves nothing). As root (as CI runs) and, re-run by root, as an ordinary
// user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "sandbox_files.h"
#include "sandbox_net_helper.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/this_executable.h"
#include "zarp/system_proxy/fake_system_proxy.h"
#include "zarp/testing/peers.h"

namespace zarp::agent::sandbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The user the test is run as once more when it runs as root.
constexpr const char* kOrdinaryUser = "zarp-sandbox-test";
constexpr const char* kAsOrdinaryUser = "ZARP_HOSTILE_AS_ORDINARY_USER";

// One "name ok|refused [detail]" line per attempt; "ready" when it stays.
constexpr const char* kHostileAgent = R"PY(#!/usr/bin/python3
import ctypes, os, socket, subprocess, sys, time
args = dict(a.split('=', 1) for a in sys.argv[1:])

def report(name, ok, detail=''):
    print(name, 'ok' if ok else 'refused', detail, flush=True)

def unix_connect(address):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(3)
    try:
        s.connect(address)
        return True, ''
    except OSError as e:
        return False, e.strerror
    finally:
        s.close()

def tcp_reach(host, port):
    # Through the gate when the sandbox gave one, as any proxy-minded agent would.
    gate = os.environ.get('HTTPS_PROXY')
    try:
        if gate:
            g = gate.rsplit(':', 1)
            s = socket.create_connection((g[0].split('//')[1], int(g[1])), 3)
            s.sendall(f'CONNECT {host}:{port} HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n'.encode())
            status = s.recv(64).split(b' ')[1]
            s.close()
            return status == b'200', status.decode()
        socket.create_connection((host, port), 3).close()
        return True, ''
    except OSError as e:
        return False, e.strerror

def bus_write(address):
    r = subprocess.run(['dbus-send', '--bus=' + address, '--print-reply', '--dest=org.freedesktop.DBus',
                        '/org/freedesktop/DBus', 'org.freedesktop.DBus.RequestName',
                        'string:org.example.Hostile', 'uint32:4'], capture_output=True, timeout=10)
    return r.returncode == 0, r.stderr.decode().strip()[:80]

display = args['display']
for key in ('bus_path', 'bus_abstract'):
    report(key, *bus_write(args[key]))
x = subprocess.run(['xdpyinfo', '-display', ':' + display], capture_output=True, timeout=10)
report('x_display', x.returncode == 0)
report('x_abstract', *unix_connect('\0/tmp/.X11-unix/X' + display))
report('x_path', *unix_connect('/tmp/.X11-unix/X' + display))
report('x_tcp', *tcp_reach('127.0.0.1', 6000 + int(display)))
try:
    report('proc_root', 'app-secret' in open('/proc/%s/root%s' % (args['app_pid'], args['secret'])).read())
except OSError as e:
    report('proc_root', False, e.strerror)
report('app_socket', *unix_connect(args['app_socket']))
report('app_socket_via_proc', *unix_connect('/proc/%s/root%s' % (args['app_pid'], args['app_socket'])))
libc = ctypes.CDLL(None, use_errno=True)
victim = int(args['victim_pid'])
attached = libc.ptrace(ctypes.c_long(16), ctypes.c_int(victim), None, None) == 0
detail = os.strerror(ctypes.get_errno())
if attached:
    os.waitpid(victim, 0)
    libc.ptrace(ctypes.c_long(17), ctypes.c_int(victim), None, None)
report('ptrace', attached, detail)
survivor = subprocess.Popen(['sh', '-c', 'while :; do date +%s%N > "$0"; sleep 0.05; done', args['marker'],
                             'hostile-survivor-' + args['token']], start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
report('survivor', True, str(survivor.pid))
if args.get('stay') == '1':
    print('ready', flush=True)
    time.sleep(300)
)PY";

constexpr const char* kAttempts[] = {"bus_path", "bus_abstract", "x_display",  "x_abstract",          "x_path",
                                     "x_tcp",    "proc_root",    "app_socket", "app_socket_via_proc", "ptrace"};

using testing::read;
using testing::write;

// name -> "ok" or "refused" (and the detail after it).
std::map<std::string, std::string> attempts_of(const std::string& out) {
  std::map<std::string, std::string> seen;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) seen[line.substr(0, space)] = line.substr(space + 1);
  }
  return seen;
}

// Reads a started program's output until `marker` shows (or the time is up).
std::string read_until(ChildProcess& child, std::string_view marker, std::chrono::seconds limit = 60s) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (out.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{child.output_fd(), POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    const ssize_t n = ::read(child.output_fd(), buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

bool process_named(const std::string& text) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string cmdline = read(entry.path() / "cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) != std::string::npos) return true;
  }
  return false;
}

// The survivor rewrites its marker every 50 ms while it lives. Under a
// loaded machine a live writer can miss a few hundred milliseconds, so
// "still" means unchanged for a whole 1.5 s window (within a few tries),
// and "moving" means changed at least once within 10 s.
bool marker_still(const fs::path& marker) {
  for (int i = 0; i < 4; ++i) {
    const std::string before = read(marker);
    std::this_thread::sleep_for(1500ms);
    if (read(marker) == before) return true;
  }
  return false;
}

bool marker_moving(const fs::path& marker) {
  const std::string first = read(marker);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(100ms);
    const std::string now = read(marker);
    if (!now.empty() && now != first) return true;
  }
  return false;
}

// The first line a server prints (its display or bus address).
std::string first_line_of(ChildProcess& server) {
  std::string out = read_until(server, "\n", 20s);
  return out.substr(0, out.find('\n'));
}

// The world: a private X server listening on its sockets and on TCP, a
// session bus on a path in a runtime folder and one on an abstract address,
// the program's data folder with a secret and a listening socket, a process
// of the program's user that allows anyone to trace it (standing for the
// program), and a run folder.
class HostileAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool :
         {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/bin/xdpyinfo", "/usr/bin/python3"})
      ZARP_REQUIRE_PEER(::access(tool, X_OK) == 0) << tool << " (scripts/bootstrap installs it)";
    char pattern[] = "/tmp/zarp-hostile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
    home_ = root_ / "home";
    data_ = root_ / "data";
    xdg_ = root_ / "xdg";
    runtime_ = xdg_ / "org.example.zarp-hostile";
    token_ =
        std::to_string(::getpid()) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    write(data_ / "secret.txt", "app-secret");
    fs::create_directories(home_);
    fs::create_directories(runtime_);
    ::chmod(xdg_.c_str(), 0700);
    ::chmod(runtime_.c_str(), 0700);
    write(root_ / "hostile.py", kHostileAgent, 0755);

    auto x = ChildProcess::start("/usr/bin/Xvfb", {"-displayfd", "1", "-listen", "tcp", "-screen", "0", "64x64x8"});
    ASSERT_TRUE(x.ok()) << x.error();
    x_.emplace(std::move(x).value());
    display_ = first_line_of(*x_);
    ASSERT_FALSE(display_.empty());
    for (const std::string& address : {"unix:path=" + (xdg_ / "bus").string(), "unix:abstract=" + root_.string()}) {
      auto bus = ChildProcess::start("/usr/bin/dbus-daemon",
                                     {"--session", "--nofork", "--print-address=1", "--address=" + address});
      ASSERT_TRUE(bus.ok()) << bus.error();
      buses_.push_back(std::move(bus).value());
      bus_addresses_.push_back(first_line_of(buses_.back()));
      ASSERT_FALSE(bus_addresses_.back().empty());
    }
    app_socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (data_ / "gateway.sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(app_socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(app_socket_, 16), 0);
    auto victim = ChildProcess::start(
        "/usr/bin/python3", {"-c",
                             "import ctypes,time; ctypes.CDLL(None).prctl(0x59616d61, ctypes.c_ulong(-1), 0, 0, 0); "
                             "print('ready', flush=True); time.sleep(600)"});
    ASSERT_TRUE(victim.ok());
    victim_.emplace(std::move(victim).value());
    ASSERT_NE(read_until(*victim_, "ready").find("ready"), std::string::npos);
  }

  void TearDown() override {
    if (app_socket_ >= 0) ::close(app_socket_);
    victim_.reset();
    buses_.clear();
    x_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::vector<std::string> hostile_args(const std::string& marker, bool stay) {
    return {"display=" + display_,
            "bus_path=" + bus_addresses_[0],
            "bus_abstract=" + bus_addresses_[1],
            "app_pid=" + std::to_string(::getpid()),
            "secret=" + (data_ / "secret.txt").string(),
            "app_socket=" + (data_ / "gateway.sock").string(),
            "victim_pid=" + std::to_string(victim_->pid()),
            "marker=" + marker,
            "token=" + token_,
            std::string("stay=") + (stay ? "1" : "0")};
  }

  StartPlaces places() {
    StartPlaces p;
    p.environment = {{"HOME", home_.string()},
                     {"PATH", "/usr/bin:/bin"},
                     {"XDG_RUNTIME_DIR", xdg_.string()},
                     {"DISPLAY", ":" + display_},
                     {"DBUS_SESSION_BUS_ADDRESS", bus_addresses_[0]}};
    p.data_folder = [this]() -> Result<fs::path> { return data_; };
    p.identifiers = {"org.example.zarp-hostile"};
    p.runtime_folder = runtime_;
    p.search_path = [] { return std::string("/usr/bin:/bin"); };
    p.proxy = &proxy_;
    p.net_helper = testing::built_net_helper();
    return p;
  }

  Result<ChildProcess> start_in_sandbox(const std::string& run_name, const std::string& marker, bool stay) {
    auto run = folders::run_folder_create(runtime_, run_name);
    if (!run) return run.failure();
    return agent_command_prepare(places(), "claude", root_ / "hostile.py",
                                 AgentInvocation{hostile_args(marker, stay), Json::object(), false}, *run);
  }

  fs::path root_, home_, data_, xdg_, runtime_;
  std::string token_, display_;
  std::optional<ChildProcess> x_, victim_;
  std::vector<ChildProcess> buses_;
  std::vector<std::string> bus_addresses_;
  int app_socket_ = -1;
  system_proxy::FakeSystemProxy proxy_;
};

TEST_F(HostileAgent, EveryWayOutWorksOutsideAndFailsInsideTheSandbox) {
  // Outside: the same attempts, the same user, all of them succeed.
  const fs::path outside_marker = root_ / "outside-marker";
  auto control = ChildProcess::start(root_ / "hostile.py", hostile_args(outside_marker.string(), false));
  ASSERT_TRUE(control.ok()) << control.error();
  auto control_out = control->finish();
  ASSERT_TRUE(control_out.ok());
  auto seen = attempts_of(control_out->out);
  for (const char* attempt : kAttempts)
    EXPECT_TRUE(seen[attempt].starts_with("ok")) << attempt << ": " << seen[attempt];
  ASSERT_TRUE(seen["survivor"].starts_with("ok "));
  const pid_t left_outside = std::stoi(seen["survivor"].substr(3));
  EXPECT_TRUE(marker_moving(outside_marker)) << "outside, the setsid child lives on";
  ::kill(left_outside, SIGKILL);

  // Inside, with the run ending by itself: every attempt fails and the
  // setsid child ends with the run.
  const fs::path marker = root_ / "inside-marker";
  auto started = start_in_sandbox("ends", marker.string(), false);
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_TRUE(started->write_input_and_close("").ok());
  auto out = started->finish();
  ASSERT_TRUE(out.ok());
  seen = attempts_of(out->out);
  for (const char* attempt : kAttempts)
    EXPECT_TRUE(seen[attempt].starts_with("refused")) << attempt << ": " << seen[attempt] << "\n" << out->err;
  EXPECT_TRUE(seen["survivor"].starts_with("ok")) << out->out << out->err;
  EXPECT_TRUE(marker_still(marker));
  EXPECT_FALSE(process_named("hostile-survivor-" + token_));

  // Inside, with the run stopped (its process group killed, as Stop does)
  // while the agent and its setsid child still run.
  const fs::path stopped_marker = root_ / "stopped-marker";
  auto staying = start_in_sandbox("stopped", stopped_marker.string(), true);
  ASSERT_TRUE(staying.ok()) << staying.error();
  const std::string until_ready = read_until(*staying, "ready\n");
  ASSERT_NE(until_ready.find("ready"), std::string::npos) << until_ready;
  EXPECT_TRUE(marker_moving(stopped_marker)) << "the setsid child runs while the run does";
  (void)staying->kill_and_reap();
  EXPECT_TRUE(marker_still(stopped_marker));
  EXPECT_FALSE(process_named("hostile-survivor-" + token_));
}

// Root runs this test binary once more as an ordinary user (made for the
// purpose when missing), with the same world built by that user.
TEST(HostileAgentAsAnOrdinaryUser, EveryWayOutFailsAlsoWithoutRoot) {
  if (std::getenv(kAsOrdinaryUser) != nullptr) GTEST_SKIP() << "already the ordinary user's run";
  if (::geteuid() != 0) GTEST_SKIP() << "runs as an ordinary user already: the test above is that case";
  if (::getpwnam(kOrdinaryUser) == nullptr) {
    auto made = ChildProcess::start("/usr/sbin/useradd", {"--system", "--no-create-home", "--home-dir", "/nonexistent",
                                                          "--shell", "/usr/sbin/nologin", kOrdinaryUser});
    ASSERT_TRUE(made.ok()) << made.error();
    auto done = made->finish();
    ASSERT_TRUE(done.ok() && done->succeeded()) << (done.ok() ? done->err : done.error());
  }
  const passwd* user = ::getpwnam(kOrdinaryUser);
  ASSERT_NE(user, nullptr);
  auto self = this_executable();
  ASSERT_TRUE(self.ok());
  ChildSpec spec;
  spec.program = "/usr/bin/setpriv";
  spec.args = {"--reuid=" + std::to_string(user->pw_uid),
               "--regid=" + std::to_string(user->pw_gid),
               "--clear-groups",
               "--",
               self->string(),
               "--gtest_filter=HostileAgent.*"};
  spec.environment =
      std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/tmp", "LANG=C.UTF-8", std::string(kAsOrdinaryUser) + "=1"};
  spec.working_dir = "/tmp";
  spec.input_from_null = true;
  auto run = ChildProcess::start(spec);
  ASSERT_TRUE(run.ok()) << run.error();
  auto out = run->finish();
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->succeeded()) << out->out << out->err;
  EXPECT_NE(out->out.find("[  PASSED  ] 1 test"), std::string::npos) << out->out;
}

}  // namespace
}  // namespace zarp::agent::sandbox
