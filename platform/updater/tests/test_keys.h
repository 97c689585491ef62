// Throwaway minisign key pairs and signatures made with Debian's minisign.
#pragma once

#include <filesystem>
#include <string>

namespace zarp::updater::testing {

struct TestKeyPair {
  std::filesystem::path public_file, secret_file;
  std::string public_text;  // the public-key file
  std::string setting;      // the configured form: that file in base64
};

TestKeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name);

enum class SignatureForm { prehashed, legacy };

// Signs `file` and returns the .minisig text.
std::string sign_file(const TestKeyPair& key, const std::filesystem::path& file, SignatureForm form,
                      const std::string& trusted_comment = "zarp test release");

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
// The file compressed with gzip, as a release archive is.
std::string gzip_text(const std::string& text);

// A fresh folder under the test temporary folder, removed by the destructor.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  std::filesystem::path path;
};

}  // namespace zarp::updater::testing
