#include "zarp/decision/decision_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/net/http.h"

namespace zarp::decision {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPartialSuffix = ".part";
constexpr size_t kErrorBodyLimit = 64 * 1024;

std::mutex& install_mutex() {
  static std::mutex m;
  return m;
}

Failure refused_download(const DecisionModelFile& file) {
  return fail(std::string(errors::kDownloadedPrefix) + file.local_name + std::string(errors::kDownloadedSuffix));
}

std::string file_url(const DecisionModelSource& source, const DecisionModelFile& file) {
  return source.hub_origin + std::string(kRepositoryPath) + "/" + source.revision + "/" + file.remote_path;
}

// Size of a regular file, or nothing.
std::optional<uint64_t> regular_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

Status sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  return rc == 0 ? ok() : fail(os_error_text(error));
}

// The partial file being written: opened at the first piece of a successful
// reply, appending after a matching range reply, from the start otherwise.
class PartialWriter {
 public:
  PartialWriter(std::filesystem::path path, uint64_t resume_from) : path_(std::move(path)), resume_from_(resume_from) {}
  ~PartialWriter() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool write(const net::Reply& head, std::string_view piece) {
    if (fd_ < 0 && !open_for(head)) return false;
    while (!piece.empty()) {
      const ssize_t n = ::write(fd_, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = std::string(errors::kWriteFailed) + os_error_text(errno);
        return false;
      }
      piece.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // After the transfer: the file exists (an empty body still makes one),
  // its bytes are on disk, and its size is read from the open handle.
  Result<uint64_t> finish(const net::Reply& head) {
    if (fd_ < 0 && !open_for(head)) return fail(error_);
    if (::fsync(fd_) != 0) return fail(std::string(errors::kWriteFailed) + os_error_text(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(os_error_text(errno));
    ::close(std::exchange(fd_, -1));
    return static_cast<uint64_t>(st.st_size);
  }

  const std::string& error() const { return error_; }
  bool range_mismatch() const { return range_mismatch_; }

 private:
  bool open_for(const net::Reply& head) {
    bool append = false;
    if (head.status == 206) {
      // Only a reply that continues exactly where the file ends is appended.
      const std::string expected = "bytes " + std::to_string(resume_from_) + "-";
      const auto range = head.header("Content-Range");
      if (resume_from_ == 0 || !range || !range->starts_with(expected)) {
        range_mismatch_ = true;
        return false;
      }
      append = true;
    }
    int err = 0;
    auto opened = open_private_file(path_, O_WRONLY | (append ? O_APPEND : O_TRUNC), &err);
    if (!opened.ok()) {
      error_ = os_error_text(err);
      return false;
    }
    fd_ = *opened;
    return true;
  }

  std::filesystem::path path_;
  uint64_t resume_from_;
  int fd_ = -1;
  std::string error_;
  bool range_mismatch_ = false;
};

Status download(const std::filesystem::path& folder, const DecisionModelSource& source, const DecisionModelFile& file) {
  const std::filesystem::path partial = folder / (file.local_name + std::string(kPartialSuffix));
  const std::filesystem::path target = folder / file.local_name;
  std::error_code ignored;

  // A shorter partial file is continued; anything else starts again.
  uint64_t resume_from = 0;
  if (auto size = regular_size(partial); size && *size > 0 && *size < file.size) resume_from = *size;
  else std::filesystem::remove(partial, ignored);

  net::Request request;
  request.url = file_url(source, file);
  request.connect_timeout = 15s;
  request.stall_timeout = 60s;  // nothing received for a minute ends it
  request.total_timeout = 24h;  // a large file on a slow line may take long
  request.max_redirects = 5;
  request.body_limit = kErrorBodyLimit;
  if (resume_from > 0) request.headers.push_back({"Range", "bytes=" + std::to_string(resume_from) + "-"});
  PartialWriter writer(partial, resume_from);
  request.body_sink = [&writer](const net::Reply& head, std::string_view piece) { return writer.write(head, piece); };

  const net::Outcome outcome = net::send(request);
  if (const auto* failure = std::get_if<net::TransportFailure>(&outcome)) {
    if (writer.range_mismatch()) {
      std::filesystem::remove(partial, ignored);
      return refused_download(file);
    }
    if (!writer.error().empty()) return fail(writer.error());
    // The body broke off: what arrived stays for the next attempt to continue.
    if (failure->status != 0) return fail(std::string(errors::kWriteFailed) + failure->text);
    return fail(std::string(errors::kDownloadFailed) + failure->text);
  }
  const auto& reply = std::get<net::Reply>(outcome);
  if (reply.status < 200 || reply.status >= 300) {
    // A range the server cannot serve: the next attempt starts from the first byte.
    if (reply.status == 416) std::filesystem::remove(partial, ignored);
    return fail(std::string(errors::kDownloadFailed) + "HTTP " + std::to_string(reply.status));
  }
  const Result<uint64_t> written = writer.finish(reply);
  if (!written.ok() && writer.range_mismatch()) {
    std::filesystem::remove(partial, ignored);
    return refused_download(file);
  }
  if (!written.ok()) return written.failure();
  if (*written != file.size) {
    std::filesystem::remove(partial, ignored);
    return refused_download(file);
  }
  if (!ZARP_TRY(file_sha256_matches(partial, file.sha256))) {
    std::filesystem::remove(partial, ignored);
    return refused_download(file);
  }
  if (::rename(partial.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
  return sync_folder(folder);
}

}  // namespace

Status install_decision_model(const std::filesystem::path& folder, const DecisionModelSource& source) {
  if (!source.configured()) return fail(std::string(errors::kUnconfigured));
  std::lock_guard one_at_a_time(install_mutex());
  int err = 0;
  if (!ensure_private_dir(folder, &err).ok()) return fail(os_error_text(err));
  for (const auto& file : source.files) {
    const auto path = folder / file.local_name;
    if (regular_size(path) == file.size && ZARP_TRY(file_sha256_matches(path, file.sha256))) continue;
    ZARP_TRY_STATUS(download(folder, source, file));
  }
  return ok();
}

}  // namespace zarp::decision
