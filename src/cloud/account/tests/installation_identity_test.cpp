/*
 * Tests the installation identity on real files in a temporary folder that is removed after each
 * test. The tests cover first creation with its permissions, the accepted and refused contents,
 * and several processes racing to create the same file. The folder is listed after creation to
 * show that the identity file is the only entry left.
 */
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarp/base/ascii.h"
#include "zarp/cloud_account/installation_identity.h"

namespace zarp::cloud_account {
namespace {

namespace fs = std::filesystem;

// Gives each test its own root. The identity folder below it is not created here, so a first call
// has to make it.
class InstallationIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the string must be modifiable and holds the
    // real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "zarp-identity-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "data" / "analytics";
  }
  void TearDown() override { fs::remove_all(root_); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& text) {
    fs::create_directories(folder_);
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the code under test reads it.
    std::ofstream(folder_ / kIdentityFile) << text;
  }
  fs::path root_, folder_;
};

TEST_F(InstallationIdentity, FirstCallCreatesThePrivateFileAndLaterCallsReadIt) {
  auto first = load_or_create_installation_id(folder_);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(valid_installation_id(*first)) << *first;
  // Reading accepts upper-case digits, but a newly made identifier is in lower case.
  EXPECT_EQ(*first, ascii_lowercase(*first));
  EXPECT_EQ(read(folder_ / kIdentityFile), *first + "\n");
  struct stat st {};
  ASSERT_EQ(::stat((folder_ / kIdentityFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(load_or_create_installation_id(folder_).value(), *first);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(InstallationIdentity, ContentIsCheckedAndADamagedFileIsNeverRewritten) {
  struct Case {
    std::string text;
    std::string answer;  // empty: refused
  } cases[] = {
      {"  3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34\n", "3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b34"},
      {"3F2A9C1E-77B0-4D2E-ba61-0C5E8F1D2B34", "3F2A9C1E-77B0-4D2E-ba61-0C5E8F1D2B34"},
      {"3f2a9c1e-77b0-5d2e-9a61-0c5e8f1d2b34", ""},  // version 5
      {"3f2a9c1e-77b0-4d2e-ca61-0c5e8f1d2b34", ""},  // variant "c"
      {"3f2a9c1e-77b0-4d2e-Aa61-0c5e8f1d2b34", ""},  // upper-case variant
      {"3f2a9c1e-77b0-4d2e-9a61-0c5e8f1d2b3", ""},   // 35 characters
      {"3f2a9c1e+77b0-4d2e-9a61-0c5e8f1d2b34", ""},
      {"", ""},
  };
  // The cases share one folder, and each write replaces the previous content. An accepted
  // identifier comes back trimmed but with its letter case unchanged.
  for (const auto& c : cases) {
    write(c.text);
    auto got = load_or_create_installation_id(folder_);
    if (c.answer.empty()) {
      ASSERT_FALSE(got.ok()) << c.text;
      EXPECT_EQ(got.error(), errors::kInvalidIdentity);
      EXPECT_EQ(read(folder_ / kIdentityFile), c.text);
    } else {
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, c.answer);
    }
  }
}

TEST_F(InstallationIdentity, ConcurrentProcessesAgreeOnOneIdentifier) {
  // Kept outside the identity folder, so that the answers do not disturb the entry count at the
  // end.
  const fs::path answers = root_ / "answers";
  fs::create_directories(answers);
  // The children block on the pipe until the parent closes it, so that all
  // of them look for the file at once and race to create it.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Each child closes its copy of the write end; while one stayed open, the read below would not
    // see the end of the pipe.
    if (pid == 0) {
      ::close(start[1]);
      char byte = 0;
      // Nothing is ever written to the pipe: read returns 0 once the write ends are closed, and
      // only an interrupted call is repeated.
      while (::read(start[0], &byte, 1) < 0 && errno == EINTR) {}
      auto id = load_or_create_installation_id(folder_);
      // The stream is destroyed within this statement, which matters because _exit does not flush
      // open streams.
      std::ofstream(answers / std::to_string(i)) << (id.ok() ? *id : "failed: " + id.error());
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  const std::string expected = read(folder_ / kIdentityFile);
  // 36 characters of identifier and the newline.
  ASSERT_EQ(expected.size(), 37u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read(answers / std::to_string(i)) + "\n", expected) << i;
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zarp::cloud_account
