/*
 * Runs Radicale as a child process for the lifetime of one object. The constructor prepares
 * certificates, a port, a user file and a config in a temporary folder, forks, and returns once
 * the port accepts connections. Calendars and events are then written as files under the same
 * collection root that the config names. The destructor stops the child before deleting the folder
 * it uses.
 */
#include "radicale_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "zarp/base/json.h"

namespace zarp::calendar::testing {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Checked after the write, so a file that could not be opened throws here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

unsigned short free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port in `addr` is still 0, which lets the system pick a free one; getsockname then reads
  // it back. The socket is closed before returning so that the server can bind the port.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts_connections(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

RadicaleServer::RadicaleServer(std::string user, std::string password, const std::vector<std::string>& dns_names)
    : user_(std::move(user)), password_(std::move(password)) {
  std::string tmpl = (fs::temp_directory_path() / "zarp-radicale-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `tmpl` holds the real folder name afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  certificates_ = net::testing::make_test_certificates(folder_ / "tls", dns_names);
  // Chosen before the config is written, since the config names it.
  port_ = free_port();
  write_text(folder_ / "users", user_ + ":" + password_ + "\n");
  fs::create_directories(folder_ / "collections" / "collection-root" / user_);
  write_text(folder_ / "config",
             "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) + "\nssl = True\ncertificate = " +
                 certificates_.cert_file.string() + "\nkey = " + certificates_.key_file.string() +
                 "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + (folder_ / "users").string() +
                 "\nhtpasswd_encryption = plain\n[rights]\ntype = owner_only\n[storage]\nfilesystem_folder = " +
                 (folder_ / "collections").string() + "\n[logging]\nlevel = warning\nmask_passwords = True\n");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child must not return into the test program: it either becomes Python or leaves through
  // _exit with 127, which skips the parent's exit handlers.
  if (pid_ == 0) {
    std::string config = (folder_ / "config").string();
    std::string log = (folder_ / "radicale.log").string();
    // Sends the server's error output to the log that wait_until_listening names when the child
    // exits early.
    FILE* out = std::freopen(log.c_str(), "w", stderr);
    (void)out;
    ::execl("/usr/bin/python3", "python3", "-m", "radicale", "--config", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  wait_until_listening();
}

RadicaleServer::~RadicaleServer() {
  // The check matters because kill with -1 would signal all processes the user may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void RadicaleServer::wait_until_listening() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepts_connections(port_)) return;
    int status = 0;
    // WNOHANG only polls, so a child that died at once is reported without waiting out the 30
    // seconds. It has been reaped by then, and pid_ goes back to -1.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("radicale exited; see " + (folder_ / "radicale.log").string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("radicale did not start listening");
}

std::string RadicaleServer::url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string RadicaleServer::add_calendar(const std::string& name, const std::string& title, const std::string& color) {
  fs::path dir = folder_ / "collections" / "collection-root" / user_ / name;
  fs::create_directories(dir);
  Json props = Json::object();
  props["C:supported-calendar-component-set"] = "VEVENT";
  props["D:displayname"] = title;
  // An empty color leaves the property out instead of storing an empty value.
  if (!color.empty()) props["ICAL:calendar-color"] = color;
  props["tag"] = "VCALENDAR";
  write_text(dir / ".Radicale.props", dump_json(props));
  return url() + user_ + "/" + name + "/";
}

// The calendar's folder must already exist, because opening a file creates no directories. Call
// add_calendar with the same name first, or the write throws.
void RadicaleServer::put_resource(const std::string& calendar, const std::string& file_name, const std::string& ics) {
  write_text(folder_ / "collections" / "collection-root" / user_ / calendar / file_name, ics);
}

}  // namespace zarp::calendar::testing
