/*
 * Runs saves, loads and clears of the model configuration against a credential store and data
 * folder in a temporary directory, then compares the stored JSON and the status file with exact
 * text. The fixture supplies the places and takes the lock for loads, since byok_config_load
 * expects its caller to hold it while save and clear take it themselves. Tables of cases cover
 * refused saves, reuse of a saved key and strict reading of stored text. The last test breaks the
 * process-wide lock for good, so it does that in a child process and reports through the exit
 * code.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "zarp/agent/byok/config.h"
#include "zarp/agent/byok/endpoint.h"

namespace zarp::agent::byok {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing status file shows up as a
// failed text comparison.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A credential store and a data folder of their own, removed afterwards.
class ByokConfigTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's inside the buffer it is given, so pattern has to be a writable string
  // and holds the real path only after the call. The store is optional because its folder is known
  // only at that point. Nothing here creates the "data" folder; the tests that read the status
  // file count on the save to do so.
  ByokConfigTest() {
    std::string pattern = (fs::temp_directory_path() / "zarp-byok-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    store_.emplace(root_ / "credentials");
  }
  // The error_code overload keeps remove_all from throwing, which in a destructor would end the
  // whole test run.
  ~ByokConfigTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The result refers to the fixture's store instead of owning one, so it must not outlive the
  // test.
  ByokPlaces places() { return ByokPlaces{*store_, "zarp.test.app", root_ / "data"}; }
  fs::path status_file() { return root_ / "data" / kStatusFileName; }
  // The guard lives until the return, so the lock is free again when a test calls save or clear
  // next.
  Result<ByokConfig> load() {
    auto lock = byok_lock();
    EXPECT_TRUE(lock.ok());
    return byok_config_load(places());
  }
  // Reads the store directly, without the lock or the configuration parser. An absent entry gives
  // an empty string; a failed read gives the same but also fails the test.
  std::string stored_text() {
    auto read = credentials::credential_read(*store_, "zarp.test.app", kCredentialAccount);
    EXPECT_TRUE(read.ok());
    return read.ok() && read.value() ? *read.value() : std::string();
  }

  fs::path root_;
  std::optional<credentials::CredentialStore> store_;
};

// The model is padded with spaces on purpose, so a save that stores "gpt-test" has trimmed it.
ByokSaveRequest request(std::string provider, std::string url, std::string key,
                        std::optional<uint32_t> window = std::nullopt) {
  return ByokSaveRequest{std::move(provider), std::move(url), " gpt-test ", std::move(key), window};
}

TEST_F(ByokConfigTest, SaveClearLoadRoundTrip) {
  ASSERT_TRUE(
      byok_config_save(places(), request("anthropic", "  https://gw.example.com/v1/messages/ ", " sk-1 ")).ok());
  const std::string stored = stored_text();
  // Compared as text, not as parsed JSON, so the member order and the explicit null for an unset
  // window are part of what is checked.
  EXPECT_EQ(stored, R"({"provider":"anthropic","baseUrl":"https://gw.example.com","model":"gpt-test","apiKey":"sk-1",)"
                    R"("contextWindowTokens":null})");
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), (ByokConfig{"anthropic", "https://gw.example.com", "gpt-test", "sk-1", std::nullopt}));
  // The status mirrors it without the key, private to the user.
  const std::string status = slurp(status_file());
  EXPECT_EQ(status,
            R"({"configured":true,"provider":"anthropic","baseUrl":"https://gw.example.com","model":"gpt-test",)"
            R"("contextWindowTokens":null})");
  EXPECT_EQ(status.find("sk-1"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(status_file().c_str(), &st), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode has to be 0600 with
  // nothing added.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_TRUE(byok_config_clear(places()).ok());
  auto after = load();
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), errors::kNoKeySaved);
  // The kind lets callers tell "nothing saved" from an unreadable store without comparing message
  // texts.
  EXPECT_TRUE(after.is(kinds::kNotConfigured));
  EXPECT_EQ(slurp(status_file()),
            R"({"configured":false,"provider":"openai","baseUrl":"","model":"","contextWindowTokens":null})");
}

// "/v1/messages" is cut only for "anthropic" and "chatgpt". For "openai" it counts as part of the
// service's own path, so only the spaces and the trailing "/" go.
TEST_F(ByokConfigTest, OpenAiAddressesKeepTheirPath) {
  ASSERT_TRUE(byok_config_save(places(), request("openai", " https://gw.example.com/v1/messages/ ", "k")).ok());
  auto loaded = load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->base_url, "https://gw.example.com/v1/messages");
}

TEST_F(ByokConfigTest, RefusedSavesChangeNothing) {
  // The valid configuration every case below is measured against. Its window of 8192 and its key
  // would show up as changed text if a refused save got as far as the store.
  ASSERT_TRUE(byok_config_save(places(), request("openai", "https://api.example.com", "sk-keep", 8192)).ok());
  const std::string before = stored_text();
  const std::string status_before = slurp(status_file());
  struct Case {
    ByokSaveRequest request;
    const char* error;
  };
  // The "chatgpt" row has an http address, yet expects the sign-in error: the provider is judged
  // before the address. 4095 and 2000001 lie one step outside the accepted window range. The three
  // rows with an empty key each differ from the saved configuration in one thing, the host, the
  // port (443 against 8443) or the provider, and any one of them is enough to demand the key
  // again.
  const std::vector<Case> cases = {
      {request("chatgpt", "http://not-even-checked", "k"), errors::kChatGptNeedsNoKey},
      {request("openai", "http://api.example.com", "k"), errors::kHttpsOnly},
      {request("openai", "https://192.168.1.1", "k"), errors::kNotPublic},
      {ByokSaveRequest{"openai", "https://api.example.com", "  ", "k", std::nullopt}, errors::kModelRequired},
      {request("openai", "https://api.example.com", "k", 4095), errors::kContextWindowRange},
      {request("openai", "https://api.example.com", "k", 2000001), errors::kContextWindowRange},
      {request("openai", "https://other.example.com", ""), errors::kKeyNeedsReentry},
      {request("openai", "https://api.example.com:8443", ""), errors::kKeyNeedsReentry},
      {request("anthropic", "https://api.example.com", ""), errors::kKeyNeedsReentry},
      {request("gemini", "https://api.example.com", "k"),
       "unknown variant `gemini`, expected one of `openai`, `anthropic`, `chatgpt`"},
  };
  // Both texts are compared after every case, so a refusal that wrote something is reported under
  // the case that caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.provider + " " + c.request.base_url);
    auto saved = byok_config_save(places(), c.request);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_EQ(stored_text(), before);
    EXPECT_EQ(slurp(status_file()), status_before);
  }
}

TEST_F(ByokConfigTest, AnEmptyKeyKeepsTheSavedOneOnlyForTheSameRequestUrl) {
  struct Case {
    std::string name;
    ByokSaveRequest first;
    std::string second_provider;
    std::string second_url;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"the same address written differently", request("openai", "https://api.example.com:8443/a", "sk-keep"), "openai",
       " https://api.example.com:8443/a// ", true},
      {"Anthropic's address with and without its /v1", request("anthropic", "https://gw.example.com", "sk-keep"),
       "anthropic", "https://gw.example.com/v1", true},
      // Another path on the same host and port can be another service.
      {"another path on the same host and port", request("openai", "https://api.example.com:8443/a", "sk-keep"),
       "openai", "https://api.example.com:8443/b/v1", false},
      {"another Anthropic path", request("anthropic", "https://gw.example.com/team-a", "sk-keep"), "anthropic",
       "https://gw.example.com/team-b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each first save brings its own key, so it replaces the previous case's configuration without
    // depending on it.
    ASSERT_TRUE(byok_config_save(places(), c.first).ok());
    // A key of spaces counts as empty. The window of 2000000 is the upper limit itself, which is
    // still accepted.
    auto saved = byok_config_save(places(), ByokSaveRequest{c.second_provider, c.second_url, "other", "  ", 2000000});
    auto loaded = load();
    ASSERT_TRUE(loaded.ok());
    if (c.reused) {
      ASSERT_TRUE(saved.ok()) << saved.error();
      EXPECT_EQ(loaded->api_key, "sk-keep");
      EXPECT_EQ(loaded->model, "other");
    } else {
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.error(), errors::kKeyNeedsReentry);
      // After the refusal the first configuration is still the saved one, address included.
      EXPECT_EQ(loaded->base_url, byok_base_url_normalize(c.first.provider, c.first.base_url));
    }
  }
}

// The address is valid, so the save fails only because there is no key to keep. Even this failure
// leaves a status file, so a status reader finds "configured": false and not a missing file.
TEST_F(ByokConfigTest, AnEmptyKeyWithNothingSavedFailsAndWritesTheEmptyStatus) {
  auto saved = byok_config_save(places(), request("openai", "https://api.example.com", ""));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), errors::kNoKeySaved);
  EXPECT_EQ(slurp(status_file()),
            R"({"configured":false,"provider":"openai","baseUrl":"","model":"","contextWindowTokens":null})");
  EXPECT_EQ(stored_text(), "");
}

TEST_F(ByokConfigTest, TheSameStatusIsNotWrittenAgain) {
  ASSERT_TRUE(byok_config_save(places(), request("openai", "https://api.example.com", "k")).ok());
  // The inode number is compared because it does not depend on clock resolution: two writes in
  // quick succession could carry equal timestamps.
  struct stat first {};
  ASSERT_EQ(::stat(status_file().c_str(), &first), 0);
  ASSERT_TRUE(byok_config_save(places(), request("openai", "https://api.example.com", "k")).ok());
  struct stat second {};
  ASSERT_EQ(::stat(status_file().c_str(), &second), 0);
  // A rewrite would have renamed a new file over it.
  EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST_F(ByokConfigTest, StoredConfigurationsAreReadStrictly) {
  struct Case {
    const char* stored;
    std::optional<ByokConfig> config;  // none: unreadable
  };
  // An unknown member is ignored and a missing provider reads as "openai". An unknown provider, a
  // missing baseUrl, a negative window and text that is not JSON each make the whole entry
  // unreadable.
  const std::vector<Case> cases = {
      {R"({"baseUrl":"https://a.example","model":"m","apiKey":"k","extra":1})",
       ByokConfig{"openai", "https://a.example", "m", "k", std::nullopt}},
      {R"({"provider":"anthropic","baseUrl":"https://a.example","model":"m","apiKey":"k","contextWindowTokens":9000})",
       ByokConfig{"anthropic", "https://a.example", "m", "k", 9000u}},
      {R"({"provider":"gemini","baseUrl":"https://a.example","model":"m","apiKey":"k"})", std::nullopt},
      {R"({"provider":"openai","model":"m","apiKey":"k"})", std::nullopt},
      {R"({"baseUrl":"https://a.example","model":"m","apiKey":"k","contextWindowTokens":-1})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Writes past byok_config_save, whose checks would not let these texts into the store.
    ASSERT_TRUE(credentials::credential_write(*store_, "zarp.test.app", kCredentialAccount, c.stored).ok());
    auto loaded = load();
    if (c.config) {
      ASSERT_TRUE(loaded.ok()) << loaded.error();
      EXPECT_EQ(loaded.value(), *c.config);
    } else {
      ASSERT_FALSE(loaded.ok());
      // Every unreadable entry gives the same message; the parser's own text, such as the one for
      // "gemini", does not come through.
      EXPECT_EQ(loaded.error(), errors::kStoredUnreadable);
    }
  }
}

TEST_F(ByokConfigTest, NoDataFolderMeansNoHome) {
  ByokPlaces homeless{*store_, "zarp.test.app", std::nullopt};
  auto path = byok_status_path(homeless);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), errors::kNoHome);
  // The configuration is stored, but the status cannot follow: the save says so.
  auto saved = byok_config_save(homeless, request("openai", "https://api.example.com", "k"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), errors::kNoHome);
}

}  // namespace
}  // namespace zarp::agent::byok

namespace zarp::agent::byok {
namespace {

// A holder that left by an exception may have left the configuration half
// changed: every later use refuses. Run in a child, since the lock is the
// process's own.
TEST_F(ByokConfigTest, ALockLeftByAnExceptionRefusesEveryLaterUse) {
  // The "threadsafe" style starts the test binary anew for the child instead of only forking, so
  // the child does not inherit a copy of a process with running threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The guard is declared inside the try block, so the exception unwinds through it while the lock
  // is held, and that marks the lock as broken. The child exits with 0 only if save, clear and a
  // plain lock are all refused and the store is still empty; stored_text() can check the latter
  // because it needs no lock. The empty pattern accepts any error output.
  EXPECT_EXIT(
      {
        try {
          auto held = byok_lock();
          if (held.ok()) throw std::runtime_error("interrupted");
        } catch (const std::runtime_error&) {}
        auto saved = byok_config_save(places(), request("openai", "https://api.example.com", "k"));
        auto cleared = byok_config_clear(places());
        auto lock = byok_lock();
        const bool refused = !saved.ok() && saved.error() == errors::kLockUnavailable && !cleared.ok() &&
                             cleared.error() == errors::kLockUnavailable && !lock.ok();
        std::exit(refused && stored_text().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarp::agent::byok
