// Writing an agent's turn into its standard input and reading its standard
// output into the run's shared text, each on a thread of its own so that a
// program that writes before it reads cannot block the other side.
#include "zarp/agent/stream/io.h"
#include "zarp/base/fs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zarp::agent {
namespace {

// LineReader compares its held text with the bound before each read, so this is about how far that
// text can run past the bound.
constexpr size_t kReadBuffer = 8192;

}  // namespace

bool agent_reply_append(std::string& text, std::string_view more) {
  // Clamping the present size keeps the unsigned subtraction from wrapping once `text` has reached
  // the bound. With 10 bytes of room left, a piece of 10 is taken and one of 11 is refused whole,
  // never cut.
  if (more.size() > kMaxAgentReplyBytes - std::min(text.size(), kMaxAgentReplyBytes)) return false;
  text += more;
  return true;
}

std::vector<Json> claude_image_blocks(const std::vector<AgentImage>& images) {
  std::vector<Json> blocks;
  blocks.reserve(images.size());
  for (const AgentImage& image : images) {
    Json source = Json::object();
    source["type"] = "base64";
    source["media_type"] = image.media_type;
    source["data"] = image.data;
    Json block = Json::object();
    block["type"] = "image";
    block["source"] = std::move(source);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// The prompt is the first content block and the images follow it. A line feed inside the prompt
// ends up escaped in its JSON string, so the one added at the end is the only raw one and the
// program sees a single line.
std::string claude_input_message(std::string_view prompt, const std::vector<Json>& image_blocks) {
  Json text = Json::object();
  text["type"] = "text";
  text["text"] = std::string(prompt);
  Json content = Json::array();
  content.push_back(std::move(text));
  for (const Json& block : image_blocks) content.push_back(block);
  Json message = Json::object();
  message["role"] = "user";
  message["content"] = std::move(content);
  Json line = Json::object();
  line["type"] = "user";
  line["message"] = std::move(message);
  return dump_json(line) + "\n";
}

Status agent_input_write(int input_fd, uint8_t mode, std::string_view prompt, const std::vector<Json>& image_blocks) {
  if (input_fd < 0) return fail(std::string(kAgentInputWriteFailedText));
  // Stays true for a mode that writes nothing, so such a turn still closes the pipe and reports
  // success.
  bool written = true;
  if (mode == kInputModeStreamJson) written = write_all(input_fd, claude_input_message(prompt, image_blocks));
  else if (mode == kInputModePlainText) written = write_all(input_fd, std::string(prompt) + "\n");
  // Closing is what tells the program that the turn is complete.
  ::close(input_fd);
  // Looked at only after the close, so that a failed write gives the descriptor back too.
  if (!written) return fail(std::string(kAgentInputWriteFailedText));
  return ok();
}

std::thread agent_input_writer_thread(int input_fd, uint8_t mode, std::string prompt, std::vector<Json> image_blocks,
                                      std::shared_ptr<InputWriteSlot> slot) {
  // The thread owns its prompt and blocks and shares the slot, so the starter's own copies may go
  // away first. The slot has no lock: joining the thread is what makes its status readable.
  return std::thread([=, prompt = std::move(prompt), image_blocks = std::move(image_blocks)] {
    slot->status = agent_input_write(input_fd, mode, prompt, image_blocks);
  });
}

bool LineReader::next(std::string& line) {
  for (;;) {
    // The search resumes where the last one stopped, so a long line arriving in many reads is not
    // scanned from its start each time.
    size_t end = pending_.find('\n', scanned_);
    if (end != std::string::npos) {
      size_t length = end;
      // For "ab\r\n" the line feed is at 3 and the length drops to 2; only one "\r" goes, so
      // "ab\r\r\n" keeps the other.
      if (length > 0 && pending_[length - 1] == '\r') --length;
      // A line can arrive together with its line feed, in which case the check further down never
      // sees it.
      if (length > max_line_) break;
      line.assign(pending_, 0, length);
      pending_.erase(0, end + 1);
      scanned_ = 0;
      return true;
    }
    scanned_ = pending_.size();
    // One "\r" before a line feed still to come is not the line's.
    if (pending_.size() > max_line_ + (ended_ ? 0 : 1)) break;
    if (ended_) {
      if (pending_.empty()) return false;
      line = std::move(pending_);
      pending_.clear();
      scanned_ = 0;
      return true;
    }
    char buffer[kReadBuffer];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the stream like its end does.
    if (n <= 0) ended_ = true;
    else pending_.append(buffer, static_cast<size_t>(n));
  }
  // Past the bound: the stream ends here, and what was held is let go.
  overflowed_ = ended_ = true;
  // Swapping with an empty string gives the memory back, which clear() need not do.
  std::string().swap(pending_);
  scanned_ = 0;
  return false;
}

std::thread agent_stream_reader_thread(int output_fd, uint8_t transport, std::shared_ptr<StreamReaderShared> shared,
                                       std::function<void(const std::string&)> send_text,
                                       ErrorTextCleaner clean_error) {
  return std::thread([output_fd, transport, shared = std::move(shared), send_text = std::move(send_text), clean_error] {
    AgentStreamState state(transport, clean_error);
    LineReader reader(output_fd);
    std::string line;
    bool broken = false;
    // `cancel` is looked at after each line, so a reader waiting for output notices it only when
    // that read returns, and the line just read is dropped.
    while (!broken && reader.next(line) && !shared->cancel.load()) {
      for (AcpUpdate& update : agent_stream_parse(state, line)) {
        if (TextChunk* chunk = std::get_if<TextChunk>(&update)) {
          {
            // The lock covers only the append. `send_text` runs after its release, so a callback
            // may call `text.get()` without a deadlock.
            std::lock_guard guard(shared->text.lock);
            broken = !agent_reply_append(shared->text.text, chunk->text);
          }
          // The refused piece is neither stored nor sent, so the callback has seen the same text
          // as the shared answer holds.
          if (broken) break;
          if (send_text) send_text(chunk->text);
        } else if (StreamError* error = std::get_if<StreamError>(&update)) {
          std::lock_guard guard(shared->last_error.lock);
          shared->last_error.text = std::move(error->message);
        }
      }
    }
    // Done after the loop so that it replaces an error the agent reported earlier.
    if (broken || reader.overflowed()) {
      std::lock_guard guard(shared->last_error.lock);
      shared->last_error.text = std::string(kAgentOutputBrokenText);
    }
    ::close(output_fd);
  });
}

}  // namespace zarp::agent
