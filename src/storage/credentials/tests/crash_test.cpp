// A writer killed in the middle of a write must leave the previous record
// readable: the rename either happened with a complete, synchronised file or
// not at all.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_store.h"
#include "zarp/credentials/store.h"

namespace zarp::credentials {
namespace {

using testing::TempStore;

using CrashTest = TempStore;

// Large enough that a write spends most of its time on a temporary file.
constexpr size_t kPadding = 1 << 20;

std::string generation(int n) {
  std::string head = "gen-" + std::to_string(n) + "-";
  return head + std::string(kPadding - head.size(), static_cast<char>('a' + n % 26));
}

bool has_temporary_file(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

// The generation a record holds, or -1 when it is not a whole generation.
int generation_of(const std::string& secret) {
  if (secret.rfind("gen-", 0) != 0) return -1;
  int n = std::atoi(secret.c_str() + 4);
  return secret == generation(n) ? n : -1;
}

TEST_F(CrashTest, KilledWriterLeavesThePreviousRecord) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", generation(0)).ok());
  int killed_mid_write = 0;

  for (int round = 0; round < 5; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CredentialStore writer(folder_);
      for (int n = 1;; ++n) {
        if (!credential_write(writer, "svc", "acct", generation(n)).ok()) ::_exit(3);
      }
    }

    // Stop the writer until it is caught with a temporary file in the folder,
    // then kill it there.
    bool caught = false;
    for (int attempt = 0; attempt < 20000 && !caught; ++attempt) {
      ::usleep(100);
      ::kill(child, SIGSTOP);
      int status = 0;
      ::waitpid(child, &status, WUNTRACED);
      ASSERT_TRUE(WIFSTOPPED(status)) << "writer ended early with status " << status;
      caught = has_temporary_file(folder_);
      if (!caught) ::kill(child, SIGCONT);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (caught) ++killed_mid_write;

    CredentialStore reader(folder_);
    auto read = credential_read(reader, "svc", "acct");
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read->has_value());
    EXPECT_GE(generation_of(**read), 0) << "record holds a partial write";

    // The next write removes what the killed writer left and works as usual.
    ASSERT_TRUE(credential_write(reader, "svc", "acct", generation(0)).ok());
    EXPECT_FALSE(has_temporary_file(folder_));
  }
  EXPECT_GT(killed_mid_write, 0);
}

}  // namespace
}  // namespace zarp::credentials
