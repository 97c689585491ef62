#include "zarp/semantic_search/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/net/http.h"
#include "zarp/runtime/contained.h"
#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A reply that is not the body (an error page) is read up to this much.
constexpr size_t kErrorBodyLimit = 64 * 1024;

std::optional<std::uint64_t> regular_size(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Switched off during the download: the status goes back to missing.
Failure cancelled() { return fail(kinds::kDownloadCancelled, std::string(errors::kDownloadCancelled)); }

// Writes one reply's body into the partial file, counting toward the file's
// size and reporting progress; stops (answering false to the client) when
// switched off, when the count passes the size, or when a write fails.
class PartialWriter {
 public:
  PartialWriter(SemanticRuntime& runtime, fs::path path, std::uint64_t size, std::uint64_t done, std::uint64_t written)
      : runtime_(runtime), path_(std::move(path)), size_(size), done_(done), written_(written) {}
  ~PartialWriter() { close(); }

  // Opens the file: appending after a ranged answer, from the start otherwise.
  bool open(bool append) {
    int err = 0;
    auto opened = open_private_file(path_, O_WRONLY | (append ? O_APPEND : O_TRUNC), &err);
    if (!opened.ok()) {
      failure_ = fail(os_error_text(err));
      return false;
    }
    fd_ = *opened;
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  bool piece(std::string_view bytes) {
    if (!semantic_enabled(runtime_)) {
      failure_ = cancelled();
      return false;
    }
    written_ += bytes.size();
    if (written_ > size_) {
      failure_ = fail(std::string(errors::kResponseTooLong));
      return false;
    }
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure_ = fail(os_error_text(errno));
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    set_model_status(runtime_, ModelStatus::downloading(done_ + written_, runtime_.env.source.total_bytes()));
    return true;
  }

  // What stopped the writing; ok while nothing did.
  const Status& failure() const { return failure_; }
  std::uint64_t written() const { return written_; }

 private:
  SemanticRuntime& runtime_;
  fs::path path_;
  std::uint64_t size_;
  std::uint64_t done_;
  std::uint64_t written_;
  int fd_ = -1;
  Status failure_;
};

net::Request file_request(const ModelSource& source, const ModelFile& file, std::chrono::milliseconds read_timeout) {
  net::Request request;
  request.url = source.url(file);
  request.connect_timeout = 15s;
  request.stall_timeout = read_timeout;  // waiting for the head, and between body pieces
  request.total_timeout = 24h;           // no overall limit worth the name
  request.max_redirects = 10;
  request.body_limit = kErrorBodyLimit;
  return request;
}

// What ended one request: ok when the body was read to its end.
Status reply_failure(const net::Outcome& outcome, const PartialWriter& writer) {
  ZARP_TRY_STATUS(writer.failure());
  if (const auto* failure = std::get_if<net::TransportFailure>(&outcome))
    return fail(std::string(errors::kDownloadPrefix) + failure->text);
  return ok();
}

Failure http_failure(long status) { return fail(std::string(errors::kHttpPrefix) + std::to_string(status)); }

// One attempt of the request cycle from `start`: a ranged request, and when
// the server ignores the range (200), the whole file again without one.
// Ok when the body was read to its end.
Status fetch_range(SemanticRuntime& runtime, const ModelFile& file, const fs::path& partial, std::uint64_t done,
                   std::uint64_t start) {
  const ModelSource& source = runtime.env.source;
  const std::uint64_t end = std::min(file.size, start + kRangeBytes) - 1;
  net::Request ranged = file_request(source, file, 120s);
  ranged.headers.push_back({"Range", "bytes=" + std::to_string(start) + "-" + std::to_string(end)});
  PartialWriter writer(runtime, partial, file.size, done, start);
  bool ignored_range = false;
  long other_status = 0;
  bool opened = false;
  ranged.body_sink = [&](const net::Reply& head, std::string_view piece) {
    if (!opened) {
      if (head.status == 200) {
        ignored_range = true;  // the answer is discarded
        return false;
      }
      if (head.status != 206) {
        other_status = head.status;
        return false;
      }
      opened = true;
      if (!writer.open(true)) return false;
    }
    return writer.piece(piece);
  };
  const net::Outcome outcome = net::send(ranged);
  if (other_status != 0) return http_failure(other_status);
  if (!ignored_range) {
    ZARP_TRY_STATUS(reply_failure(outcome, writer));
    const auto& reply = std::get<net::Reply>(outcome);
    if (reply.status != 206) return http_failure(reply.status);
    // An answer that adds nothing would repeat the same request for ever.
    if (writer.written() == start) return fail(std::string(errors::kDownloadPrefix) + "empty response");
    return ok();
  }

  // The whole file from its first byte, through one request without a range.
  PartialWriter whole(runtime, partial, file.size, done, 0);
  if (!whole.open(false)) return whole.failure();
  net::Request unranged = file_request(source, file, 1800s);
  unranged.body_sink = [&](const net::Reply&, std::string_view piece) { return whole.piece(piece); };
  const net::Outcome second = net::send(unranged);
  ZARP_TRY_STATUS(reply_failure(second, whole));
  const auto& reply = std::get<net::Reply>(second);
  if (reply.status < 200 || reply.status >= 300) return http_failure(reply.status);
  return ok();
}

// Fetches one file into its partial file and moves it into place once
// verified.
Status fetch_file(SemanticRuntime& runtime, const ModelFile& file, std::uint64_t done) {
  const fs::path target = runtime.model_folder / file.local_name;
  const fs::path partial = runtime.model_folder / (file.local_name + std::string(kPartialSuffix));
  const std::uint64_t total = runtime.env.source.total_bytes();
  int retries = 0;
  while (true) {
    const std::uint64_t length = regular_size(partial).value_or(0);
    set_model_status(runtime, ModelStatus::downloading(done + std::min(length, file.size), total));
    if (length >= file.size) break;
    if (!semantic_enabled(runtime)) return cancelled();
    Status fetched = fetch_range(runtime, file, partial, done, length);
    if (fetched.ok()) {
      retries = 0;
      continue;
    }
    if (fetched.is(kinds::kDownloadCancelled)) return fetched;
    if (++retries >= kMaxAttempts) return fetched;
    runtime.env.pause(std::chrono::seconds(2 * retries));
  }
  const bool verified = ZARP_TRY(verify_model_file(partial, file.sha256));
  if (!verified) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return fail(std::string(errors::kModelInvalidPrefix) + file.local_name);
  }
  if (::rename(partial.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
  return ok();
}

Status download_all(SemanticRuntime& runtime) {
  const ModelSource& source = runtime.env.source;
  if (!source.configured()) return fail(std::string(errors::kModelUnconfigured));
  int err = 0;
  if (!ensure_private_dir(runtime.model_folder, &err).ok()) return fail(os_error_text(err));
  std::uint64_t done = 0;
  for (const ModelFile& file : source.files) {
    const fs::path target = runtime.model_folder / file.local_name;
    if (regular_size(target) == file.size) {
      if (ZARP_TRY(verify_model_file(target, file.sha256))) {
        done += file.size;
        continue;
      }
    }
    ZARP_TRY_STATUS(fetch_file(runtime, file, done));
    done += file.size;
  }
  return ok();
}

}  // namespace

void download_model_files(SemanticRuntime& runtime) {
  const Status downloaded = download_all(runtime);
  if (downloaded.ok()) set_model_status(runtime, ModelStatus{ModelStatus::Phase::ready});
  else if (downloaded.is(kinds::kDownloadCancelled)) set_model_status(runtime, ModelStatus{});
  else set_model_status(runtime, ModelStatus::failed(downloaded.error()));
  runtime.wake.notify_one();  // the worker re-checks readiness
}

Status semantic_start_download(const std::shared_ptr<SemanticRuntime>& runtime) {
  {
    std::lock_guard status(runtime->status_mutex);
    bool enabled = false;
    {
      std::lock_guard settings(runtime->settings_mutex);
      enabled = runtime->enabled;
    }
    const auto phase = runtime->status.phase;
    if (!enabled || phase == ModelStatus::Phase::downloading || phase == ModelStatus::Phase::ready) return ok();
    // Without the digests nothing could be verified: no thread, no request.
    if (!runtime->env.source.configured()) {
      runtime->status = ModelStatus::failed(std::string(errors::kModelUnconfigured));
      return ok();
    }
    runtime->status = ModelStatus::downloading(0, runtime->env.source.total_bytes());
  }
  try {
    runtime::start_thread("semantic-download", [runtime] { download_model_files(*runtime); }).detach();
  } catch (const std::system_error& e) {
    std::string text = os_error_text(e.code().value());
    set_model_status(*runtime, ModelStatus::failed(text));
    return fail(std::move(text));
  }
  return ok();
}

}  // namespace zarp::semantic_search
