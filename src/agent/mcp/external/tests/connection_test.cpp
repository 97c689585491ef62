// Connection files, the launcher and the client entry: the commands' bodies
// in a data folder of their own, the launcher run by the real /bin/sh.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarp/base/child_process.h"
#include "zarp/base/crypto.h"
#include "zarp/cloud_account/installation_identity.h"
#include "zarp/external_mcp/connection.h"
#include "zarp/external_mcp/credential.h"
#include "zarp/external_mcp/launcher.h"
#include "zarp/testing/files.h"

namespace zarp::external_mcp {
namespace {

namespace fs = std::filesystem;

using zarp::test_support::file_text;
using zarp::test_support::mode_of;
// Builds a data folder, a small shell program and services that point to them. The services read
// data_ and executable_ when they are called, so a test can move the program by assigning
// executable_.
class McpConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    // A quote in the data folder's path: the launcher must still find its file.
    std::string pattern = (fs::temp_directory_path() / "zarp-mcp-conn-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    data_ = root_ / "it's data";
    fs::create_directories(data_);
    executable_ = root_ / "program";
    write_program(executable_);
    services_.data_folder = [this]() -> Result<fs::path> { return data_; };
    services_.executable = [this]() -> Result<fs::path> { return executable_; };
    // Named here but not created: external_mcp_credential has to make it, or write_connection does
    // so for files written by hand.
    dir_ = data_ / "external-mcp";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A stand-in program that prints its arguments.
  static void write_program(const fs::path& path) {
    // A bar follows each argument, so the output shows where one ends and the next begins: "a b"
    // and "c" print as a b|c|.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"$@\"\n";
    ::chmod(path.c_str(), 0755);
  }

  // A connection file written by hand, private.
  fs::path write_connection(const std::string& id, const std::string& text, mode_t mode = 0600) {
    fs::create_directories(dir_);
    const fs::path file = dir_ / (id + ".json");
    // The stream creates the file with whatever mode the umask leaves, so the wanted mode is set
    // explicitly afterwards.
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
    return file;
  }

  std::string socket_path() const { return (dir_ / "gateway.sock").string(); }

  fs::path root_, data_, dir_, executable_;
  McpServices services_;
};

// Follows one connection from its creation through a launcher run, a vanished program and a second
// request for the same id. The steps share their files, so their order matters.
TEST_F(McpConnection, CredentialAnswerHasTheHashDeviceAndAWorkingLauncher) {
  auto answer = external_mcp_credential(services_, "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const fs::path file = dir_ / "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34.json";
  const auto credential = parse_credential(file_text(file)).value();
  EXPECT_EQ(credential.socket, socket_path());
  // The answer carries the SHA-256 of the token; the next check searches the whole answer for the
  // token itself.
  EXPECT_EQ(answer->at("hash"), sha256_hex(credential.token));
  EXPECT_EQ(answer->dump().find(credential.token), std::string::npos) << "the token never leaves the file";
  // The name takes the id without its dashes, cut to twelve characters: 3f2a9c1e-77b0-4d2e-...
  // becomes 3f2a9c1e77b0.
  EXPECT_EQ(answer->at("serverName"), "zarp-calendar-3f2a9c1e77b0");
  EXPECT_EQ(answer->at("path"), file.string());
  // The device id is the one kept in the installation's own file, read back here from disk.
  EXPECT_EQ(answer->at("deviceId"),
            cloud_account::read_installation_id(data_ / "analytics" / "installation-production.id").value());
  EXPECT_EQ(answer->at("command"), (dir_ / "zarp-calendar-mcp").string());
  EXPECT_EQ(answer->at("args"), Json::array({"--connection", file.string()}));

  // The launcher takes one line from this file, so the path ends in a line feed; the launcher
  // itself needs the execute bit, the path file does not.
  EXPECT_EQ(file_text(dir_ / "executable-path"), executable_.string() + "\n");
  EXPECT_EQ(mode_of(dir_ / "executable-path"), 0600u);
  EXPECT_EQ(mode_of(dir_ / "zarp-calendar-mcp"), 0700u);
  EXPECT_EQ(mode_of(dir_), 0700u);
  // The quote stands as '\'' in the launcher, which still reads the file.
  EXPECT_NE(file_text(dir_ / "zarp-calendar-mcp").find("it'\\''s data"), std::string::npos);
  auto run = ChildProcess::start(dir_ / "zarp-calendar-mcp", {"--connection", file.string()}).value();
  auto out = run.finish().value();
  EXPECT_EQ(out.exit_code, 0) << out.err;
  // The launcher puts mcp-external in front and hands on the client's arguments one by one.
  EXPECT_EQ(out.out, "mcp-external|--connection|" + file.string() + "|");

  // The program moved away: the old launcher says so and fails.
  fs::remove(executable_);
  auto stale = ChildProcess::start(dir_ / "zarp-calendar-mcp", {"--connection", file.string()}).value();
  auto stale_out = stale.finish().value();
  EXPECT_EQ(stale_out.exit_code, 1);
  EXPECT_EQ(stale_out.err, std::string(kMovedMessage) + "\n");

  // A second request for the same id must fail and leave the first token in place, or clients
  // already set up with it would be cut off.
  auto again = external_mcp_credential(services_, "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), errors::kCannotCreateCredential);
  EXPECT_EQ(parse_credential(file_text(file)).value().token, credential.token);
}

// Each row prepares one connection file and names the error it must give, or none. Except for the
// property under test the files are valid, so a wrong error shows a check missing or out of order.
TEST_F(McpConnection, EntryBuilderChecksTheFileInOrder) {
  const std::string good_socket = socket_path();
  // Builds a record with a token of 64 letters; `with_token` leaves that member out for the row
  // that needs it missing.
  auto record = [](const std::string& id, const std::string& socket, bool with_token = true) {
    Json r = Json::object();
    r["connectionId"] = id;
    if (with_token) r["token"] = std::string(64, 'a');
    r["socket"] = socket;
    return r.dump();
  };
  // `prepare` receives the row's id and writes the files for it, in most rows under that same id.
  struct Case {
    const char* what;
    std::string id;
    std::function<void(const std::string& id)> prepare;
    std::string expected;  // empty: the entry
  } cases[] = {
      {"a valid file", "ok-1", [&](auto& id) { write_connection(id, record(id, good_socket)); }, ""},
      {"an extra key", "ok-2",
       [&](auto& id) {
         // A member the parser does not know is ignored, and a token need not have a set length to
         // be read.
         write_connection(id,
                          R"({"extra":1,"connectionId":")" + id + R"(","token":"t","socket":")" + good_socket + "\"}");
       },
       ""},
      {"repeated and trailing separators in the socket path", "ok-3",
       [&](auto& id) { write_connection(id, record(id, "/" + data_.string() + "//external-mcp//gateway.sock/")); }, ""},
      {"exactly 4096 bytes", "ok-4",
       [&](auto& id) {
         std::string text = record(id, good_socket);
         // Inserted after the opening brace. The key, its quotes and the closing comma take 9
         // bytes, so a record of n bytes gets 4096 - n - 9 letters and comes out at exactly 4096.
         text.insert(1, R"("pad":")" + std::string(4096 - text.size() - 9, 'x') + "\",");
         ASSERT_EQ(text.size(), 4096u);
         write_connection(id, text);
       },
       ""},
      {"4097 bytes", "big",
       [&](auto& id) {
         std::string text = record(id, good_socket);
         // The same filling with one byte more. The size is refused with the error for a file that
         // is not private, not as bad content.
         text.insert(1, R"("pad":")" + std::string(4097 - text.size() - 9, 'x') + "\",");
         write_connection(id, text);
       },
       errors::kConnectionFileNotPrivate},
      {"mode 0644", "open", [&](auto& id) { write_connection(id, record(id, good_socket), 0644); },
       errors::kConnectionFileNotPrivate},
      {"mode 0640", "group", [&](auto& id) { write_connection(id, record(id, good_socket), 0640); },
       errors::kConnectionFileNotPrivate},
      {"a link to a valid file", "link",
       [&](auto& id) {
         // The target is a private, valid file holding the right id, so the link alone is the
         // reason for the refusal.
         const fs::path target = write_connection("target", record(id, good_socket));
         fs::create_symlink(target, dir_ / (id + ".json"));
       },
       errors::kConnectionFileNotPrivate},
      {"no file", "missing", [&](auto&) { fs::create_directories(dir_); }, errors::kConnectionFileMissing},
      {"another connection's id", "mine", [&](auto&) { write_connection("mine", record("theirs", good_socket)); },
       errors::kInvalidConnectionFile},
      {"a socket elsewhere", "elsewhere", [&](auto& id) { write_connection(id, record(id, "/tmp/gateway.sock")); },
       errors::kInvalidConnectionFile},
      {"no token", "tokenless", [&](auto& id) { write_connection(id, record(id, good_socket, false)); },
       errors::kInvalidConnectionFile},
      {"not JSON", "garbled", [&](auto& id) { write_connection(id, "{connectionId"); }, errors::kInvalidConnectionFile},
      {"a bad id", "a_b", [&](auto&) {}, errors::kInvalidConnectionId},
  };
  for (const auto& c : cases) {
    // The rows use different ids, so files left by earlier rows do not matter. The row for the bad
    // id writes nothing: a look at the file before the id would give the error for a missing file
    // instead.
    c.prepare(c.id);
    auto entry = external_mcp_server_entry(services_, dir_, c.id);
    if (c.expected.empty()) {
      ASSERT_TRUE(entry.ok()) << c.what << ": " << entry.error();
      // Compares the complete entry, launcher path and arguments together, and so covers the
      // member order as well.
      EXPECT_EQ(dump_json(*entry),
                dump_json(mcp_server_entry_json(dir_ / "zarp-calendar-mcp", dir_ / (c.id + ".json"))))
          << c.what;
    } else {
      ASSERT_FALSE(entry.ok()) << c.what;
      EXPECT_EQ(entry.error(), c.expected) << c.what;
    }
  }
}

// The entry in the client's settings never names the program, so after a move it is enough to ask
// for the configuration again: the path file is rewritten and the entry stays the same.
TEST_F(McpConnection, ConfigurationIsTheSnippetAndRefreshesTheLauncherForAMovedProgram) {
  ASSERT_TRUE(external_mcp_credential(services_, "ab-c").ok());
  const fs::path moved = root_ / "moved" / "program";
  fs::create_directories(moved.parent_path());
  write_program(moved);
  executable_ = moved;
  auto snippet = external_mcp_configuration(services_, "ab-c");
  ASSERT_TRUE(snippet.ok()) << snippet.error();
  // The dash in ab-c is dropped from the server's name but kept in the file's name.
  EXPECT_EQ(dump_json(*snippet), R"({"mcpServers":{"zarp-calendar-abc":{"args":["--connection",")" +
                                     (dir_ / "ab-c.json").string() + R"("],"command":")" +
                                     (dir_ / "zarp-calendar-mcp").string() + "\"}}}");
  // Asking for the snippet has refreshed the path file as a side effect.
  EXPECT_EQ(file_text(dir_ / "executable-path"), moved.string() + "\n");

  // A line feed is legal in a file name, but the launcher reads one line, so such a path is
  // refused before it is stored.
  executable_ = root_ / "line\nfeed";
  EXPECT_EQ(external_mcp_configuration(services_, "ab-c").error(), errors::kInvalidExecutablePath);
  services_.executable = []() -> Result<fs::path> { return fail(errors::kExecutableUnavailable); };
  EXPECT_EQ(external_mcp_configuration(services_, "ab-c").error(), errors::kExecutableUnavailable);
  // The executable service still fails from the step above; getting this error instead shows that
  // the data folder is asked first and that its text is passed on unchanged.
  services_.data_folder = []() -> Result<fs::path> { return fail("找不到用户目录"); };
  EXPECT_EQ(external_mcp_configuration(services_, "ab-c").error(), "找不到用户目录");
}

// Covers what may stand at the path already: a link, a folder and a plain file.
TEST_F(McpConnection, AtomicWriterRefusesLinksAndReplacesWholeFiles) {
  fs::create_directories(dir_);
  const fs::path target = root_ / "elsewhere.json";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, dir_ / "linked");
  EXPECT_EQ(write_mcp_file(dir_ / "linked", "new", 0600).error(), errors::kRefusesLinks);
  // The link must still be a link and its target unchanged, so the refusal came before anything
  // was written.
  EXPECT_TRUE(fs::is_symlink(dir_ / "linked"));
  EXPECT_EQ(file_text(target), "keep");
  fs::create_directories(dir_ / "folder");
  // A folder gets the same error as a link, as both fail the test for a regular file.
  EXPECT_EQ(write_mcp_file(dir_ / "folder", "new", 0600).error(), errors::kRefusesLinks);

  std::ofstream(dir_ / "plain") << "old";
  ::chmod((dir_ / "plain").c_str(), 0644);
  ASSERT_TRUE(write_mcp_file(dir_ / "plain", "new", 0600).ok());
  EXPECT_EQ(file_text(dir_ / "plain"), "new");
  // The mode is the one asked for, not the 0644 the old file had.
  EXPECT_EQ(mode_of(dir_ / "plain"), 0600u);
  // The three are linked, folder and plain.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3) << "no temporary file stays";
}

}  // namespace
}  // namespace zarp::external_mcp
