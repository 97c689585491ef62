/*
 * Runs a test program against Evolution Data Server on a D-Bus session and home folders of its
 * own, away from the user's calendars. The program starts itself again under dbus-run-session with
 * a small environment; a marker variable tells the second run to execute the body. Inside it,
 * EdsSetup creates local sources, opens clients for them and writes or reads components. The
 * services can also be stopped so that a test sees what happens after a restart.
 */
#include "eds_test_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zarp::calendar_store::testing {
namespace {

namespace stdfs = std::filesystem;

// Set for the inner run only; its presence keeps the program from starting itself without end.
constexpr const char* kSessionVariable = "ZARP_EDS_TEST_SESSION";

// Frees the error, so the caller must not use it afterwards. Works without an error too, with a
// plain "failed".
std::string check(GError* error, const char* what) {
  std::string message = std::string(what) + ": " + (error && error->message ? error->message : "failed");
  if (error) g_error_free(error);
  return message;
}

// The variables the session starts with: only these, as `env -i` would.
std::vector<std::string> session_environment(const stdfs::path& root, const char* time_zone) {
  std::vector<std::string> env = {
      "HOME=" + (root / "home").string(),
      "XDG_DATA_HOME=" + (root / "data").string(),
      "XDG_CONFIG_HOME=" + (root / "config").string(),
      "XDG_CACHE_HOME=" + (root / "cache").string(),
      "XDG_RUNTIME_DIR=" + (root / "run").string(),
      "GSETTINGS_BACKEND=memory",
      std::string("TZ=") + time_zone,
      std::string(kSessionVariable) + "=" + root.string(),
  };
  for (const char* name : {"PATH", "LANG", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  // Passes on the test filter, sharding and output settings that a test runner gives through the
  // environment.
  for (char** e = environ; *e; ++e) {
    if (std::string_view(*e).starts_with("GTEST_")) env.push_back(*e);
  }
  return env;
}

bool process_gone(pid_t pid) {
  // Signal 0 sends nothing and just asks whether the process can be signalled.
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The line reads "1234 (name) Z ...", and the name may itself contain brackets, so the state is
  // found two characters after the last one. A zombie counts as gone: it has exited but still
  // answers signal 0 until its parent collects it.
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

int run_tests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace

int run_tests_in_private_eds_session(int argc, char** argv, const char* time_zone) {
  for (int i = 1; i < argc; ++i) {
    // Listing tests needs no services, so it skips the session. This looks at the raw arguments
    // because InitGoogleTest removes the ones it knows.
    if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) return run_tests(argc, argv);
  }
  return run_in_private_eds_session(argc, argv, run_tests, time_zone);
}

int run_in_private_eds_session(int argc, char** argv, SessionBody body, const char* time_zone) {
  // The inner run ends here; what follows is the outer run, which never calls the body.
  if (std::getenv(kSessionVariable)) return body(argc, argv);
  std::string pattern = (stdfs::temp_directory_path() / "zarp-eds-test-XXXXXX").string();
  // mkdtemp writes the chosen name into the pattern, which is why the root is taken from it
  // afterwards.
  if (!::mkdtemp(pattern.data())) return 2;
  stdfs::path root = pattern;
  for (const char* folder : {"home", "data", "config", "cache"}) stdfs::create_directory(root / folder);
  ::mkdir((root / "run").c_str(), 0700);

  // The real path of the program, since argv[0] may be relative or a bare name.
  std::string self = stdfs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {"dbus-run-session", "--", self};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  // These pointers refer to the strings in args, and envp to those in env, so neither vector may
  // change until the spawn.
  std::vector<char*> argv_out;
  for (auto& a : args) argv_out.push_back(a.data());
  argv_out.push_back(nullptr);
  std::vector<std::string> env = session_environment(root, time_zone);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int status = 0;
  if (::posix_spawnp(&pid, "dbus-run-session", nullptr, nullptr, argv_out.data(), envp.data()) != 0) {
    // Shaped like a wait status, so the last line turns it into exit code 127, the shell's code
    // for a command not found.
    status = 127 << 8;
  } else {
    // A signal can interrupt the wait, and going on then would delete the folders under a running
    // session.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }
  stdfs::remove_all(root);
  // A session ended by a signal has no exit code and counts as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Needs the session's environment, where XDG_DATA_HOME is set.
stdfs::path session_data_home() { return stdfs::path(std::getenv("XDG_DATA_HOME")); }

EdsSetup::EdsSetup() {
  GError* error = nullptr;
  registry_ = e_source_registry_new_sync(nullptr, &error);
  if (!registry_) throw std::runtime_error(check(error, "source registry"));
}

EdsSetup::~EdsSetup() {
  // Holds one reference for each cached client, so pointers handed out by client() end with this
  // object.
  for (ECalClient* c : clients_) g_object_unref(c);
  g_object_unref(registry_);
}

// Makes a source with the local backend and returns its uid, which the other methods take. The
// extension chosen by kind decides whether it holds events or tasks.
std::string EdsSetup::add_source(const std::string& title, const std::string& colour, SourceKind kind) {
  GError* error = nullptr;
  ESource* source = e_source_new(nullptr, nullptr, &error);
  if (!source) throw std::runtime_error(check(error, "new source"));
  e_source_set_display_name(source, title.c_str());
  e_source_set_parent(source, "local-stub");
  auto* extension = e_source_get_extension(
      source, kind == SourceKind::calendar ? E_SOURCE_EXTENSION_CALENDAR : E_SOURCE_EXTENSION_TASK_LIST);
  e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
  e_source_selectable_set_color(E_SOURCE_SELECTABLE(extension), colour.c_str());
  if (!e_source_registry_commit_source_sync(registry_, source, nullptr, &error)) {
    g_object_unref(source);
    throw std::runtime_error(check(error, "commit source"));
  }
  // Copied before the release, because the text belongs to the source.
  std::string uid = e_source_get_uid(source);
  g_object_unref(source);
  return uid;
}

ECalClient* EdsSetup::client(const std::string& source_uid, SourceKind kind) {
  // The kind is part of the key, as one source uid could be opened for events and for tasks.
  // client_keys_ and clients_ run in parallel: the same index belongs to the same client.
  std::string key = source_uid + (kind == SourceKind::calendar ? "#events" : "#tasks");
  for (size_t i = 0; i < client_keys_.size(); ++i) {
    if (client_keys_[i] == key) return clients_[i];
  }
  ESource* source = nullptr;
  // A source committed a moment ago reaches this process's registry soon after.
  for (int attempt = 0; attempt < 100 && !source; ++attempt) {
    source = e_source_registry_ref_source(registry_, source_uid.c_str());
    if (!source) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!source) throw std::runtime_error("no source " + source_uid);
  GError* error = nullptr;
  EClient* client = e_cal_client_connect_sync(
      source, kind == SourceKind::calendar ? E_CAL_CLIENT_SOURCE_TYPE_EVENTS : E_CAL_CLIENT_SOURCE_TYPE_TASKS,
      static_cast<guint32>(-1), nullptr, &error);
  g_object_unref(source);
  if (!client) throw std::runtime_error(check(error, "connect"));
  // The cache keeps the reference from connecting; the caller gets a borrowed pointer and must not
  // release it.
  clients_.push_back(E_CAL_CLIENT(client));
  client_keys_.push_back(key);
  return E_CAL_CLIENT(client);
}

void EdsSetup::add_components(const std::string& source_uid, SourceKind kind,
                              const std::vector<std::string>& components) {
  GSList* list = nullptr;
  for (const std::string& text : components) {
    ICalComponent* component = i_cal_component_new_from_string(text.c_str());
    if (!component) throw std::runtime_error("not iCalendar: " + text);
    list = g_slist_append(list, component);
  }
  GError* error = nullptr;
  GSList* uids = nullptr;
  gboolean created = e_cal_client_create_objects_sync(client(source_uid, kind), list, E_CAL_OPERATION_FLAG_NONE, &uids,
                                                      nullptr, &error);
  // The list and the returned uids are still ours after the call, whether it succeeded or not, so
  // both are freed before the result is checked.
  g_slist_free_full(list, g_object_unref);
  g_slist_free_full(uids, g_free);
  if (!created) throw std::runtime_error(check(error, "create objects"));
}

std::vector<std::string> EdsSetup::components(const std::string& source_uid, SourceKind kind) {
  GSList* list = nullptr;
  GError* error = nullptr;
  // "#t" is the query that matches every object.
  if (!e_cal_client_get_object_list_sync(client(source_uid, kind), "#t", &list, nullptr, &error)) {
    throw std::runtime_error(check(error, "object list"));
  }
  std::vector<std::string> texts;
  for (GSList* item = list; item; item = item->next) {
    gchar* text = i_cal_component_as_ical_string(static_cast<ICalComponent*>(item->data));
    texts.emplace_back(text);
    g_free(text);
  }
  g_slist_free_full(list, g_object_unref);
  return texts;
}

// Asks the bus which processes own Evolution Data Server names, ends them and waits until they are
// gone. Returns how many processes there were, 0 if none was running.
size_t restart_eds_services() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) throw std::runtime_error(check(error, "session bus"));
  auto call = [&](const char* method, GVariant* args) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) throw std::runtime_error(check(error, method));
    return reply;
  };
  // A set, because one process can own several of the names and should be signalled and counted
  // once.
  std::set<pid_t> pids;
  GVariant* names = call("ListNames", nullptr);
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  // "&s" lends the text from `names`, which therefore has to live until the loop is over.
  while (g_variant_iter_next(iter, "&s", &name)) {
    if (!std::string_view(name).starts_with("org.gnome.evolution.dataserver.")) continue;
    // The call takes over the floating arguments, so only the reply needs releasing.
    GVariant* pid = call("GetConnectionUnixProcessID", g_variant_new("(s)", name));
    guint32 value = 0;
    g_variant_get(pid, "(u)", &value);
    pids.insert(static_cast<pid_t>(value));
    g_variant_unref(pid);
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  g_object_unref(bus);

  for (pid_t pid : pids) ::kill(pid, SIGTERM);
  // One deadline for all the processes together, not 20 seconds for each.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (pid_t pid : pids) {
    while (!process_gone(pid)) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("EDS did not stop");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return pids.size();
}

}  // namespace zarp::calendar_store::testing
