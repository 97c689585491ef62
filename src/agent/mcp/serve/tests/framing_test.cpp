#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zarp/agent/mcp/framing.h"

namespace zarp::agent::mcp {
namespace {

namespace fe = framing_errors;

// Serves `bytes` in reads of at most `step` bytes, as a pipe would.
ReadChunk memory_reader(std::string bytes, std::size_t step = kReadChunkBytes) {
  auto pos = std::make_shared<std::size_t>(0);
  auto data = std::make_shared<std::string>(std::move(bytes));
  return [pos, data, step](char* into, std::size_t room) -> Result<std::size_t> {
    const std::size_t n = std::min({room, step, data->size() - *pos});
    std::copy_n(data->data() + *pos, n, into);
    *pos += n;
    return n;
  };
}

// Every message of the stream as compact text, then "END" or the error.
std::vector<std::string> frames(std::string bytes, std::size_t step = kReadChunkBytes) {
  const auto read = memory_reader(std::move(bytes), step);
  McpInput input;
  std::vector<std::string> out;
  while (true) {
    auto frame = read_mcp_frame(read, input);
    if (!frame) {
      out.push_back(frame.error());
      return out;
    }
    if (!*frame) {
      out.emplace_back("END");
      return out;
    }
    out.push_back(mcp_message_text(**frame));
  }
}

std::string header_frame(std::string_view headers, std::string_view body) {
  return std::string(headers) + "\r\n\r\n" + std::string(body);
}

struct Case {
  const char* what;
  std::string input;
  std::vector<std::string> expected;
};

TEST(McpFraming, CutsTheStreamAsTheTableSays) {
  const std::vector<Case> cases = {
      {"two lines in one read", "{\"a\":1}\n{\"b\":2}\n", {R"({"a":1})", R"({"b":2})", "END"}},
      {"blank lines and CRLF between",
       "\r\n  \n{\"a\":1}\r\n\n \t\r\n{\"b\":2}\n  \n",
       {R"({"a":1})", R"({"b":2})", "END"}},
      {"empty input", "", {"END"}},
      {"whitespace only", " \r\n\t", {"END"}},
      {"object over two lines", "{\"a\":\n1}\n", {std::string(fe::kInvalidJson)}},
      {"object then more text", "{\"a\":1} x\n", {std::string(fe::kInvalidJson)}},
      {"last line without feed", "{\"a\":1}\n{\"b\":2}", {R"({"a":1})", std::string(fe::kTruncatedFrame)}},
      {"length 2 body {}", header_frame("Content-Length: 2", "{}"), {"{}", "END"}},
      {"mixed case, spaces", header_frame("cOnTeNt-LeNgTh:   2  ", "{}"), {"{}", "END"}},
      {"space before colon", header_frame("Content-Length : 2", "{}"), {std::string(fe::kMissingContentLength)}},
      {"content-type first", header_frame("Content-Type: application/json\r\nContent-Length: 2", "{}"), {"{}", "END"}},
      {"two length lines",
       header_frame("Content-Length: 2\r\nContent-Length: 2", "{}"),
       {std::string(fe::kInvalidContentLength)}},
      {"plus sign", header_frame("Content-Length: +2", "{}"), {std::string(fe::kInvalidContentLength)}},
      {"minus sign", header_frame("Content-Length: -2", "{}"), {std::string(fe::kInvalidContentLength)}},
      {"empty length", header_frame("Content-Length:", "{}"), {std::string(fe::kInvalidContentLength)}},
      {"overflowing length",
       header_frame("Content-Length: 18446744073709551616", "{}"),
       {std::string(fe::kInvalidContentLength)}},
      {"line without colon", header_frame("Content-Length: 2\r\nbogus", "{}"), {std::string(fe::kInvalidHeader)}},
      {"header not UTF-8", header_frame("X: \xff\r\nContent-Length: 2", "{}"), {std::string(fe::kInvalidHeader)}},
      {"length above the limit", header_frame("Content-Length: 67108865", ""), {std::string(fe::kMessageTooLarge)}},
      {"body short of its length", header_frame("Content-Length: 5", "{}"), {std::string(fe::kTruncatedFrame)}},
      {"body is an array", header_frame("Content-Length: 5", "[1,2]"), {std::string(fe::kNotAnObject)}},
      {"line starting { but no JSON", "{nope\n", {std::string(fe::kInvalidJson)}},
      {"line starting [", "[1,2]\n", {std::string(fe::kTruncatedFrame)}},
      {"header then line",
       header_frame("Content-Length: 8", "{\"a\":1}\n") + "{\"b\":2}\n",
       {R"({"a":1})", R"({"b":2})", "END"}},
      {"id null kept", "{\"id\":null,\"method\":\"ping\"}\n", {R"({"id":null,"method":"ping"})", "END"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frames(c.input), c.expected) << c.what;
    // The same stream a byte at a time gives the same messages.
    EXPECT_EQ(frames(c.input, 1), c.expected) << c.what << " (byte by byte)";
  }
}

TEST(McpFraming, HeaderBlockLimitIsExact) {
  // 8,188 bytes of header block (plus the blank line: 8,192) pass; one more fails.
  const std::string length_line = "Content-Length: 2\r\n";
  const auto block_of = [&](std::size_t size) {
    std::string filler = "X-Pad: ";
    filler.append(size - length_line.size() - filler.size(), 'p');
    return length_line + filler;
  };
  ASSERT_EQ(block_of(8188).size(), 8188u);
  EXPECT_EQ(frames(header_frame(block_of(8188), "{}")), (std::vector<std::string>{"{}", "END"}));
  EXPECT_EQ(frames(header_frame(block_of(8189), "{}")), (std::vector<std::string>{std::string(fe::kHeaderTooLarge)}));
  // Without any blank line, more than 8,192 buffered bytes end it too.
  EXPECT_EQ(frames(std::string(8193, 'x')), (std::vector<std::string>{std::string(fe::kHeaderTooLarge)}));
}

TEST(McpFraming, MessageLimitIsExact) {
  // A body of exactly 64 MiB is read; the line form is held to the same limit.
  std::string body = "{\"s\":\"";
  body.append(kMaxMessageBytes - body.size() - 2, 'a');
  body += "\"}";
  ASSERT_EQ(body.size(), kMaxMessageBytes);
  auto got = frames(header_frame("Content-Length: 67108864", body), 1 << 20);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], "END");
  EXPECT_EQ(frames(body + "\n", 1 << 20).back(), "END");

  std::string longer = "{\"s\":\"";
  longer.append(kMaxMessageBytes - longer.size() - 1, 'a');
  longer += "\"}";
  EXPECT_EQ(frames(longer + "\n", 1 << 20), (std::vector<std::string>{std::string(fe::kMessageTooLarge)}));
  // No line feed at all: the reader stops once the limit is passed, without
  // waiting for the end of input.
  std::string endless = "{";
  endless.append(kMaxMessageBytes + 10, 'a');
  EXPECT_EQ(frames(endless, 1 << 20), (std::vector<std::string>{std::string(fe::kMessageTooLarge)}));
}

TEST(McpFraming, ReadErrorsAndClosedInputs) {
  McpInput input;
  const ReadChunk failing = [](char*, std::size_t) -> Result<std::size_t> { return fail("boom"); };
  auto frame = read_mcp_frame(failing, input);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), "boom");

  // A closed descriptor is the end of input.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  auto closed = read_mcp_frame(descriptor_reader(fds[0]), input);
  ASSERT_TRUE(closed);
  EXPECT_FALSE(*closed);
}

TEST(McpFraming, WritesOneSortedLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Json answer = Json::object();
  answer["result"] = Json::object({{"z", 1}, {"a", Json::object({{"y", "文"}, {"b", "\n"}})}});
  answer["jsonrpc"] = "2.0";
  answer["id"] = 1;
  ASSERT_TRUE(write_mcp_message(fds[1], answer));
  ::close(fds[1]);
  char buffer[256];
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"a\":{\"b\":\"\\n\",\"y\":\"文\"},\"z\":1}}\n");
}

}  // namespace
}  // namespace zarp::agent::mcp
