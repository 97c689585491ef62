/*
 * Checks connection IDs, the server names derived from them, and the credential records that
 * create_credential writes to disk. The ID and name tests are plain calls. The fixture tests each
 * work below a root folder of their own, where the target folder does not exist yet, so making it
 * is under test too. They compare returned results with what is really on disk: modes through
 * stat, contents by reading the file again.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarp/base/crypto.h"
#include "zarp/base/json.h"
#include "zarp/external_mcp/credential.h"

namespace zarp::external_mcp {
namespace {

namespace fs = std::filesystem;

class McpCredential : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and test name keep parallel runs apart; remove_all clears leftovers of a dead
    // run that had the same ID.
    root_ = fs::temp_directory_path() / ("zarp-mcp-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    // Only named, not made: two levels are missing when a test starts.
    dir_ = root_ / "nested" / "external-mcp";
  }
  void TearDown() override { fs::remove_all(root_); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path root_, dir_;
};

TEST(McpConnectionId, Validity) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {{"abc", true},
               {"A-b-9", true},
               {std::string(100, 'a'), true},
               {"", false},
               {std::string(101, 'a'), false},
               {"a_b", false},
               {"ä", false},
               {"a b", false},
               {"../x", false}};
  for (const auto& c : cases) EXPECT_EQ(check_connection_id(c.id).ok(), c.valid) << c.id;
}

TEST(McpConnectionId, ServerName) {
  // Hyphens go first, then twelve characters are kept: "abcdefghijklmn" ends at "l".
  EXPECT_EQ(external_mcp_server_name("ab-cd-ef-gh-ij-kl-mn"), "zarp-calendar-abcdefghijkl");
  EXPECT_EQ(external_mcp_server_name("abc"), "zarp-calendar-abc");
  EXPECT_EQ(external_mcp_server_name("3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34"), "zarp-calendar-3f2a9c1e77b0");
  EXPECT_EQ(external_mcp_server_name("ab-c"), "zarp-calendar-abc");
  EXPECT_EQ(external_mcp_server_name("----"), "zarp-calendar-");
}

TEST_F(McpCredential, WritesAPrivateRecordInAPrivateFolder) {
  auto created = create_credential(dir_, "client-1");
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->path, dir_ / "client-1.json");
  EXPECT_EQ(created->token.size(), 64u);
  EXPECT_EQ(created->token_hash, sha256_hex(created->token));
  struct stat st {};
  ASSERT_EQ(::stat(created->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto record = parse_json(read(created->path));
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(
      record->dump(),
      Json({{"connectionId", "client-1"}, {"token", created->token}, {"socket", (dir_ / "gateway.sock").string()}})
          .dump());
}

TEST_F(McpCredential, SecondCreateWithTheSameIdLeavesTheFirstUntouched) {
  auto first = create_credential(dir_, "same");
  ASSERT_TRUE(first.ok());
  std::string before = read(first->path);
  auto second = create_credential(dir_, "same");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Cannot create MCP credential");
  EXPECT_EQ(read(first->path), before);
  EXPECT_EQ(create_credential(dir_, "a_b").error(), "Invalid connection ID");
}

TEST_F(McpCredential, AFailedWriteLeavesNoFileSoARetrySucceeds) {
  ASSERT_TRUE(prepare_mcp_dir(dir_).ok());
  // The file size limit would hold for the rest of the process, so a child takes it and reports
  // through its exit code.
  pid_t pid = ::fork();
  if (pid == 0) {
    // No file may grow beyond 0 bytes in this child: the write itself fails.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto r = create_credential(dir_, "retry");
    // _Exit skips the exit handlers and stream flushing inherited from the parent's test run.
    std::_Exit(!r.ok() && r.error() == "Cannot save credential" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A leftover file would block the retry, since an existing record is never overwritten.
  EXPECT_FALSE(fs::exists(dir_ / "retry.json"));
  EXPECT_TRUE(create_credential(dir_, "retry").ok());
}

TEST_F(McpCredential, AnOpenFolderIsClosedAndMissingOnesAreMadePrivateWhateverTheUmask) {
  // Under this umask a plain mkdir with 0777 gives 0755, so 0700 below has to be set on purpose.
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(prepare_mcp_dir(dir_).ok());
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "nested").c_str(), &st), 0);
  // The mask 07777 also catches stray setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ::chmod(dir_.c_str(), 0755);
  auto created = create_credential(dir_, "client-2");
  ::umask(old_umask);
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(created->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(McpCredential, FolderFailuresHaveTheirTexts) {
  fs::create_directories(root_);
  // A regular file in the path stops folder creation even for root, whom permission bits would not
  // stop.
  std::ofstream(root_ / "nested") << "a file where a folder belongs";
  EXPECT_EQ(prepare_mcp_dir(dir_).error(), "Cannot create MCP directory");
}

}  // namespace
}  // namespace zarp::external_mcp
