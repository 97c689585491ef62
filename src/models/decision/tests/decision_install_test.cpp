/*
 * Runs the installation against an HTTP server inside the test process, which serves two generated
 * files and can misbehave per path. The tests compare three things: the requests the hub recorded,
 * the files left in the folder, and the returned status. Most follow the same course: set a mode,
 * install, inspect, then set the mode back to normal and install again to see that the leftovers
 * are dealt with. Hub modes may be changed while the server is running, because they are guarded
 * by a mutex.
 */
#include "zarp/decision/decision_install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "fake_http_server.h"
#include "zarp/base/crypto.h"
#include "zarp/base/curl_library.h"
#include "zarp/base/fs.h"
#include "zarp/net/net_settings.h"

namespace zarp::decision {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

constexpr const char* kRevision = "0123456789abcdef0123456789abcdef01234567";
// The request target is repository path, revision and remote path joined by slashes. It serves
// both as the key for the hub's modes and as the expected entry in the request log.
const std::string kModelPath = std::string(kRepositoryPath) + "/" + kRevision + "/onnx/model_quantized.onnx";
const std::string kTokenizerPath = std::string(kRepositoryPath) + "/" + kRevision + "/tokenizer.json";

// Repeatable content that depends on position. The i >> 7 term keeps it from repeating every 256
// bytes: with seed 1, byte 0 is 17 and byte 256 is 19. A resumed download joined at the wrong
// offset therefore shows up in the comparison. Different seeds give the same size with other
// bytes.
std::string bytes(size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xff);
  return out;
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "zarp-decision-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

// A model hub on 127.0.0.1 that serves the two files, honours ranges and can
// be told to misbehave per path.
struct FakeHub {
  enum class Mode { normal, not_found, short_body, wrong_bytes, cut_half, hold_half, ignore_range };
  std::string model = bytes(300'000, 1);
  std::string tokenizer = bytes(40'000, 2);
  std::mutex mutex;
  std::map<std::string, Mode> modes;
  // Declared after the bodies, the mutex and the modes its handler reads, so it is constructed
  // after them and destroyed before them.
  FakeHttpServer server{[this](const FakeRequest& r) { return answer(r); }};
  net::ScopedNetSettings settings{[] {
    net::NetSettings s = net::build_net_settings();
    s.transport.proxy = "";
    return s;
  }()};

  // Sizes and digests describe the true bodies whatever the modes say, so a misbehaving answer is
  // measured against the right values.
  DecisionModelSource source() const {
    return DecisionModelSource{server.url(""),
                               kRevision,
                               {{"model.onnx", "onnx/model_quantized.onnx", model.size(), sha256_hex(model)},
                                {"tokenizer.json", "tokenizer.json", tokenizer.size(), sha256_hex(tokenizer)}}};
  }
  void set(const std::string& path, Mode mode) {
    std::lock_guard lock(mutex);
    modes[path] = mode;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }

  FakeResponse answer(const FakeRequest& r) {
    Mode mode;
    {
      // The lock covers only the lookup; the body is put together from the copied mode.
      std::lock_guard lock(mutex);
      mode = modes.count(r.target) ? modes[r.target] : Mode::normal;
    }
    const std::string* body = r.target == kModelPath ? &model : r.target == kTokenizerPath ? &tokenizer : nullptr;
    if (body == nullptr || mode == Mode::not_found) return FakeResponse{404, {}, "Entry not found"};
    const std::string length = std::to_string(body->size());
    // The modes handled here ignore a Range header. Normal and ignore_range go on to the code
    // below; not_found has already been answered.
    switch (mode) {
      // No length of the full file is announced, so the transfer itself is complete at 299,990
      // bytes for the model, and the size check has to notice.
      case Mode::short_body: return FakeResponse{200, {}, body->substr(0, body->size() - 10)};
      case Mode::wrong_bytes: return FakeResponse{200, {}, bytes(body->size(), 9)};
      // The head promises the whole file; half of it comes, then the line ends.
      case Mode::cut_half: return FakeResponse{200, {{"Content-Length", length}}, body->substr(0, body->size() / 2)};
      case Mode::hold_half: {
        FakeResponse half{200, {{"Content-Length", length}}, body->substr(0, body->size() / 2)};
        // Keeps the connection open after the first half, so the client goes on waiting and can be
        // killed in the middle of a download.
        half.hold_open = true;
        return half;
      }
      default: break;
    }
    auto range = r.header("Range");
    // Only the open-ended form "bytes=N-" is understood; any other range gets the whole file with
    // status 200.
    if (range && mode != Mode::ignore_range && range->starts_with("bytes=") && range->back() == '-') {
      // For "bytes=150000-" the text after the prefix is "150000-"; stoul stops at the dash. The
      // model's reply then carries "bytes 150000-299999/300000".
      const size_t from = std::stoul(range->substr(6));
      // Nothing is left to send from the end onwards, and substr would throw for a start beyond
      // the end.
      if (from >= body->size()) return FakeResponse{416, {}, ""};
      return FakeResponse{
          206,
          {{"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body->size() - 1) + "/" + length}},
          body->substr(from)};
    }
    return FakeResponse{200, {}, *body};
  }
};

// An unreadable file becomes a text that differs from the hub's bodies, so the comparison fails
// with a message and the test does not stop on an exception.
std::string content(const fs::path& p) { return read_file(p, 1 << 24).value_or("<missing>"); }

TEST(DecisionInstall, StatusAndAFreshInstall) {
  FakeHub hub;
  TempFolder data;
  const auto source = hub.source();
  const fs::path folder = decision_model_dir(data.path, source);
  EXPECT_EQ(folder, data.path / "decision-model" / kRevision);
  EXPECT_EQ(dump_json(decision_model_status(folder, source)),
            R"({"model":"multilingual-minilm-nli-int8","installed":false,"downloadBytes":340000,)"
            R"("qualityNote":"零样本语义判断；分数未经校准，不能作为自动执行的唯一依据"})");

  ASSERT_TRUE(install_decision_model(folder, source).ok());
  // The files are fetched in the order of the source's list. The byte count in the status above is
  // 300,000 + 40,000.
  EXPECT_EQ(hub.targets(), (std::vector<std::string>{kModelPath, kTokenizerPath}));
  EXPECT_EQ(content(folder / "model.onnx"), hub.model);
  EXPECT_EQ(content(folder / "tokenizer.json"), hub.tokenizer);
  EXPECT_FALSE(fs::exists(folder / "model.onnx.part"));
  EXPECT_TRUE(decision_model_status(folder, source)["installed"].get<bool>());

  // A second installation downloads nothing.
  ASSERT_TRUE(install_decision_model(folder, source).ok());
  EXPECT_EQ(hub.targets().size(), 2u);
}

TEST(DecisionInstall, OnlyTheAlteredFileIsFetchedAgain) {
  FakeHub hub;
  TempFolder data;
  const auto source = hub.source();
  const fs::path folder = decision_model_dir(data.path, source);
  ASSERT_TRUE(install_decision_model(folder, source).ok());
  struct stat before {};
  ::stat((folder / "model.onnx").c_str(), &before);

  ASSERT_TRUE(write_file_atomic(folder / "tokenizer.json", bytes(hub.tokenizer.size(), 5)).ok());
  // Same size: the status reads metadata only.
  EXPECT_TRUE(decision_model_installed(folder, source));
  // Unlike the status, the installation reads the contents, so it notices the changed bytes and
  // fetches this one file again.
  ASSERT_TRUE(install_decision_model(folder, source).ok());
  EXPECT_EQ(hub.targets(), (std::vector<std::string>{kModelPath, kTokenizerPath, kTokenizerPath}));
  EXPECT_EQ(content(folder / "tokenizer.json"), hub.tokenizer);
  struct stat after {};
  ::stat((folder / "model.onnx").c_str(), &after);
  // A file moved into place would normally have another inode, and a rewrite would change the
  // time; both being equal shows that the model was left alone.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST(DecisionInstall, Refusals) {
  struct Case {
    const char* name;
    FakeHub::Mode mode;
    const char* text;
  };
  const Case cases[] = {
      {"not on the hub", FakeHub::Mode::not_found, "模型下载失败：HTTP 404"},
      {"a complete body of another size", FakeHub::Mode::short_body, "下载的 model.onnx 未通过完整性校验"},
      {"the right size, other bytes", FakeHub::Mode::wrong_bytes, "下载的 model.onnx 未通过完整性校验"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new hub and folder for every case, so no mode or leftover file carries over.
    FakeHub hub;
    TempFolder data;
    const auto source = hub.source();
    const fs::path folder = decision_model_dir(data.path, source);
    hub.set(kModelPath, c.mode);
    auto status = install_decision_model(folder, source);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.text);
    EXPECT_FALSE(fs::exists(folder / "model.onnx"));
    EXPECT_FALSE(fs::exists(folder / "model.onnx.part"));  // refused or never created
    EXPECT_FALSE(decision_model_installed(folder, source));
  }

  // Without a digest nothing can be checked: nothing is fetched, nothing counts as installed.
  FakeHub hub;
  TempFolder data;
  auto unconfigured = hub.source();
  // One missing digest is enough to refuse the whole source, even though the model's own entry is
  // complete.
  unconfigured.files[1].sha256.clear();
  const fs::path folder = decision_model_dir(data.path, unconfigured);
  EXPECT_EQ(install_decision_model(folder, unconfigured).error(), "本地判断模型未配置版本与校验值，无法下载");
  EXPECT_TRUE(hub.targets().empty());
  // The complete source puts both files in place, so the next check fails because of the missing
  // digest and not because of missing files.
  ASSERT_TRUE(install_decision_model(folder, hub.source()).ok());
  EXPECT_FALSE(decision_model_installed(folder, unconfigured));
}

TEST(DecisionInstall, AnInterruptedDownloadResumesByRange) {
  FakeHub hub;
  TempFolder data;
  const auto source = hub.source();
  const fs::path folder = decision_model_dir(data.path, source);
  hub.set(kModelPath, FakeHub::Mode::cut_half);
  auto first = install_decision_model(folder, source);
  ASSERT_FALSE(first.ok());
  // A connection that ends early is reported with the write prefix, not with the download prefix
  // used for HTTP statuses.
  EXPECT_EQ(first.error().rfind("模型写入失败：", 0), 0u) << first.error();
  // The 150,000 bytes received are kept; they are what the second installation builds on.
  EXPECT_EQ(fs::file_size(folder / "model.onnx.part"), hub.model.size() / 2);
  EXPECT_FALSE(fs::exists(folder / "model.onnx"));

  hub.set(kModelPath, FakeHub::Mode::normal);
  ASSERT_TRUE(install_decision_model(folder, source).ok());
  const auto requests = hub.server.requests();
  // The cut download, its continuation and the tokenizer.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].header("Range").value_or(""), "bytes=" + std::to_string(hub.model.size() / 2) + "-");
  EXPECT_FALSE(requests[2].header("Range"));  // the tokenizer starts from nothing
  EXPECT_EQ(content(folder / "model.onnx"), hub.model);
  EXPECT_FALSE(fs::exists(folder / "model.onnx.part"));

  // A hub that ignores the range sends the whole file, which replaces the part.
  TempFolder other;
  const fs::path again = decision_model_dir(other.path, source);
  fs::create_directories(again);
  // These bytes do not come from the model. Appending the full body to them would give 301,000
  // bytes and fail the check, so success proves that they were replaced.
  ASSERT_TRUE(write_file_atomic(again / "model.onnx.part", bytes(1000, 7)).ok());
  hub.set(kModelPath, FakeHub::Mode::ignore_range);
  ASSERT_TRUE(install_decision_model(again, source).ok());
  EXPECT_EQ(content(again / "model.onnx"), hub.model);
}

// The folders, the partial file a broken download leaves and the installed
// files are made private by the installation, not by the process's umask
// (the program's is 077, a caller's may be 022).
TEST(DecisionInstall, FoldersAndFilesArePrivateWhateverTheUmask) {
  auto mode_of = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps the permission and special bits and drops the file type.
    return st.st_mode & 07777;
  };
  FakeHub hub;
  TempFolder data;
  const auto source = hub.source();
  const fs::path folder = decision_model_dir(data.path, source);
  // The umask belongs to the whole process. It is put back before the first ASSERT, because a
  // failing ASSERT leaves the test at once and would carry 022 into later tests; the outcomes are
  // kept in variables until then.
  const mode_t old_umask = ::umask(022);
  hub.set(kModelPath, FakeHub::Mode::cut_half);
  const bool first_failed = !install_decision_model(folder, source).ok();
  const mode_t partial_mode = mode_of(folder / "model.onnx.part");
  hub.set(kModelPath, FakeHub::Mode::normal);
  const Status second = install_decision_model(folder, source);
  ::umask(old_umask);
  ASSERT_TRUE(first_failed);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(partial_mode, 0600u);
  for (const char* name : {"model.onnx", "tokenizer.json"}) EXPECT_EQ(mode_of(folder / name), 0600u) << name;
  // Walks up from the revision folder to "decision-model" and stops before the temporary folder,
  // which the installation did not create.
  for (fs::path each = folder; each != data.path; each = each.parent_path()) EXPECT_EQ(mode_of(each), 0700u) << each;
}

TEST(DecisionInstall, NoHalfInstalledModelAfterAKill) {
  FakeHub hub;
  TempFolder data;
  const auto source = hub.source();
  const fs::path folder = decision_model_dir(data.path, source);
  hub.set(kModelPath, FakeHub::Mode::hold_half);
  // libcurl is opened on first use. A child forked from this process, which
  // runs the hub's threads, must not be the one to open it: loading
  // libraries after such a fork can hang on a lock another thread held
  // (seen under the sanitizers).
  ASSERT_TRUE(zarp::curl::library().ok());
  // The child leaves through _exit, so it runs neither the destructors of objects copied from the
  // parent nor the rest of the test program.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    (void)install_decision_model(folder, source);
    ::_exit(0);
  }
  // Wait until the child has written what the hub sent, then kill it.
  const fs::path partial = folder / "model.onnx.part";
  // Waits at most 1000 times 10 ms, about ten seconds. The error_code overload is used because the
  // partial file may not exist yet, and the throwing form would end the test.
  for (int i = 0; i < 1000; ++i) {
    std::error_code ec;
    if (fs::file_size(partial, ec) == hub.model.size() / 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by signal proves that the child had not finished the installation by itself.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(fs::file_size(partial), hub.model.size() / 2);
  EXPECT_FALSE(fs::exists(folder / "model.onnx"));
  EXPECT_FALSE(decision_model_installed(folder, source));

  hub.set(kModelPath, FakeHub::Mode::normal);
  // Runs in the parent, so the continuation relies only on what the killed process left on disk.
  ASSERT_TRUE(install_decision_model(folder, source).ok());
  EXPECT_EQ(content(folder / "model.onnx"), hub.model);
  EXPECT_TRUE(decision_model_installed(folder, source));
}

TEST(DecisionInstall, ConcurrentInstallsFetchEachFileOnce) {
  FakeHub hub;
  TempFolder data;
  const auto source = hub.source();
  const fs::path folder = decision_model_dir(data.path, source);
  std::vector<std::thread> threads;
  std::vector<Status> results(4);
  // The results vector has its full size before the threads start, and each thread writes only its
  // own element, so no lock is needed; the join comes before the reading.
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = install_decision_model(folder, source); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_TRUE(r.ok());
  // Two requests for four installations: the later ones find the files in place.
  EXPECT_EQ(hub.targets().size(), 2u);
  EXPECT_EQ(content(folder / "model.onnx"), hub.model);
}

}  // namespace
}  // namespace zarp::decision
