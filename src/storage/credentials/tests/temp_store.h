// A credential store over a fresh temporary folder, removed afterwards.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "sealed_record.h"
#include "zarp/credentials/store.h"

namespace zarp::credentials::testing {

inline std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zarp-cred-XXXXXX").string();
  // mkdtemp writes the unique suffix over the six X's in this buffer, so after a successful call
  // pattern itself holds the folder's name.
  char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return std::filesystem::path(pattern);
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline mode_t mode_of(const std::filesystem::path& p) {
  // lstat looks at a symbolic link itself, not at its target.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  // Drops the file type bits and keeps the rest: 0100600 becomes 0600.
  return st.st_mode & 07777;
}

class TempStore : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so root_ must stay declared before folder_, and
  // folder_ before store_.
  TempStore() : root_(make_temp_dir()), folder_(root_ / "data" / "credentials"), store_(folder_) {}
  ~TempStore() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path record_path(std::string_view service, std::string_view account) const {
    return folder_ / record_file_name(Key{std::string(service), std::string(account)});
  }

  std::filesystem::path root_;
  std::filesystem::path folder_;
  CredentialStore store_;
};

}  // namespace zarp::credentials::testing
