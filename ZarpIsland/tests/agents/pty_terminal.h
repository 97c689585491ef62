// A real pseudo-terminal whose controlling process runs a program, for the
// tests that look at terminals the way the hub does (/proc, tmux).
#pragma once

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zarp::native_island {

struct Terminal {
  pid_t child = -1;
  QString path;
  int masterFd = -1;
  Terminal(const char* program, std::vector<std::string> arguments) {
    int master = -1;
    char name[256] = {};
    child = forkpty(&master, name, nullptr, nullptr);
    if (child == 0) {
      std::vector<char*> argv{const_cast<char*>(program)};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execvp(program, argv.data());
      _exit(127);
    }
    path = name;
    masterFd = master;
  }
  Terminal(const char* program, const char* argument) : Terminal(program, std::vector<std::string>{argument}) {}
  ~Terminal() {
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    if (masterFd >= 0) ::close(masterFd);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

// The child has exec'd when its name shows in /proc.
inline void waitForName(pid_t pid, const QString& name) {
  for (int i = 0; i < 2000; ++i) {  // up to 20 s on a busy machine
    QFile comm(QString("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace zarp::native_island
