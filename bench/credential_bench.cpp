// Credential reads: a warm read is answered from the in-process cache; a cold
// one reads the record and the device key and decrypts.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "zarp/credentials/store.h"

namespace {

namespace cred = zarp::credentials;

std::filesystem::path temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zarp-cred-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return std::filesystem::path(pattern) / "credentials";
}

const std::string kSecret(2048, 's');  // about the size of an OAuth token record

void BM_CredentialReadWarm(benchmark::State& state) {
  auto folder = temp_folder();
  cred::CredentialStore store(folder);
  if (!cred::credential_write(store, "app.bench", "google", kSecret).ok()) state.SkipWithError("write failed");
  for (auto _ : state) {
    auto read = cred::credential_read(store, "app.bench", "google");
    benchmark::DoNotOptimize(read);
  }
  std::filesystem::remove_all(folder.parent_path());
}
BENCHMARK(BM_CredentialReadWarm);

void BM_CredentialReadCold(benchmark::State& state) {
  auto folder = temp_folder();
  {
    cred::CredentialStore writer(folder);
    if (!cred::credential_write(writer, "app.bench", "google", kSecret).ok()) state.SkipWithError("write failed");
  }
  for (auto _ : state) {
    cred::CredentialStore store(folder);  // empty cache
    auto read = cred::credential_read(store, "app.bench", "google");
    benchmark::DoNotOptimize(read);
  }
  std::filesystem::remove_all(folder.parent_path());
}
BENCHMARK(BM_CredentialReadCold);

}  // namespace
