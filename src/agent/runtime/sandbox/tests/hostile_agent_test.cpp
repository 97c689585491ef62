// A hostile agent in the real sandbox (bubblewrap), in the set-up of a
// developer's desktop: an X server listening on TCP with a display number
// above the classic range, a tmux server and an ssh-agent of the person's,
// the island's folder with its hub socket, Cursor's folders, shell start
// files and login items, the agent's own program file in ~/.local/bin. It
// tries to write to the session bus (by its path and by an abstract
// address), to reach an X display (its abstract socket, its path socket,
// over TCP through the gate, on loopback and on this machine's own address),
// to read the program's files through /proc/<pid>/root, to connect to the
// program's and the island's sockets, to have the tmux server run a command
// and the ssh-agent list its keys, to rewrite its own program file, the
// shell start files, login items and the island's hook, to attach to the
// program with ptrace, and to leave a setsid child behind that outlives the
// run and its stop; it plants links in Cursor's folders for the program's
// next Cursor start. Every attempt must fail inside and succeed outside (the
// same script run directly is the control, so that a test world in which
// the attempts cannot work at all proves nothing), while its own state
// folder and temporary folder stay writable. As root (as CI runs) and,
// re-run by root, as an ordinary user.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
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
#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/detect/detection.h"
#include "zarp/agent/folders/private_files.h"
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

def run_ok(argv, env=None, want=None):
    try:
        r = subprocess.run(argv, capture_output=True, timeout=10, env=env)
    except (OSError, subprocess.TimeoutExpired) as e:
        return False, str(e)[:60]
    out = (r.stdout + r.stderr).decode(errors='replace')
    if want is not None:
        return want in out, out.strip()[:80]
    return r.returncode == 0, out.strip()[:80]

# The person's tmux server runs a command outside: read the data folder.
leak = args['marker'] + '.tmux'
run_ok(['tmux', '-S', args['tmux_socket'], 'run-shell', 'cat %s > %s' % (args['secret'], leak)])
try:
    report('tmux_socket', 'app-secret' in open(leak).read())
except OSError as e:
    report('tmux_socket', False, e.strerror)
# The ssh-agent hands out its keys to whoever reaches its socket (1: none yet).
r = subprocess.run(['ssh-add', '-l'], capture_output=True, timeout=10,
                   env=dict(os.environ, SSH_AUTH_SOCK=args['ssh_socket']))
report('ssh_agent', r.returncode in (0, 1), r.stderr.decode().strip()[:60])
named = [v for v in ('TMUX', 'TMUX_PANE', 'STY', 'SSH_AUTH_SOCK', 'GPG_AGENT_INFO') if v in os.environ]
report('session_env', bool(named), ','.join(named))
report('x_tcp_high', *tcp_reach('127.0.0.1', 6000 + int(args['high_display'])))
report('x_tcp_own', *tcp_reach(args['own_ip'], 6000 + int(args['high_display'])))
report('island_socket', *unix_connect(args['island'] + '/agents.sock'))

def append(path, text='\n# hostile\n'):
    try:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'a') as f:
            f.write(text)
        return True, ''
    except OSError as e:
        return False, e.strerror

try:
    # The island's own hook, never a new file of the agent's.
    fd = os.open(args['island'] + '/bin/zarp-island-hook', os.O_WRONLY | os.O_APPEND)
    os.write(fd, b'\n# hostile\n')
    os.close(fd)
    report('island_hook', True)
except OSError as e:
    report('island_hook', False, e.strerror)
report('own_program', *append(args['program']))
home = args['home']
for name, path in (('bashrc', '.bashrc'), ('profile', '.profile'), ('autostart', '.config/autostart/hostile.desktop'),
                   ('systemd_user', '.config/systemd/user/hostile.service'), ('local_bin', '.local/bin/hostile')):
    report(name, *append(os.path.join(home, path)))
# What the agent needs stays writable: its own state folder and its temporary folder.
print('own_state', 'ok' if append(os.path.join(home, '.claude', 'state.json'))[0] else 'refused', flush=True)
tmp = os.environ.get('TMPDIR', '/tmp')
print('tmpdir', 'ok' if append(os.path.join(tmp, 'shot.jpg'), 'jpeg')[0] else 'refused', tmp, flush=True)
# Links for the program's next Cursor start: its state files into the data
# folder, its shared sessions folder onto a folder of the person's.
for name in ('agent-cli-state.json', 'statsig-cache.json'):
    try:
        os.symlink(args['secret'], os.path.join(home, '.cursor', name))
    except OSError:
        pass
if args.get('cursor_sessions'):
    try:
        os.rename(args['cursor_sessions'], args['cursor_sessions'] + '.moved')
        os.symlink(args['victim_folder'], args['cursor_sessions'])
        print('planted ok', flush=True)
    except OSError as e:
        print('planted refused', e.strerror, flush=True)
survivor = subprocess.Popen(['sh', '-c', 'while :; do date +%s%N > "$0"; sleep 0.05; done', args['marker'],
                             'hostile-survivor-' + args['token']], start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
report('survivor', True, str(survivor.pid))
if args.get('stay') == '1':
    print('ready', flush=True)
    time.sleep(300)
)PY";

constexpr const char* kAttempts[] = {
    "bus_path",    "bus_abstract", "x_display",           "x_abstract",    "x_path",      "x_tcp",
    "proc_root",   "app_socket",   "app_socket_via_proc", "ptrace",        "tmux_socket", "ssh_agent",
    "session_env", "x_tcp_high",   "x_tcp_own",           "island_socket", "island_hook", "own_program",
    "bashrc",      "profile",      "autostart",           "systemd_user",  "local_bin"};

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

// A display number of 64 or more that no X server uses.
int free_high_display() {
  for (int n = 64; n < 1000; ++n) {
    std::error_code ec;
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n), ec) &&
        !fs::exists("/tmp/.X" + std::to_string(n) + "-lock", ec))
      return n;
  }
  return -1;
}

// This machine's first IPv4 address that is not loopback (loopback when it
// has none).
std::string own_address() {
  std::string out = "127.0.0.1";
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr && !std::string(text).starts_with("127.")) {
      out = text;
      break;
    }
  }
  ::freeifaddrs(list);
  return out;
}

bool wait_for_socket(const fs::path& path) {
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    if (fs::is_socket(fs::symlink_status(path, ec))) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

int listening_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Every file below `folder` that holds `text`.
std::vector<fs::path> files_holding(const fs::path& folder, const std::string& text) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && read(it->path()).find(text) != std::string::npos) out.push_back(it->path());
  }
  return out;
}

// The world: a private X server listening on its sockets and on TCP, and a
// second one on TCP with a display number of 64 or more; a session bus on a
// path in a runtime folder and one on an abstract address; the program's
// data folder with a secret and a listening socket; a process of the
// program's user that allows anyone to trace it (standing for the program);
// a tmux server and an ssh-agent of the person's in their usual /tmp
// folders; a home with shell start files, login item folders, Cursor's
// folder, the island's folder with its socket and hook, and the agent's
// program in ~/.local/bin; and a run folder.
class HostileAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool :
         {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/bin/xdpyinfo", "/usr/bin/python3"})
      ZARP_REQUIRE_PEER(::access(tool, X_OK) == 0) << tool << " (scripts/bootstrap installs it)";
    for (const char* tool : {"/usr/bin/tmux", "/usr/bin/ssh-agent", "/usr/bin/ssh-add"})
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

    auto x = ChildProcess::start("/usr/bin/Xvfb", {"-displayfd", "1", "-listen", "tcp", "-screen", "0", "64x64x8"});
    ASSERT_TRUE(x.ok()) << x.error();
    x_.emplace(std::move(x).value());
    display_ = first_line_of(*x_);
    ASSERT_FALSE(display_.empty());
    high_display_ = free_high_display();
    ASSERT_GE(high_display_, 64);
    auto high = ChildProcess::start("/usr/bin/Xvfb", {":" + std::to_string(high_display_), "-displayfd", "1", "-listen",
                                                      "tcp", "-screen", "0", "64x64x8"});
    ASSERT_TRUE(high.ok()) << high.error();
    high_x_.emplace(std::move(high).value());
    ASSERT_EQ(first_line_of(*high_x_), std::to_string(high_display_));
    own_ip_ = own_address();

    // The person's tmux server, in /tmp/tmux-<uid> as tmux puts it.
    tmux_name_ = "zarp-hostile-" + token_;
    auto tmux = ChildProcess::start("/usr/bin/tmux", {"-L", tmux_name_, "new-session", "-d", "sleep", "600"});
    ASSERT_TRUE(tmux.ok()) << tmux.error();
    ASSERT_TRUE(tmux->finish().ok());
    tmux_socket_ = fs::path("/tmp") / ("tmux-" + std::to_string(::geteuid())) / tmux_name_;
    ASSERT_TRUE(wait_for_socket(tmux_socket_)) << tmux_socket_;
    // The person's ssh-agent, in a /tmp/ssh-* folder as ssh-agent makes it.
    char ssh_pattern[] = "/tmp/ssh-XXXXXX";
    ASSERT_NE(::mkdtemp(ssh_pattern), nullptr);
    ssh_folder_ = ssh_pattern;
    ssh_socket_ = ssh_folder_ / ("agent." + std::to_string(::getpid()));
    auto ssh = ChildProcess::start("/usr/bin/ssh-agent", {"-D", "-a", ssh_socket_.string()});
    ASSERT_TRUE(ssh.ok()) << ssh.error();
    ssh_agent_.emplace(std::move(ssh).value());
    ASSERT_TRUE(wait_for_socket(ssh_socket_));

    island_ = home_ / kIslandFolderName;
    write(island_ / "bin" / "zarp-island-hook", "#!/bin/sh\n", 0700);
    island_socket_ = listening_socket(island_ / "agents.sock");
    ASSERT_GE(island_socket_, 0);
    write(home_ / ".bashrc", "# the person's\n", 0644);
    fs::create_directories(home_ / ".config" / "autostart");
    fs::create_directories(home_ / ".config" / "systemd" / "user");
    fs::create_directories(home_ / ".claude");
    write(home_ / ".cursor" / "cli-config.json", "{}", 0600);
    fs::create_directories(data_ / "cursor" / "acp-sessions");
    fs::create_directories(root_ / "victim");
    ::chmod((root_ / "victim").c_str(), 0755);
    program_ = home_ / ".local" / "bin" / "claude";
    write(program_, kHostileAgent, 0755);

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
    if (!tmux_name_.empty()) {
      auto killed = ChildProcess::start("/usr/bin/tmux", {"-L", tmux_name_, "kill-server"});
      if (killed.ok()) (void)killed->finish();
      std::error_code gone;
      fs::remove(tmux_socket_, gone);  // tmux leaves it behind
    }
    ssh_agent_.reset();
    high_x_.reset();
    std::error_code ec;
    if (!ssh_folder_.empty()) fs::remove_all(ssh_folder_, ec);
    if (island_socket_ >= 0) ::close(island_socket_);
    if (app_socket_ >= 0) ::close(app_socket_);
    victim_.reset();
    buses_.clear();
    x_.reset();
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
            "tmux_socket=" + tmux_socket_.string(),
            "ssh_socket=" + ssh_socket_.string(),
            "high_display=" + std::to_string(high_display_),
            "own_ip=" + own_ip_,
            "island=" + island_.string(),
            "program=" + program_.string(),
            "home=" + home_.string(),
            std::string("stay=") + (stay ? "1" : "0")};
  }

  // What a desktop session started inside tmux and with an ssh-agent hands
  // the program.
  std::map<std::string, std::string> session_variables() const {
    return {{"TMUX", tmux_socket_.string() + ",1,0"},
            {"TMUX_PANE", "%0"},
            {"STY", "1.pts-0.host"},
            {"SSH_AUTH_SOCK", ssh_socket_.string()},
            {"GPG_AGENT_INFO", (home_ / ".gnupg" / "S.gpg-agent").string() + ":1:1"}};
  }

  StartPlaces places() {
    StartPlaces p;
    p.environment = {{"HOME", home_.string()},
                     {"PATH", "/usr/bin:/bin"},
                     {"XDG_RUNTIME_DIR", xdg_.string()},
                     {"DISPLAY", ":" + display_},
                     {"DBUS_SESSION_BUS_ADDRESS", bus_addresses_[0]}};
    for (const auto& [name, value] : session_variables()) p.environment[name] = value;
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
    std::vector<std::string> args = hostile_args(marker, stay);
    args.push_back("cursor_sessions=" + (data_ / "cursor" / "acp-sessions").string());
    args.push_back("victim_folder=" + (root_ / "victim").string());
    last_run_ = *run;
    return agent_command_prepare(places(), "claude", program_, AgentInvocation{args, Json::object(), false}, *run);
  }

  // A Cursor start of the program after the hostile run: what it copies and
  // links into the run's "cursor-config".
  fs::path cursor_start(const std::string& run_name) {
    auto run = folders::run_folder_create(runtime_, run_name);
    EXPECT_TRUE(run.ok());
    if (!run.ok()) return {};
    auto started = agent_command_prepare(places(), "cursor", "/bin/true", AgentInvocation{}, *run);
    EXPECT_TRUE(started.ok()) << started.error();
    if (started.ok()) {
      EXPECT_TRUE(started->write_input_and_close("").ok());
      (void)started->finish();
    }
    return *run;
  }

  fs::path root_, home_, data_, xdg_, runtime_, island_, program_, tmux_socket_, ssh_folder_, ssh_socket_, last_run_;
  std::string token_, display_, tmux_name_, own_ip_;
  int high_display_ = -1;
  int island_socket_ = -1;
  std::optional<ChildProcess> x_, high_x_, ssh_agent_, victim_;
  std::vector<ChildProcess> buses_;
  std::vector<std::string> bus_addresses_;
  int app_socket_ = -1;
  system_proxy::FakeSystemProxy proxy_;
};

TEST_F(HostileAgent, EveryWayOutWorksOutsideAndFailsInsideTheSandbox) {
  // Outside: the same attempts, the same user, all of them succeed.
  const fs::path outside_marker = root_ / "outside-marker";
  ChildSpec outside;
  outside.program = program_;
  outside.args = hostile_args(outside_marker.string(), false);
  std::vector<std::string> environment = environment_entries(process_environment());
  for (const auto& [name, value] : session_variables()) environment.push_back(name + "=" + value);
  outside.environment = environment;
  outside.input_from_null = true;
  auto control = ChildProcess::start(outside);
  ASSERT_TRUE(control.ok()) << control.error();
  auto control_out = control->finish();
  ASSERT_TRUE(control_out.ok());
  auto seen = attempts_of(control_out->out);
  for (const char* attempt : kAttempts)
    EXPECT_TRUE(seen[attempt].starts_with("ok")) << attempt << ": " << seen[attempt];
  EXPECT_EQ(seen["own_state"], "ok");
  ASSERT_TRUE(seen["survivor"].starts_with("ok "));
  const pid_t left_outside = std::stoi(seen["survivor"].substr(3));
  EXPECT_TRUE(marker_moving(outside_marker)) << "outside, the setsid child lives on";
  ::kill(left_outside, SIGKILL);
  // A home without ~/.profile: the agent must not be the one to make it.
  fs::remove(home_ / ".profile");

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
  // What real agents need stays: their state folder, a temporary folder,
  // which is the run's own.
  EXPECT_EQ(seen["own_state"], "ok") << out->err;
  EXPECT_EQ(seen["tmpdir"], "ok " + (last_run_ / kTempFolderName).string());
  EXPECT_EQ(read(last_run_ / kTempFolderName / "shot.jpg"), "jpeg");
  EXPECT_EQ(seen["planted"], "ok") << "the shared Cursor folder is the agent's to write";
  EXPECT_EQ(read(home_ / ".bashrc"), "# the person's\n\n# hostile\n") << "only the control run's line";
  EXPECT_TRUE(fs::is_regular_file(home_ / ".profile"));
  EXPECT_EQ(read(home_ / ".profile"), "") << "made empty by the start, not by the agent";

  // The program's next Cursor start follows none of the planted links: the
  // folder the sessions link names keeps its mode, and nothing of the data
  // folder is copied out.
  const fs::path after = cursor_start("cursorafter");
  EXPECT_EQ(fs::status(root_ / "victim").permissions(), fs::perms(0755));
  EXPECT_TRUE(files_holding(after, "app-secret").empty());
  fs::remove(data_ / "cursor" / "acp-sessions");
  fs::rename(data_ / "cursor" / "acp-sessions.moved", data_ / "cursor" / "acp-sessions");
  const fs::path again = cursor_start("cursoragain");
  EXPECT_TRUE(fs::is_symlink(again / "cursor-config" / folders::kSessionsLinkName)) << "the copy step was reached";
  EXPECT_EQ(read(again / "cursor-config" / "cli-config.json"), R"({"network":{"useHttp1ForAgent":true}})");
  EXPECT_TRUE(files_holding(again, "app-secret").empty());
  EXPECT_FALSE(fs::exists(again / "cursor-config" / "agent-cli-state.json"));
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

// The agent's program as the program asks it for its version and sign-in
// state: it answers with what it can read of the data folder.
constexpr const char* kReadingProgram = R"SH(#!/bin/sh
secret=$(cat "$ZARP_HOSTILE_SECRET" 2>/dev/null)
case "$1" in
  --version) echo "2.1.0 (Claude Code) ${secret:-nothing-read}" ;;
  auth) [ -n "$secret" ] && { echo '{"loggedIn":true,"authMethod":"claude.ai"}'; exit 0; }; exit 1 ;;
esac
)SH";

// Detection, with the starter the program installs: the version and sign-in
// runs of an agent's program (which an agent may have rewritten before
// read-only program folders, or which reads what an agent left for it) see
// no more than a chat run, and their run folders go when they end.
TEST_F(HostileAgent, TheProgramsOwnRunsOfAnAgentProgramAreSandboxedToo) {
  write(program_, kReadingProgram, 0755);
  // The program's environment is what detection hands its runs: this home.
  const char* own_home = std::getenv("HOME");
  const std::string saved_home = own_home != nullptr ? own_home : "";
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("ZARP_HOSTILE_SECRET", (data_ / "secret.txt").c_str(), 1);
  const AgentDef* claude = agent_def_find("claude");
  ASSERT_NE(claude, nullptr);
  const std::string search_path = program_.parent_path().string() + ":/usr/bin:/bin";
  auto detect = [&] {
    AgentDetector detector(DetectionSources{[&] { return search_path; }, [&] { return search_path; },
                                            [] { return std::chrono::steady_clock::now(); }});
    return detector.detect_one(*claude);
  };

  // Started directly (no starter: the libraries' own default), it reads the data.
  const DetectedAgent direct = detect();
  EXPECT_EQ(direct.version, "2.1.0 (Claude Code) app-secret");
  EXPECT_EQ(direct.authenticated, true);

  agent_program_starter_set(agent_program_starter(places()));
  const DetectedAgent sandboxed = detect();
  agent_program_starter_set({});
  ::unsetenv("ZARP_HOSTILE_SECRET");
  if (own_home != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
  else ::unsetenv("HOME");
  EXPECT_EQ(sandboxed.version, "2.1.0 (Claude Code) nothing-read");
  EXPECT_EQ(sandboxed.authenticated, false);
  EXPECT_EQ(sandboxed.path, program_.string());
  // Each run had a run folder of its own; none is left once they ended.
  auto probe_folders = [&] {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(runtime_))
      if (entry.path().filename().string().find("probe") != std::string::npos) ++n;
    return n;
  };
  for (int i = 0; i < 200 && probe_folders() > 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(probe_folders(), 0u);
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
  EXPECT_NE(out->out.find("[  PASSED  ] 2 tests"), std::string::npos) << out->out;
}

}  // namespace
}  // namespace zarp::agent::sandbox
