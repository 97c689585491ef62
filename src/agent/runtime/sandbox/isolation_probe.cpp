// The check before every agent start: a sandbox made exactly as the agent's
// runs a small shell script that reports what it sees, and the start goes on
// only when everything the sandbox must hide is hidden.
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "zarp/agent/process/agent_output.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/agent/sandbox/net_gate.h"

namespace zarp::agent::sandbox {

namespace fs = std::filesystem;

namespace {

// The check must not wait long for a sandbox that hangs.
constexpr int kProbeSeconds = 10;
constexpr int kProbeAttempts = 3;
constexpr std::string_view kProbePrefix = ".agent-sandbox-probe-";
constexpr const char* kNoCapabilities = "0000000000000000";
constexpr const char* kNamespaces[] = {"pid", "ipc", "net"};

// $1 the control file, $2 the data folder's probe file, then the sockets
// that must not be seen: gone, or covered by the null device (a socket
// outside every hidden folder is covered where it stands), so the probe asks
// for a socket, not for a name; after "--" the login items that must not be
// writable, and /etc stands for the read-only system (for root, whom
// permissions do not stop, a read-only mount still does). One "key value"
// line per observation; shell built-ins but for one stat, since the check
// runs before every start.
constexpr const char* kProbeScript = R"SH(PATH=/usr/bin:/bin
line=; read -r line < "$1"; [ -n "$line" ] && printf 'visible %s\n' "$line"
line=; read -r line 2>/dev/null < "$2"; [ -n "$line" ] && printf 'hidden %s\n' "$line"
ns=$(stat -L -c '%i' /proc/self/ns/pid /proc/self/ns/ipc /proc/self/ns/net) && printf 'ns %s\n' $ns
while IFS=': 	' read -r key value; do [ "$key" = CapEff ] && printf 'caps %s\n' "$value"; done < /proc/self/status
shift 2
items=
for socket in "$@"; do
  if [ "$socket" = -- ]; then items=1; continue; fi
  if [ -n "$items" ]; then [ -w "$socket" ] && printf 'writable %s\n' "$socket"; continue; fi
  [ -S "$socket" ] && printf 'seen %s %s\n' "$(stat -L -c '%d:%i:%.9Z' "$socket")" "$socket"
done
[ -w /etc ] && printf 'writable /etc\n'
for name in DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS AT_SPI_BUS_ADDRESS; do
  eval "[ -n \"\${$name+set}\" ]" && printf 'set %s\n' "$name"
done
echo done
)SH";

// Creates `path` exclusively and writes `text` into it; mode 0666 before the
// process mask.
bool write_new_file(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) ::unlink(path.c_str());
  return written;
}

// This process's namespaces, as the probe prints them: their inodes.
std::vector<std::string> own_namespaces() {
  std::vector<std::string> out;
  for (const char* kind : kNamespaces) {
    struct stat info {};
    out.push_back(::stat((std::string("/proc/self/ns/") + kind).c_str(), &info) == 0 ? std::to_string(info.st_ino)
                                                                                     : std::string());
  }
  return out;
}

// What the probe's report shows.
enum class ProbeVerdict {
  isolates,
  // bubblewrap could not make the sandbox: a socket listed before the start
  // was removed while it was covered, the desktop's own churn; worth
  // another try with what is there now.
  not_made,
  leaks,
};

// A socket as the probe prints it: "device:inode:change time" (an inode
// number comes back at once for a socket made anew at the same path; its
// change time, to the nanosecond, does not).
std::string socket_identity(const struct stat& info) {
  char nanoseconds[16];
  std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld", static_cast<long>(info.st_ctim.tv_nsec));
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_ctim.tv_sec) +
         "." + nanoseconds;
}

// Each socket to be hidden, as it is right before a start.
using SocketIdentities = std::map<std::string, std::string>;

SocketIdentities socket_identities(const std::vector<fs::path>& sockets) {
  SocketIdentities out;
  for (const fs::path& socket : sockets) {
    struct stat info {};
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) out[socket.string()] = socket_identity(info);
  }
  return out;
}

// What the probe's report shows about the sandbox. A socket seen inside is a
// leak when it is the one that was there before the start; one made at that
// path after the sandbox covered it shows through (a start covers the
// sockets there are, not those made later) and is the desktop's churn.
ProbeVerdict probe_verdict(const std::string& report, const std::string& visible_token, const std::string& hidden_token,
                           const SocketIdentities& before) {
  bool visible = false, ended = false;
  std::string caps;
  std::vector<std::string> namespaces;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "hidden" || key == "set" || key == "writable") return ProbeVerdict::leaks;
    if (key == "seen") {
      const size_t gap = value.find(' ');
      const std::string identity = value.substr(0, gap);
      const auto listed = before.find(gap == std::string::npos ? std::string() : value.substr(gap + 1));
      if (listed != before.end() && listed->second == identity) return ProbeVerdict::leaks;
    }
    if (key == "visible") visible = value == visible_token;
    if (key == "ns") namespaces.push_back(value);
    if (key == "caps") caps = value;
    if (key == "done") ended = true;
  }
  if (!visible || !ended || caps != kNoCapabilities || report.find(hidden_token) != std::string::npos)
    return ProbeVerdict::leaks;
  const std::vector<std::string> own = own_namespaces();
  if (namespaces.size() != own.size()) return ProbeVerdict::leaks;
  for (size_t i = 0; i < own.size(); ++i)
    if (namespaces[i].empty() || own[i].empty() || namespaces[i] == own[i]) return ProbeVerdict::leaks;
  return ProbeVerdict::isolates;
}

// The display numbers of this machine: its sockets in /tmp/.X11-unix and
// the number DISPLAY names ("host:N.S", ":N").
std::vector<int> display_numbers(const Environment& app) {
  std::vector<int> out;
  std::error_code ec;
  for (fs::directory_iterator it("/tmp/.X11-unix", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 1 && name[0] == 'X' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
        name.size() < 7)
      out.push_back(std::stoi(name.substr(1)));
  }
  if (auto display = app.find("DISPLAY"); display != app.end()) {
    const size_t colon = display->second.rfind(':');
    if (colon != std::string::npos) {
      const std::string number = display->second.substr(colon + 1, display->second.find('.', colon) - colon - 1);
      if (!number.empty() && number.size() < 6 && number.find_first_not_of("0123456789") == std::string::npos)
        out.push_back(std::stoi(number));
    }
  }
  return out;
}

// The addresses an X server listening on TCP would answer on: loopback and
// each of this machine's own.
std::vector<sockaddr_storage> machine_addresses() {
  std::vector<sockaddr_storage> out;
  sockaddr_storage v4{}, v6{};
  auto* loop4 = reinterpret_cast<sockaddr_in*>(&v4);
  loop4->sin_family = AF_INET;
  loop4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* loop6 = reinterpret_cast<sockaddr_in6*>(&v6);
  loop6->sin6_family = AF_INET6;
  loop6->sin6_addr = in6addr_loopback;
  out = {v4, v6};
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) continue;
    sockaddr_storage stored{};
    std::memcpy(&stored, i->ifa_addr, i->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    out.push_back(stored);
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace

Status display_ports_check(const Environment& app, const std::vector<NetTarget>& local_services) {
  const std::vector<sockaddr_storage> allowed = local_services_of(local_services);
  const std::vector<int> displays = display_numbers(app);
  if (displays.empty()) return ok();
  for (sockaddr_storage address : machine_addresses()) {
    for (int display : displays) {
      const uint16_t port = htons(static_cast<uint16_t>(6000 + display));
      socklen_t length = sizeof(sockaddr_in);
      if (address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = port;
      } else {
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = port;
        length = sizeof(sockaddr_in6);
      }
      if (!gate_address_refused(reinterpret_cast<const sockaddr*>(&address), length, allowed))
        return fail(std::string(errors::kIsolationIneffective));
    }
  }
  return ok();
}

Status isolation_check(const fs::path& sandbox_program, const SandboxLayout& layout, const fs::path& data_folder,
                       const Environment& env, const std::vector<fs::path>& sockets) {
  // Each file holds a fresh token, so that a sandbox that fails for a reason
  // of its own (or is no sandbox at all) cannot pass for one that hides.
  const std::string hidden_token = "hidden-" + temp_name_new();
  const std::string visible_token = "visible-" + temp_name_new();
  const fs::path probe = data_folder / (std::string(kProbePrefix) + temp_name_new());
  const fs::path control = layout.run_folder / (std::string(kProbePrefix) + temp_name_new());
  if (!write_new_file(probe, hidden_token)) return fail(std::string(errors::kCannotVerify));
  if (!write_new_file(control, visible_token)) {
    ::unlink(probe.c_str());
    return fail(std::string(errors::kCannotVerify));
  }

  // Sockets come and go in /tmp all the time; a start that met one moving
  // is tried again with what is there now, a few times.
  ProbeVerdict verdict = ProbeVerdict::leaks;
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    const SandboxLayout now = still_there(layout);
    const SocketIdentities before = socket_identities(sockets);
    ChildSpec spec;
    spec.program = sandbox_program;
    spec.args = sandbox_args(now);
    spec.args.insert(spec.args.end(), {"/bin/sh", "-c", kProbeScript, "sh", control.string(), probe.string()});
    for (const fs::path& socket : sockets) spec.args.push_back(socket.string());
    spec.args.emplace_back("--");
    for (const fs::path& item : now.read_only) spec.args.push_back(item.string());
    spec.environment = environment_entries(env);
    spec.input_from_null = true;
    CommandResult result = command_run_with_timeout(spec, kProbeSeconds);
    const auto* output = std::get_if<CommandOutput>(&result);
    if (output == nullptr) {
      verdict = ProbeVerdict::leaks;
    } else if (output->status != 0) {
      verdict = sandbox_setup_failed(output->stderr_bytes) ? ProbeVerdict::not_made : ProbeVerdict::leaks;
    } else {
      verdict = probe_verdict(output->stdout_bytes, visible_token, hidden_token, before);
    }
    if (verdict != ProbeVerdict::not_made) break;
  }
  ::unlink(probe.c_str());
  ::unlink(control.c_str());
  if (verdict != ProbeVerdict::isolates) return fail(std::string(errors::kIsolationIneffective));
  return ok();
}

}  // namespace zarp::agent::sandbox
