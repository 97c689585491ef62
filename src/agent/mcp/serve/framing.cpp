/*
 * Turns a byte stream into JSON messages and writes messages back as single lines. A message
 * arrives either as one line starting with a brace or as a block of headers with a Content-Length
 * followed by the body; the first byte that is not white space decides which. The reader scans
 * what is buffered, returns the first complete message and reads another chunk only when none is
 * complete. Leftover bytes and the scan position stay in the McpInput, so successive calls on one
 * stream must share it.
 */
#include "zarp/agent/mcp/framing.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <mutex>

#include "zarp/base/ascii.h"
#include "zarp/base/errors.h"
#include "zarp/base/utf8.h"
#include "zarp/db/row_fields.h"

namespace zarp::agent::mcp {

namespace {

namespace fe = framing_errors;

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

bool insignificant(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Failure framing_failure(std::string_view text) { return fail(std::string(text)); }

// A frame found in the buffer: the message bytes and where the frame ends.
struct Frame {
  // Points into the input buffer, so it must be parsed before the buffer is erased or grows.
  std::string_view message;
  std::size_t end = 0;
};

// What looking at the buffer gave: a frame, a need for more bytes, or a
// framing error.
struct Scan {
  // At most one of the two is set; neither means that more bytes are needed.
  std::optional<Frame> frame;
  std::optional<std::string_view> error;
};

Scan need_more() { return {}; }
Scan error(std::string_view text) { return {std::nullopt, text}; }

// Expects the buffer to start with the message. `scanned` marks how far it is known to hold no
// line feed, so the search resumes there. For {"a":1} and a line feed, the feed is at 7: the
// message is 7 bytes and the frame ends at 8.
Scan scan_json_line(McpInput& in) {
  const std::size_t feed = in.buffer.find('\n', in.scanned);
  if (feed == std::string::npos) {
    if (in.buffer.size() > kMaxMessageBytes) return error(fe::kMessageTooLarge);
    in.scanned = in.buffer.size();
    return need_more();
  }
  if (feed > kMaxMessageBytes) return error(fe::kMessageTooLarge);
  return {Frame{std::string_view(in.buffer).substr(0, feed), feed + 1}, std::nullopt};
}

std::string trim_value(std::string_view value) { return trim_unicode_space(value); }

Scan scan_header_frame(const McpInput& in) {
  const std::string_view buffer(in.buffer);
  if (buffer.size() < kHeaderEnd.size()) return need_more();
  const std::size_t end = buffer.find(kHeaderEnd);
  if (end == std::string_view::npos) {
    return buffer.size() > kMaxHeaderBytes ? error(fe::kHeaderTooLarge) : need_more();
  }
  // The limit covers the blank line too, so the header text may be at most four bytes shorter than
  // it.
  if (end > kMaxHeaderBytes - kHeaderEnd.size()) return error(fe::kHeaderTooLarge);
  const std::string_view block = buffer.substr(0, end);
  if (!is_valid_utf8(block)) return error(fe::kInvalidHeader);

  // Also records that the header was seen: a second Content-Length is refused, even with the same
  // value.
  std::optional<std::uint64_t> length;
  std::size_t start = 0;
  while (true) {
    const std::size_t line_end = block.find("\r\n", start);
    const std::string_view line =
        block.substr(start, line_end == std::string_view::npos ? block.npos : line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return error(fe::kInvalidHeader);
    if (ascii_lowercase(line.substr(0, colon)) == "content-length") {
      const std::string value = trim_value(line.substr(colon + 1));
      std::uint64_t parsed = 0;
      bool digits = !value.empty();
      for (char c : value) digits = digits && c >= '0' && c <= '9';
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      // Digits only: signs, inner spaces, an empty value and numbers too large for 64 bits all
      // fail.
      if (!digits || ec != std::errc() || ptr != value.data() + value.size() || length) {
        return error(fe::kInvalidContentLength);
      }
      length = parsed;
    }
    if (line_end == std::string_view::npos) break;
    start = line_end + 2;
  }
  if (!length) return error(fe::kMissingContentLength);
  if (*length > kMaxMessageBytes) return error(fe::kMessageTooLarge);
  const std::size_t body_start = end + kHeaderEnd.size();
  // For "Content-Length: 2" the header ends at 17 and the body starts at 21, so the frame is
  // complete at 23 bytes.
  if (buffer.size() - body_start < *length) return need_more();
  return {Frame{buffer.substr(body_start, *length), body_start + *length}, std::nullopt};
}

}  // namespace

// Does not own the descriptor. An interrupted read is repeated, and a descriptor that is not open
// counts as end of input.
ReadChunk descriptor_reader(int fd) {
  return [fd](char* into, std::size_t room) -> Result<std::size_t> {
    while (true) {
      const ssize_t n = ::read(fd, into, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno == EBADF) return std::size_t{0};
      return fail(os_error_text(errno));
    }
  };
}

// Gives the next message, an empty optional when input ends between messages, or a failure. A
// frame that does not parse stays in the buffer.
Result<std::optional<Json>> read_mcp_frame(const ReadChunk& read, McpInput& in) {
  char chunk[kReadChunkBytes];
  while (true) {
    Scan scan;
    bool scanned = false;
    // A JSON line still without its line feed: look only at the new bytes.
    if (!in.buffer.empty() && in.buffer.front() == '{' && in.buffer.size() <= kMaxMessageBytes &&
        in.buffer.find('\n', in.scanned) == std::string::npos) {
      in.scanned = in.buffer.size();
      scanned = true;
    }
    if (!scanned) {
      std::size_t lead = 0;
      while (lead < in.buffer.size() && insignificant(in.buffer[lead])) ++lead;
      if (lead > 0) {
        // Dropping leading white space moves the rest forward, so the scan position moves with it.
        in.buffer.erase(0, lead);
        in.scanned = in.scanned > lead ? in.scanned - lead : 0;
      }
      if (!in.buffer.empty()) {
        scan = in.buffer.front() == '{' ? scan_json_line(in) : scan_header_frame(in);
        if (scan.error) return framing_failure(*scan.error);
        if (scan.frame) {
          auto parsed = parse_json(scan.frame->message, DuplicateKeys::keep_last);
          if (!parsed) return framing_failure(fe::kInvalidJson);
          if (!parsed->is_object()) return framing_failure(fe::kNotAnObject);
          in.buffer.erase(0, scan.frame->end);
          in.scanned = 0;
          return std::optional<Json>(std::move(*parsed));
        }
      }
    }
    auto n = read(chunk, sizeof chunk);
    if (!n) return std::move(n).failure();
    if (*n == 0) {
      // White space alone was dropped above and counts as a normal end; anything else left is a
      // cut-off message, including a JSON line without its line feed.
      if (in.buffer.empty()) return std::optional<Json>();
      return framing_failure(fe::kTruncatedFrame);
    }
    in.buffer.append(chunk, *n);
  }
}

std::string mcp_message_text(const Json& value) { return dump_json(db::sorted(value)); }

Status write_mcp_message(int fd, const Json& value) {
  // One lock for the whole process, held until the line is complete, so messages from several
  // threads do not mix.
  static std::mutex output;
  const std::string line = mcp_message_text(value) + "\n";
  std::lock_guard lock(output);
  std::size_t written = 0;
  while (written < line.size()) {
    // A write may take only part of the line; the loop continues from there.
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return ok();
}

}  // namespace zarp::agent::mcp
