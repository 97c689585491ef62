// A temporary folder holding a vault (and, beside it, whatever a test needs outside the vault).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace zarp::obsidian_vault::testing {

// GIO reads XDG_DATA_HOME once per process: every test that trashes shares one private data folder,
// set before the first GIO call and removed when the process ends.
inline const std::filesystem::path& trash_data_home() {
  static const std::filesystem::path home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarp-vault-trash-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    // A plain buffer: the handler runs after this path object is gone.
    static char removed_at_exit[4096];
    pattern.copy(removed_at_exit, sizeof removed_at_exit - 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed_at_exit, ec);
    });
    return std::filesystem::path(pattern);
  }();
  return home;
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarp-vault-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = std::filesystem::canonical(pattern);
    vault_ = base_ / "Vault";
    std::filesystem::create_directory(vault_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  static void put(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path base_;
  std::filesystem::path vault_;
};

}  // namespace zarp::obsidian_vault::testing
