/*
 * Tests the model download against a local fake HTTP server: ranged requests, resuming, retries,
 * digests, file modes and the on/off switch. FakeHub serves contents from a map, and its source()
 * describes the same contents to the downloader. A test upsets one side, through the hub's mode, a
 * digest or a partial file, runs the download, and then checks the model status, the requests the
 * server saw and the files left on disk. Calling download_model_files directly runs it to its end
 * on the test's thread, while semantic_start_download is used where the decision to start matters.
 */
#include "zarp/semantic_search/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fake_http_server.h"
#include "semantic_fixture.h"
#include "zarp/base/crypto.h"
#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;
using std::chrono::seconds;
using testing::RuntimeFixture;

// The bytes repeat after 23 steps, so pattern(25, 'a') is 'a' to 'w' and then 'a', 'b'. A piece
// written at a wrong offset shows up unless it is off by a multiple of 23, and different seeds
// tell the two files apart.
std::string pattern(size_t size, char seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i % 23);
  return out;
}

// The parent folders are made here because tests place partial files before any download has
// created the model folder.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A missing file reads as an empty string, which fails a comparison with real content instead of
// stopping the test.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A model hub serving two small files by remote path, with ranges, unless
// told to misbehave.
struct FakeHub {
  // ignores_ranges answers 200 with the whole file, overlong adds bytes to a ranged answer but
  // leaves its Content-Range correct, and not_found answers 404 to every request.
  enum class Mode { ranges, ignores_ranges, overlong, not_found };
  Mode mode = Mode::ranges;
  std::map<std::string, std::string> files;  // remote path → content
  // Runs before the answer is built, so a test can change the runtime while a request is in
  // progress.
  std::function<void(const FakeRequest&)> on_request;
  // Declared last because members are destroyed in reverse order: the server goes before the map
  // and the callback that its handler uses. The handler captures this, so a hub must stay where it
  // was created.
  FakeHttpServer server{[this](const FakeRequest& request) { return answer(request); }};

  static FakeResponse reply(int status, std::string body,
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
  }

  FakeResponse answer(const FakeRequest& request) {
    if (on_request) on_request(request);
    const std::string prefix = "/acct/jina-embeddings-v2-base-zh/resolve/" + std::string(kModelRevision) + "/";
    // A target with another account or revision does not match the prefix and gets a 404 like an
    // unknown file.
    auto file = request.target.starts_with(prefix) ? files.find(request.target.substr(prefix.size())) : files.end();
    if (mode == Mode::not_found || file == files.end()) return reply(404, "not here");
    const std::string& content = file->second;
    const auto range = request.header("Range");
    if (mode == Mode::ignores_ranges || !range) return reply(200, content);
    const size_t dash = range->find('-');
    // "bytes=" is six characters long. For "bytes=100-39999" the dash is at index 9, so the three
    // characters from index 6 give 100 and the rest gives 39999. A range without an end would make
    // stoull throw.
    const size_t first = std::stoull(range->substr(6, dash - 6));
    const size_t last = std::min<size_t>(std::stoull(range->substr(dash + 1)), content.size() - 1);
    // Both ends of a range are inclusive, hence the + 1: 25000-39999 is 15,000 bytes.
    std::string body = content.substr(first, last - first + 1);
    if (mode == Mode::overlong) body += "and then some";
    return reply(206, body,
                 {{"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                        std::to_string(content.size())}});
  }

  // The two files' table entries for the served contents (digests of `digests_of`).
  ModelSource source(const std::map<std::string, std::string>& digests_of = {}) {
    ModelSource s;
    s.hub_base = server.url("");
    s.account = "acct";
    for (const auto& [local, remote] :
         {std::pair{"model.onnx", "onnx/model_int8.onnx"}, std::pair{"tokenizer.json", "tokenizer.json"}}) {
      const std::string& content = digests_of.contains(remote) ? digests_of.at(remote) : files.at(remote);
      // The size comes from the served content even when the digest is taken from other content. A
      // wrong digest is then the sole mismatch, and the transfer itself can complete.
      s.files.push_back({local, remote, files.at(remote).size(), sha256_hex(content)});
    }
    return s;
  }

  std::vector<std::optional<std::string>> ranges() {
    std::vector<std::optional<std::string>> out;
    // A request without a Range header gives an empty optional, so tests can tell a plain request
    // from a ranged one.
    for (const FakeRequest& r : server.requests()) out.push_back(r.header("Range"));
    return out;
  }
};

class ModelDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    hub_.files = {{"onnx/model_int8.onnx", pattern(40'000, 'a')}, {"tokenizer.json", pattern(1'500, 'A')}};
  }
  std::shared_ptr<SemanticRuntime> runtime(ModelSource source) { return f_.make(std::move(source), true); }
  // Checks contents and also that the model's ".part" file is gone, since a finished file is
  // renamed and not copied.
  void expect_installed() {
    EXPECT_EQ(read_file(f_.model_folder() / "model.onnx"), hub_.files["onnx/model_int8.onnx"]);
    EXPECT_EQ(read_file(f_.model_folder() / "tokenizer.json"), hub_.files["tokenizer.json"]);
    EXPECT_FALSE(fs::exists(f_.model_folder() / "model.onnx.part"));
  }

  RuntimeFixture f_;
  FakeHub hub_;
};

TEST_F(ModelDownload, FetchesBothFilesVerifiesAndMovesThemIntoPlace) {
  auto rt = runtime(hub_.source());
  download_model_files(*rt);
  EXPECT_EQ(model_status(*rt).phase, ModelStatus::Phase::ready);
  expect_installed();
  // Both files are far smaller than one range, so each takes a single request. The last byte of
  // 40,000 has index 39999.
  EXPECT_EQ(hub_.ranges(), (std::vector<std::optional<std::string>>{"bytes=0-39999", "bytes=0-1499"}));

  // Both files in place and verified: nothing is asked of the hub.
  auto again = runtime(hub_.source());
  download_model_files(*again);
  EXPECT_EQ(model_status(*again).phase, ModelStatus::Phase::ready);
  // The count is still the two requests of the first run. The second runtime shares the model
  // folder and found the files there.
  EXPECT_EQ(hub_.server.requests().size(), 2u);
}

// The model's folders and its files (written as ".part" files and renamed)
// are made private by the download, not by the process's umask (the
// program's is 077, a caller's may be 022); a partial file an earlier
// version left open to others is continued privately.
TEST(ModelDownloadFiles, ArePrivateWhateverTheUmask) {
  auto mode_of = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits but keeps the set-id and sticky bits, so the comparisons
    // below are exact.
    return st.st_mode & 07777;
  };
  for (const bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "continuing an open partial file" : "from nothing");
    FakeHub hub;
    hub.files = {{"onnx/model_int8.onnx", pattern(40'000, 'a')}, {"tokenizer.json", pattern(1'500, 'A')}};
    RuntimeFixture f;
    // The umask belongs to the whole process. It is put back before the first ASSERT, which could
    // leave the test early.
    const mode_t old_umask = ::umask(022);
    // Under umask 022 this file is created with mode 0644, so 0600 at the end has to come from the
    // download.
    if (resumed) write_file(f.model_folder() / "model.onnx.part", hub.files["onnx/model_int8.onnx"].substr(0, 100));
    auto rt = f.make(hub.source(), true);
    download_model_files(*rt);
    ::umask(old_umask);
    ASSERT_EQ(model_status(*rt).phase, ModelStatus::Phase::ready);
    if (resumed) {
      // The request starts after the 100 bytes on disk, which proves that the open file was
      // continued and not started afresh.
      EXPECT_EQ(hub.ranges().front(), "bytes=100-39999");
    }
    for (const char* name : {"model.onnx", "tokenizer.json"})
      EXPECT_EQ(mode_of(f.model_folder() / name), 0600u) << name;
    // In the resumed case write_file made the folders beforehand, so their modes say nothing about
    // the download.
    if (!resumed) {
      // Climbs from the model folder up to the fixture's own folder, which is not checked. The
      // loop ends because the one lies inside the other.
      for (fs::path folder = f.model_folder(); folder != f.folder.path; folder = folder.parent_path())
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    }
  }
}

TEST_F(ModelDownload, ResumesFromThePartialFile) {
  const std::string& model = hub_.files["onnx/model_int8.onnx"];
  write_file(f_.model_folder() / "model.onnx.part", model.substr(0, 25'000));
  auto rt = runtime(hub_.source());
  download_model_files(*rt);
  EXPECT_EQ(model_status(*rt).phase, ModelStatus::Phase::ready);
  expect_installed();
  // 25,000 bytes are on disk, indexes 0 to 24999, so the next one needed is 25000.
  EXPECT_EQ(hub_.ranges().front(), "bytes=25000-39999");
}

// The range arithmetic on the published sizes, against a hub that answers
// 404 every time: five attempts, with pauses of 2, 4, 6 and 8 s between them.
TEST_F(ModelDownload, RangesOfAtMost16MiBFromWhereThePartialFileEnds) {
  struct Case {
    std::uint64_t partial;
    std::string range;
  };
  // 16 MiB is 16,777,216 bytes, so a range from 100,000,000 ends at 100,000,000 + 16,777,216 - 1 =
  // 116,777,215.
  const std::vector<Case> cases = {
      {0, "bytes=0-16777215"},
      {100'000'000, "bytes=100000000-116777215"},
      {160'893'544 - 5, "bytes=160893539-160893543"},  // the last range ends at the file's last byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    RuntimeFixture f;
    FakeHub hub;
    hub.mode = FakeHub::Mode::not_found;
    ModelSource source = build_model_source();
    source.hub_base = hub.server.url("");
    source.account = "acct";
    // A source counts as configured only with a digest for each file. No file completes here, so
    // none has to match.
    for (ModelFile& file : source.files) file.sha256 = std::string(64, '0');
    // resize_file needs an existing file, so an empty one is made first and then stretched without
    // writing its bytes.
    write_file(f.model_folder() / "model.onnx.part", "");
    fs::resize_file(f.model_folder() / "model.onnx.part", c.partial);  // sparse
    auto rt = f.make(source, true);
    std::vector<ModelStatus> at_pauses;
    // The phase between attempts can be seen only from inside the pauses, because
    // download_model_files returns when all is over.
    f.at_pause = [&] { at_pauses.push_back(model_status(*rt)); };
    download_model_files(*rt);

    const ModelStatus status = model_status(*rt);
    EXPECT_EQ(status.phase, ModelStatus::Phase::failed);
    EXPECT_EQ(status.error, "SEMANTIC_DOWNLOAD: HTTP 404");
    // A failed attempt adds no bytes, so all five ask for the same range.
    EXPECT_EQ(hub.ranges(), std::vector<std::optional<std::string>>(5, c.range));
    EXPECT_EQ(f.recorded_pauses(), (std::vector<seconds>{seconds(2), seconds(4), seconds(6), seconds(8)}));
    ASSERT_EQ(at_pauses.size(), 4u);
    EXPECT_EQ(at_pauses[0].phase, ModelStatus::Phase::downloading);
    // Bytes already on disk count as received, while the total is for the whole source and so
    // exceeds the 160,893,544 bytes of model.onnx.
    EXPECT_EQ(at_pauses[0].received, c.partial);
    EXPECT_EQ(at_pauses[0].total, 162'924'316u);
    EXPECT_EQ(fs::file_size(f.model_folder() / "model.onnx.part"), c.partial);  // kept for the next try
  }
}

// The ten bytes on disk are wrong on purpose: if they were kept, the digest could not match. The
// second file begins with a ranged request again, so what the hub did for the first is not carried
// over.
TEST_F(ModelDownload, AHubIgnoringTheRangeRestartsTheFileFromItsFirstByte) {
  write_file(f_.model_folder() / "model.onnx.part", "0123456789");  // not the file's first bytes
  hub_.mode = FakeHub::Mode::ignores_ranges;
  auto rt = runtime(hub_.source());
  download_model_files(*rt);
  EXPECT_EQ(model_status(*rt).phase, ModelStatus::Phase::ready);
  expect_installed();
  // The ranged request's answer is dropped; one request without a range follows.
  EXPECT_EQ(hub_.ranges(),
            (std::vector<std::optional<std::string>>{"bytes=10-39999", std::nullopt, "bytes=0-1499", std::nullopt}));
}

TEST_F(ModelDownload, AnAnswerLongerThanTheFileIsRefusedAndRetried) {
  hub_.mode = FakeHub::Mode::overlong;
  auto rt = runtime(hub_.source());
  download_model_files(*rt);
  const ModelStatus status = model_status(*rt);
  EXPECT_EQ(status.phase, ModelStatus::Phase::failed);
  EXPECT_EQ(status.error, errors::kResponseTooLong);
  // Five requests are the attempts for one file. The download gives up there and does not go on to
  // the tokenizer.
  EXPECT_EQ(hub_.server.requests().size(), 5u);
  EXPECT_EQ(f_.recorded_pauses(), (std::vector<seconds>{seconds(2), seconds(4), seconds(6), seconds(8)}));
}

TEST_F(ModelDownload, AWrongDigestDeletesThePartialFileWithoutRetrying) {
  // The hub serves the full 40,000 bytes, but the expected digest is that of "other content", so
  // the failure comes after a complete transfer.
  auto rt = runtime(hub_.source({{"onnx/model_int8.onnx", "other content"}}));
  download_model_files(*rt);
  const ModelStatus status = model_status(*rt);
  EXPECT_EQ(status.phase, ModelStatus::Phase::failed);
  EXPECT_EQ(status.error, "SEMANTIC_MODEL_INVALID: model.onnx");
  // Keeping the file would make the next start resume from bytes that can never match.
  EXPECT_FALSE(fs::exists(f_.model_folder() / "model.onnx.part"));
  EXPECT_FALSE(fs::exists(f_.model_folder() / "model.onnx"));
  EXPECT_EQ(hub_.server.requests().size(), 1u);
}

TEST_F(ModelDownload, SwitchingOffStopsAndKeepsThePartialFileForTheNextStart) {
  // Declared before the callback that refers to it, and filled before the first request can
  // arrive. It cannot be made earlier, as source() needs the running hub.
  std::shared_ptr<SemanticRuntime> rt;
  hub_.on_request = [&](const FakeRequest&) {
    std::lock_guard lock(rt->settings_mutex);
    rt->enabled = false;
  };
  rt = runtime(hub_.source());
  write_file(f_.model_folder() / "model.onnx.part", hub_.files["onnx/model_int8.onnx"].substr(0, 100));
  download_model_files(*rt);
  // Switching off is not an error, so the phase goes back to missing and not to failed.
  EXPECT_EQ(model_status(*rt).phase, ModelStatus::Phase::missing);
  // The request was already under way when the switch went off, yet its answer is not added to the
  // file.
  EXPECT_EQ(fs::file_size(f_.model_folder() / "model.onnx.part"), 100u);

  hub_.on_request = nullptr;
  {
    std::lock_guard lock(rt->settings_mutex);
    rt->enabled = true;
  }
  download_model_files(*rt);
  EXPECT_EQ(model_status(*rt).phase, ModelStatus::Phase::ready);
  expect_installed();
  // Index 0 is the request of the stopped run, so index 1 is the first of the second run.
  EXPECT_EQ(hub_.ranges()[1], "bytes=100-39999");
}

TEST_F(ModelDownload, StartingIsCheckedAndSetUnderTheStatusLock) {
  // Switched off, or already ready: nothing starts.
  auto off = f_.make(hub_.source(), false);
  ASSERT_TRUE(semantic_start_download(off).ok());
  EXPECT_EQ(model_status(*off).phase, ModelStatus::Phase::missing);
  // The model folder is still empty, so this shows that the status alone decides whether a
  // download starts.
  auto ready = f_.make(hub_.source(), true, ModelStatus{ModelStatus::Phase::ready});
  ASSERT_TRUE(semantic_start_download(ready).ok());
  EXPECT_EQ(model_status(*ready).phase, ModelStatus::Phase::ready);
  EXPECT_TRUE(hub_.server.requests().empty());

  // Missing: the thread downloads and the status ends ready (bounded wait).
  auto missing = f_.make(hub_.source(), true);
  ASSERT_TRUE(semantic_start_download(missing).ok());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The wait relies on the phase being downloading by the time semantic_start_download returns. If
  // the new thread set it later, the loop could end at once with the phase still missing.
  while (model_status(*missing).phase == ModelStatus::Phase::downloading && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(model_status(*missing).phase, ModelStatus::Phase::ready);
}

TEST_F(ModelDownload, WithoutDigestsNothingIsDownloaded) {
  ModelSource source = hub_.source();
  // One file without a digest is enough to make the whole source unconfigured.
  source.files[1].sha256.clear();
  auto rt = runtime(source);
  // The call succeeds although nothing can be fetched, and the reason is left in the model status.
  ASSERT_TRUE(semantic_start_download(rt).ok());
  EXPECT_EQ(model_status(*rt).phase, ModelStatus::Phase::failed);
  EXPECT_EQ(model_status(*rt).error, errors::kModelUnconfigured);
  // The direct call makes the same check, so going round the start function does not lead to a
  // request.
  download_model_files(*rt);
  EXPECT_EQ(model_status(*rt).error, errors::kModelUnconfigured);
  EXPECT_TRUE(hub_.server.requests().empty());
}

}  // namespace
}  // namespace zarp::semantic_search
