// Development reload on real files: the watch command's path and package
// rules, the reading limits, and the reload pass's reactions to rewritten,
// touched, reverted, deleted and linked package files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "fake_engine.h"
#include "zarp/plugin_webview/dev_commands.h"
#include "zarp/plugin_webview/dev_reload.h"

namespace zarp::plugin_webview {
namespace {

using testing::FakeHost;

// The script goes through dump_json, so it may hold quotes or newlines; permissions is pasted as
// it stands and must be a JSON array.
std::string package_text(std::string_view entry_text = "export {};", std::string_view permissions = R"(["ui.tray"])") {
  Json text = std::string(entry_text);
  return std::string(R"({"manifest":{"id":"dev.r","version":"0.0.0-dev","apiVersion":2,)"
                     R"("runtime":{"kind":"webview","entry":"a.js"},"permissions":)") +
         std::string(permissions) + R"(,"commands":["go"]},"files":{"a.js":)" + dump_json(text) + "}}";
}

class DevReload : public ::testing::Test {
 protected:
  // The runtime is started from the same text that is written to plugin.json, because watching is
  // refused when the file's package differs from the running one.
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a string
    // literal.
    char pattern[] = "/tmp/zarp-plugin-reload-XXXXXX";
    folder = mkdtemp(pattern);
    file = folder / "plugin.json";
    write(package_text());
    fake.world->on_navigate = [this](const std::string& label) { fake.page_running(label); };
    key = Json::parse(
        plugin_dev_start(*fake.host, "main", read_package(package_text()).value(), {"ui.tray"}, 1).value())["id"];
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // Without a second argument the text goes to the watched plugin.json.
  void write(const std::string& text, const std::filesystem::path& to = {}) {
    std::ofstream(to.empty() ? file : to, std::ios::binary | std::ios::trunc) << text;
    // A distinct modification time for every write.
    static long stamp = 1'700'000'000;
    // Braced lists are evaluated left to right, so both times get the raised value, 1700000001 for
    // the first write. The counter is static and so never repeats between the tests of one run;
    // otherwise two quick writes could look unchanged to the reload pass.
    struct timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, (to.empty() ? file : to).c_str(), times, 0);
  }
  Status watch(std::optional<std::string> path) { return plugin_dev_watch(*fake.host, "main", key, path, 1); }

  FakeHost fake;
  std::filesystem::path folder;
  std::filesystem::path file;
  std::string key;
};

TEST_F(DevReload, WatchRules) {
  struct Case {
    const char* name;
    std::string path;
    std::string content;  // written to the path first, when not empty
    std::string_view error;
  };
  // The first three files do not exist either, yet the answer is about the path: its form is
  // judged before the disk is read. The last four paths are well formed and fail on reading or on
  // the package.
  const std::vector<Case> cases = {
      {"relative path", "plugin.json", "", errors::kReloadPathInvalid},
      {"upper-case extension", (folder / "p.JSON").string(), "", errors::kReloadPathInvalid},
      {"only a dot and json", (folder / ".json").string(), "", errors::kReloadPathInvalid},
      {"missing file", (folder / "gone.json").string(), "", errors::kReloadUnreadable},
      {"one file changed", (folder / "changed.json").string(), package_text("export const x = 1;"),
       errors::kReloadPackageMismatch},
      {"a new permission", (folder / "perm.json").string(), package_text("export {};", R"(["ui.tray","storage"])"),
       errors::kReloadAuthorityChanged},
      {"trailing text", (folder / "trail.json").string(), package_text() + " x", errors::kReloadInvalid},
  };
  for (const Case& c : cases) {
    if (!c.content.empty()) write(c.content, c.path);
    EXPECT_EQ(watch(c.path).error(), c.error) << c.name;
  }
  // Also shows that none of the refused calls above left a file being followed.
  EXPECT_TRUE(watch(std::nullopt).ok()) << "stop following when nothing is followed";
  ASSERT_TRUE(watch(file.string()).ok());
  EXPECT_TRUE(fake.entry(key).watched_file.has_value());
  // The runtime belongs to epoch 1, so a request for epoch 2 is answered as if it were closed.
  EXPECT_EQ(plugin_dev_watch(*fake.host, "main", key, file.string(), 2).error(), errors::kSessionClosed);
  EXPECT_TRUE(watch(std::nullopt).ok());
  EXPECT_FALSE(fake.entry(key).watched_file.has_value());
}

TEST_F(DevReload, SizeLimit) {
  // Padding after the document keeps it one package; the file size is what counts.
  std::string text = package_text();
  // Fills the file to exactly kMaxPackageBytes, the largest size accepted; the next write is one
  // byte longer.
  text.append(kMaxPackageBytes - text.size(), ' ');
  write(text);
  EXPECT_TRUE(read_package_file(file).ok());
  write(text + " ");
  EXPECT_EQ(read_package_file(file).error(), errors::kPackageTooLarge);
}

// The steps build on each other, each starting from the file and runtime the last one left. The
// label tells whether a restart happened, since a restart gives the runtime a new one.
TEST_F(DevReload, ReloadPass) {
  ASSERT_TRUE(watch(file.string()).ok());
  const std::string first_label = fake.label_of(key);
  const std::string first_digest = fake.entry(key).info.digest;

  write(package_text());  // touched, same bytes
  reload_pass(*fake.host);
  EXPECT_EQ(fake.label_of(key), first_label) << "same package: no restart";

  write(package_text("export const v = 2;"));
  reload_pass(*fake.host);
  // This is a copy, so it has to be fetched again after each pass to see what changed.
  RuntimeEntry entry = fake.entry(key);
  EXPECT_NE(entry.label, first_label);
  EXPECT_NE(entry.info.digest, first_digest);
  EXPECT_EQ(entry.key, key);
  EXPECT_EQ(entry.state, states::kRunning);
  const std::string second_label = entry.label;

  // The extra permission was not granted at the start, so the pass records a rejection instead of
  // restarting.
  write(package_text("export {};", R"(["ui.tray","storage"])"));  // authority changed
  reload_pass(*fake.host);
  entry = fake.entry(key);
  EXPECT_EQ(entry.block_reason, std::string(errors::kReloadRejected));
  EXPECT_EQ(entry.state, states::kRunning) << "the old package goes on running";
  reload_pass(*fake.host);  // unchanged since: not read again

  write(package_text("export const v = 2;"));  // back to the running package
  reload_pass(*fake.host);
  entry = fake.entry(key);
  // The package is the one already running, so there is no restart, and the earlier rejection
  // stays on record.
  EXPECT_EQ(entry.label, second_label);
  EXPECT_EQ(entry.block_reason, std::string(errors::kReloadRejected));

  std::filesystem::remove(file);
  reload_pass(*fake.host);
  // A file that has gone missing does not stop the runtime.
  EXPECT_EQ(fake.entry(key).state, states::kRunning);

  // A symbolic link: the scan follows it and sees a change, the read refuses it.
  write(package_text("export const v = 3;"), folder / "real.json");
  // Works only because plugin.json was removed above; a link cannot be made over an existing file.
  std::filesystem::create_symlink(folder / "real.json", file);
  {
    std::lock_guard lock(fake.host->runtimes_mutex);
    // Clears the earlier rejection, so the one expected below can come only from this pass. The
    // lock is needed because the host's runtimes are shared.
    fake.host->runtimes.at(key).block_reason.reset();
  }
  reload_pass(*fake.host);
  EXPECT_EQ(fake.entry(key).block_reason, std::string(errors::kReloadRejected));
  EXPECT_EQ(fake.label_of(key), second_label);
}

}  // namespace
}  // namespace zarp::plugin_webview
