// The two pipes of an agent program that prints JSON lines: the user's turn
// written into its standard input, and the reader of its standard output
// that one-shot answers use. Descriptors passed in are owned (and closed)
// by these functions. Writes rely on SIGPIPE being ignored, as the program
// does at start-up: a child that stops reading gives a failed write.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zarp/agent/prompt/turn_checks.h"
#include "zarp/agent/stream/stream.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent {

inline constexpr std::string_view kAgentInputWriteFailedText = "无法写入 Agent 输入";
// An agent whose output passes the bounds below counts as broken, rather
// than growing this process's memory without end.
inline constexpr std::string_view kAgentOutputBrokenText = "Agent 输出中断";
// The longest output line taken from an agent, its line feed not counted.
inline constexpr size_t kMaxAgentLineBytes = 64 * 1024 * 1024;
// The most reply (or reasoning) text kept of one agent turn.
inline constexpr size_t kMaxAgentReplyBytes = 64 * 1024 * 1024;

// Appends `more` to a turn's `text` unless that would pass
// kMaxAgentReplyBytes; false then, and `text` is left as it was.
bool agent_reply_append(std::string& text, std::string_view more);

// Input modes: Claude's stream-json user message, or the prompt as a plain
// line (Codex); any other mode writes nothing.
inline constexpr uint8_t kInputModeStreamJson = 0;
inline constexpr uint8_t kInputModePlainText = 1;

// Claude's image content blocks, in the order of the images.
std::vector<Json> claude_image_blocks(const std::vector<AgentImage>& images);

// Claude's stream-json user message: one line of compact JSON with its "\n".
std::string claude_input_message(std::string_view prompt, const std::vector<Json>& image_blocks);

// Writes the turn for `mode` and closes `input_fd` (-1: the child has no
// standard-input pipe), in every case.
Status agent_input_write(int input_fd, uint8_t mode, std::string_view prompt, const std::vector<Json>& image_blocks);

// The outcome of the writer thread, read by the starter after joining it.
struct InputWriteSlot {
  Status status;
};

std::thread agent_input_writer_thread(int input_fd, uint8_t mode, std::string prompt, std::vector<Json> image_blocks,
                                      std::shared_ptr<InputWriteSlot> slot);

// A text shared between the reader and the thread that started the run.
struct SharedText {
  std::mutex lock;
  std::string text;

  std::string get() {
    std::lock_guard guard(lock);
    return text;
  }
};

struct StreamReaderShared {
  std::atomic<bool> cancel{false};
  SharedText text;        // the answer so far
  SharedText last_error;  // the latest error the agent reported
};

// Reads `output_fd` line by line until its end, a read error or `cancel`,
// appending text updates to `text` (and passing each to `send_text` when
// given) and keeping the latest error update in `last_error`; then closes
// the descriptor. A line or an answer past its bound stops the reading with
// kAgentOutputBrokenText as the last error.
std::thread agent_stream_reader_thread(int output_fd, uint8_t transport, std::shared_ptr<StreamReaderShared> shared,
                                       std::function<void(const std::string&)> send_text = {},
                                       ErrorTextCleaner clean_error = nullptr);

// Splits a byte stream into lines: one trailing "\n" and then one "\r"
// removed; a last line without a line end still counts. A line longer than
// `max_line` bytes (its line end not counted) ends the stream there, with
// overflowed() set, so that no more than about that much is ever held.
class LineReader {
 public:
  explicit LineReader(int fd, size_t max_line = kMaxAgentLineBytes) : fd_(fd), max_line_(max_line) {}
  // False at the end of the stream, on a read error or past the bound.
  bool next(std::string& line);
  bool overflowed() const { return overflowed_; }

 private:
  int fd_;
  size_t max_line_;
  std::string pending_;
  size_t scanned_ = 0;
  bool ended_ = false;
  bool overflowed_ = false;
};

}  // namespace zarp::agent
