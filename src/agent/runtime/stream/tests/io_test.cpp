// The agent's standard input and output over real pipes: the bytes of the
// user's turn, and the reader thread over recorded output.
#include "zarp/agent/stream/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "stream_helpers.h"

namespace zarp::agent {
namespace {

// The program ignores SIGPIPE at start-up; the tests run the same way.
class AgentPipes : public ::testing::Test {
 protected:
  // A write to a pipe nobody reads then fails with EPIPE, which the tests can check, where the
  // default signal action would end the whole test process.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  // A failed assertion here skips the test body, but TearDown still runs, so fds_ starts at -1 to
  // give it nothing to close.
  void SetUp() override { ASSERT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  // Ownership moves to the caller and -1 stays behind, so TearDown does not close the number a
  // second time, when it may already belong to another open file.
  int take_read_end() { return std::exchange(fds_[0], -1); }
  int take_write_end() { return std::exchange(fds_[1], -1); }

  // What the pipe holds once the writer is done, and whether every write
  // end was closed (an open one would leave the reader waiting forever).
  struct Drained {
    std::string bytes;
    // Set only by a read of 0 bytes, which a pipe gives once it is empty and its last write end is
    // closed.
    bool closed = false;
  };
  // Call this only after the writer has finished: the read end is made non-blocking, so a pipe
  // that is merely empty for the moment looks the same as one whose write end was left open.
  static Drained drain_written(int read_fd) {
    Drained out;
    ::fcntl(read_fd, F_SETFL, ::fcntl(read_fd, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(read_fd, buffer, sizeof buffer);
      if (n > 0) {
        out.bytes.append(buffer, static_cast<size_t>(n));
        continue;
      }
      // With a write end still open the read returns -1 (EAGAIN), so closed stays false and the
      // test fails where a blocking read would hang.
      out.closed = n == 0;
      return out;
    }
  }
  // Tells the truth only until the number is reused, so check it before opening anything else.
  static bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

  int fds_[2] = {-1, -1};
};

// The plain text mode drops the images, and the unknown mode 7 writes nothing, yet both report
// success and close the input.
TEST_F(AgentPipes, TurnBytesForEachMode) {
  const std::vector<Json> images = claude_image_blocks({{"image/png", "iVBORw0KGgo="}, {"image/jpeg", "/9j/4AAQ"}});
  struct Row {
    uint8_t mode;
    std::vector<Json> blocks;
    std::string bytes;
  };
  // Inside the raw strings \n is the two-character JSON escape, which keeps a turn with a line
  // break on one output line; the separate "\n" literals are real line feeds that end the line.
  const std::vector<Row> rows = {
      {kInputModeStreamJson, images,
       R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"排一下\n明天"},)"
       R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"iVBORw0KGgo="}},)"
       R"({"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"/9j/4AAQ"}}]}})"
       "\n"},
      {kInputModeStreamJson,
       {},
       R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"排一下\n明天"}]}})"
       "\n"},
      {kInputModePlainText, images, "排一下\n明天\n"},
      {7, images, ""},
  };
  for (const Row& row : rows) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // The write runs on this thread with nobody reading yet, which works because each row is far
    // smaller than a pipe's buffer.
    EXPECT_TRUE(agent_input_write(fds[1], row.mode, "排一下\n明天", row.blocks)) << int(row.mode);
    const Drained written = drain_written(fds[0]);
    EXPECT_TRUE(written.closed) << "standard input left open, mode " << int(row.mode);
    // agent_input_write is expected to have closed this end; closing it again is right only when
    // the drain showed it still open.
    if (!written.closed) ::close(fds[1]);
    ::close(fds[0]);
    EXPECT_EQ(written.bytes, row.bytes) << int(row.mode);
  }
}

// A descriptor of -1 and a pipe without a reader give the same error text.
TEST_F(AgentPipes, FailedWritesNameTheInputAndStillClose) {
  EXPECT_EQ(agent_input_write(-1, kInputModePlainText, "hi", {}).error(), kAgentInputWriteFailedText);

  ::close(take_read_end());  // the child went away without reading
  const int input = take_write_end();
  Status status = agent_input_write(input, kInputModeStreamJson, "hi", {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), kAgentInputWriteFailedText);
  // The descriptor is used up on failure too, so a caller must not close it after an error.
  EXPECT_FALSE(is_open(input));
}

TEST_F(AgentPipes, WriterThreadLeavesItsOutcomeInTheSlot) {
  // The slot carries the result out of the thread; reading it after join() needs no lock.
  auto slot = std::make_shared<InputWriteSlot>();
  agent_input_writer_thread(take_write_end(), kInputModePlainText, "go", {}, slot).join();
  EXPECT_TRUE(slot->status);
  const Drained written = drain_written(fds_[0]);
  EXPECT_EQ(written.bytes, "go\n");
  EXPECT_TRUE(written.closed);

  auto failed = std::make_shared<InputWriteSlot>();
  agent_input_writer_thread(-1, kInputModePlainText, "go", {}, failed).join();
  EXPECT_EQ(failed->status.error(), kAgentInputWriteFailedText);
}

// Recorded output with Windows line ends, a line far longer than one read
// and a last line without its line end, fed by a thread while the reader
// reads.
TEST_F(AgentPipes, ReaderCollectsTextAndTheLatestError) {
  const std::string long_text(20000, 'x');
  std::string output;
  for (const std::string& line : testing::recorded_lines("claude_tool_run.jsonl")) output += line + "\r\n";
  output += R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + long_text + "\"}]}}\n";
  // An empty line, a blank one and one that is not JSON must neither stop the reader nor add text.
  output += "\n   \nnot json\n";
  output += R"({"type":"result","subtype":"error_during_execution","result":"first"})"
            "\n";
  // Without a line feed this line is complete only at end of file, so "second" in last_error
  // proves that the remainder is still parsed.
  output += R"({"type":"result","subtype":"error_during_execution","result":"second"})";

  auto shared = std::make_shared<StreamReaderShared>();
  std::vector<std::string> sent;
  // The callback fills sent without a lock, so the test looks at it only after joining the reader.
  std::thread reader = agent_stream_reader_thread(take_read_end(), kTransportClaudeStreamJson, shared,
                                                  [&sent](const std::string& text) { sent.push_back(text); });
  const int out = take_write_end();
  std::thread feeder([out, &output] {
    // Pieces of 777 bytes cut lines and multi-byte characters at arbitrary places; the 20000-byte
    // text alone spans at least 26 of them.
    for (size_t at = 0; at < output.size(); at += 777) {
      std::string_view piece = std::string_view(output).substr(at, 777);
      ASSERT_EQ(::write(out, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    ::close(out);
  });
  feeder.join();
  reader.join();

  EXPECT_EQ(sent, (std::vector<std::string>{"我先看看你明天的日程。", "已提出明早 9:00-10:00 写周报。", long_text}));
  // The shared text is the sent pieces joined with nothing between them.
  EXPECT_EQ(shared->text.get(), "我先看看你明天的日程。已提出明早 9:00-10:00 写周报。" + long_text);
  EXPECT_EQ(shared->last_error.get(), "second");
}

TEST_F(AgentPipes, CancelledReaderStopsAndClosesItsEnd) {
  auto shared = std::make_shared<StreamReaderShared>();
  // Cancelled before the thread starts, with a full line already waiting and the write end closed,
  // so a reader that ignored the flag would collect "late" and fail the test without hanging.
  shared->cancel = true;
  const std::string line = R"({"type":"item.completed","item":{"type":"agent_message","text":"late"}})"
                           "\n";
  ASSERT_EQ(::write(fds_[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(take_write_end());
  const int output = take_read_end();
  agent_stream_reader_thread(output, kTransportCodexJson, shared).join();
  EXPECT_EQ(shared->text.get(), "");
  EXPECT_FALSE(is_open(output));
}

// Lines and answers have a bound (64 MiB each): past it the reader stops,
// holding no more than about that much, and says the output is broken.
TEST(LineReader, ALineOfTheBoundIsReadAndOneByteMoreEndsTheStream) {
  // The first length is followed by \r\n, so one byte more than the bound precedes the line feed
  // and the line is still accepted: the carriage return does not count against it.
  for (const size_t length : {kMaxAgentLineBytes, kMaxAgentLineBytes + 2}) {
    SCOPED_TRACE(length);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread feeder([out = fds[1], length] {
      const std::string piece(1 << 20, 'x');
      for (size_t sent = 0; sent < length;) {
        const size_t n = std::min(piece.size(), length - sent);
        if (::write(out, piece.data(), n) != static_cast<ssize_t>(n)) break;
        sent += n;
      }
      (void)::write(out, "\r\nnext\n", 7);
      ::close(out);
    });
    LineReader reader(fds[0]);
    std::string line;
    const bool read = reader.next(line);
    std::string after;
    const bool more = read && reader.next(after);
    ::close(fds[0]);
    // Joined after the read end is closed, because a feeder blocked on a full pipe would wait
    // forever for a reader that has stopped.
    feeder.join();
    if (length == kMaxAgentLineBytes) {
      EXPECT_TRUE(read);
      EXPECT_EQ(line.size(), kMaxAgentLineBytes);
      EXPECT_EQ(after, "next");
      EXPECT_FALSE(reader.overflowed());
    } else {
      EXPECT_FALSE(read);
      EXPECT_FALSE(more);
      // next() returns false at a normal end too; overflowed() tells the two apart.
      EXPECT_TRUE(reader.overflowed());
    }
  }
}

TEST_F(AgentPipes, AnAnswerPastItsBoundStopsTheReaderAsBrokenOutput) {
  auto shared = std::make_shared<StreamReaderShared>();
  std::thread reader = agent_stream_reader_thread(take_read_end(), kTransportCodexJson, shared);
  const int out = take_write_end();
  std::thread feeder([out] {
    const std::string line =
        R"({"type":"item.completed","item":{"type":"agent_message","text":")" + std::string(1 << 20, 'y') + "\"}}\n";
    // Each message carries 1 MiB of text and no id, so none is skipped as a repeat: 64 fill the 64
    // MiB bound exactly and the 65th breaks it.
    for (int i = 0; i < 65; ++i)
      if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    ::close(out);
  });
  reader.join();
  feeder.join();
  EXPECT_EQ(shared->last_error.get(), kAgentOutputBrokenText);
  // The message that would pass the bound is left out whole, and the text before it is kept.
  EXPECT_EQ(shared->text.get().size(), 64u << 20);
}

TEST(LineReader, SplitsOnLineFeedsOnly) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // One carriage return directly before a line feed is dropped, so "d\r\r\n" keeps its first one
  // and the lone one after "c" stays. "\r\n" and "\n" by themselves give empty lines, which are
  // returned and not taken for the end.
  const std::string bytes = "a\r\nb\n\r\n\nc\rd\r\r\nlast";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  LineReader reader(fds[0]);
  std::vector<std::string> lines;
  for (std::string line; reader.next(line);) lines.push_back(line);
  ::close(fds[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "", "c\rd\r", "last"}));
}

}  // namespace
}  // namespace zarp::agent
