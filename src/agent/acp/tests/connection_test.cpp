/*
 * Drives the client end of an ACP connection over two pipes while the test itself holds the
 * agent's end. Agent output is mostly queued in the pipe first, then acp_request or
 * acp_read_message consumes it, and the lines the client wrote are compared through peer.heard().
 * That order lets short exchanges run on one thread; the two tests that move more than a pipe
 * holds need a second one. Expected ids are written out literally, which works because a fresh
 * connection numbers its requests from one.
 */
#include "zarp/agent/acp/connection.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <thread>

#include "raw_peer.h"

namespace zarp::agent::acp {
namespace {

using testing::RawPeer;

// Collects what the hooks are handed during a request. The hooks capture this object's address, so
// it has to stay in place and outlive each request that uses them.
struct Recorded {
  std::vector<AcpUpdate> updates;
  std::vector<Json> decisions;
  // Permission requests are recorded and then answered as cancelled, so no test here waits for a
  // user.
  AcpClientHooks hooks() {
    return AcpClientHooks{[this](const AcpUpdate& u) { updates.push_back(u); },
                          [this](const Json& request) {
                            decisions.push_back(request);
                            return acp_decide_cancelled(request);
                          }};
  }
};

TEST(AcpConnection, RequestLinesAreCompactSortedAndNumberedFromOne) {
  RawPeer peer;
  AcpConnection c = peer.connect();
  Recorded r;
  // Both answers wait in the pipe before anything is asked. Their ids must be the ones the client
  // will assign, 1 and then 2, because an answer with another id does not end the wait.
  peer.line(R"({"jsonrpc":"2.0","id":1,"result":{"ok":true}})");
  peer.line(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s"}})");
  Json params = Json::object();
  params["mcpServers"] = Json::array();
  params["cwd"] = "/w";
  // The members are given as b before a, and z before y inside a, so the expected line shows that
  // sorting reaches nested objects too.
  ASSERT_TRUE(acp_request(c, "initialize", Json{{"b", 1}, {"a", {{"z", 1}, {"y", 2}}}}, r.hooks()).ok());
  Result<Json> created = acp_request(c, "session/new", params, r.hooks());
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(dump_json(*created), R"({"sessionId":"s"})");
  EXPECT_EQ(peer.heard(),
            (std::vector<std::string>{
                R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"a":{"y":2,"z":1},"b":1}})",
                R"({"id":2,"jsonrpc":"2.0","method":"session/new","params":{"cwd":"/w","mcpServers":[]}})"}));
  acp_close(c);
}

// Messages that look like the answer but are not: an agent request reusing
// the id, a string id, a fractional id, another request's id. Each is routed
// and the request keeps waiting for its real response.
TEST(AcpConnection, OnlyAnIntegerIdWithoutMethodAnswersTheRequest) {
  RawPeer peer;
  AcpConnection c = peer.connect();
  Recorded r;
  // Carries id 1, as the pending request does, but the method member makes it a call from the
  // agent, which is owed a reply of its own.
  peer.line(R"({"jsonrpc":"2.0","id":1,"method":"fs/read_text_file","params":{"path":"/etc/passwd"}})");
  peer.line(R"({"jsonrpc":"2.0","id":"1","result":{"wrong":1}})");
  peer.line(R"({"jsonrpc":"2.0","id":1.0,"result":{"wrong":2}})");
  peer.line(R"({"jsonrpc":"2.0","id":7,"error":{"message":"stray"}})");
  // The real answer: integer id, no method, and neither a result nor an error. The lines above
  // must be passed over for the request to get this far.
  peer.line(R"({"jsonrpc":"2.0","id":1})");
  Result<Json> result = acp_request(c, "initialize", Json::object(), r.hooks());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(dump_json(*result), "{}");  // no result member: an empty object
  // Entry 0 is the initialize request itself; entry 1 is the refusal sent while that request was
  // still waiting. The other stray messages got no reply, hence two lines.
  const std::vector<std::string> heard = peer.heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1],
            R"({"error":{"code":-32601,"message":"Zarp Calendar 不提供文件系统和终端"},"id":1,"jsonrpc":"2.0"})");
  // The stray error became an error update; the stray results gave nothing.
  ASSERT_EQ(r.updates.size(), 1u);
  EXPECT_EQ(std::get<StreamError>(r.updates[0]).message, "stray");
  acp_close(c);
}

TEST(AcpConnection, ErrorResponsesNameTheMethod) {
  // The error field is raw JSON spliced into the response, and text is the whole message expected
  // from acp_request.
  struct Case {
    std::string error;
    std::string text;
  };
  // The text is the method, then the message, then a detail, joined by full-width colons. A
  // message that is not a string gives way to the general text, so message 5 with details B ends
  // in that text followed by B. A detail that is empty or equal to the message is left out,
  // data.message serves where details is absent, and an object is shown as compact JSON.
  const std::vector<Case> cases{
      {"null", "session/new：ACP 调用失败"},
      {R"({"code":-1,"message":"A","data":{"details":"B"}})", "session/new：A：B"},
      {R"({"message":"A","data":{"details":"A"}})", "session/new：A"},
      {R"({"message":"A","data":{"details":""}})", "session/new：A"},
      {R"({"message":"A","data":{"message":"M"}})", "session/new：A：M"},
      {R"({"message":"A","data":{"details":{"k":[1]}}})", R"(session/new：A：{"k":[1]})"},
      {R"({"message":5,"data":{"details":"B"}})", "session/new：ACP 调用失败：B"},
      {R"({"message":"A","data":"not an object"})", "session/new：A"},
  };
  // A new connection for each row starts the numbering again, so the fixed id 1 in the response
  // fits each time.
  for (const Case& k : cases) {
    RawPeer peer;
    AcpConnection c = peer.connect();
    Recorded r;
    peer.line(R"({"jsonrpc":"2.0","id":1,"error":)" + k.error + "}");
    Result<Json> result = acp_request(c, "session/new", Json::object(), r.hooks());
    ASSERT_FALSE(result.ok()) << k.error;
    EXPECT_EQ(result.error(), k.text) << k.error;
    acp_close(c);
  }
}

TEST(AcpConnection, SessionUpdatesAreHandedOnAndAnsweredWhenSentAsRequests) {
  RawPeer peer;
  AcpConnection c = peer.connect();
  Recorded r;
  // Config option updates bypass the update hook. The connection keeps the latest one, so [2]
  // replaces [1] and r.updates ends up holding just the text chunk.
  peer.line(
      R"({"method":"session/update","params":{"update":{"sessionUpdate":"config_option_update","configOptions":[1]}}})");
  peer.line(
      R"({"method":"session/update","params":{"update":{"sessionUpdate":"config_option_update","configOptions":[2]}}})");
  peer.line(
      R"({"id":"u","method":"session/update","params":{"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"hi"}}}})");
  peer.line(R"({"id":1,"result":{}})");
  ASSERT_TRUE(acp_request(c, "session/prompt", Json::object(), r.hooks()).ok());
  ASSERT_TRUE(c.pending_config_options.has_value());
  EXPECT_EQ(dump_json(*c.pending_config_options), "[2]");
  ASSERT_EQ(r.updates.size(), 1u);
  EXPECT_EQ(std::get<TextChunk>(r.updates[0]).text, "hi");
  // The first two updates have no id and get no reply. The third has the string id "u", which
  // makes it a request, and the id comes back as the same string.
  const std::vector<std::string> heard = peer.heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], R"({"id":"u","jsonrpc":"2.0","result":{}})");
  acp_close(c);
}

TEST(AcpConnection, ReadFailuresHaveTheirOwnTexts) {
  struct Case {
    std::string bytes;
    bool close_after;
    std::string text;
  };
  // An empty line and text after a complete value both fail as JSON. The byte 0xff cannot occur in
  // UTF-8, and that counts as broken output instead, a different text from a mere syntax error.
  const std::vector<Case> cases{
      {"\n", false, "Agent 输出不是 JSON"},
      {"{\"id\":1} trailing\n", false, "Agent 输出不是 JSON"},
      {"{\"id\":1,\"x\":\"\xff\"}\n", false, "Agent 输出中断"},
      {"", true, "Agent 提前退出"},
  };
  for (const Case& k : cases) {
    RawPeer peer;
    AcpConnection c = peer.connect();
    peer.say(k.bytes);
    // End of file is what ends the read in the last row: with no bytes and an open pipe there
    // would be nothing to report yet.
    if (k.close_after) peer.close_output();
    Result<Json> read = acp_read_message(c);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), k.text);
    acp_close(c);
  }
}

TEST(AcpConnection, ALastLineWithoutLineFeedStillCountsThenTheAgentHasExited) {
  RawPeer peer;
  AcpConnection c = peer.connect();
  peer.say(R"({"id":1,"result":{"a":1}})");
  peer.close_output();
  // End of file completes the unfinished line, so the message is delivered first and the exit is
  // reported by the following read.
  Result<Json> first = acp_read_message(c);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(dump_json(*first), R"({"id":1,"result":{"a":1}})");
  Result<Json> second = acp_read_message(c);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Agent 提前退出");
  acp_close(c);
}

// An agent that writes without ever ending its line must not grow this
// process's memory without end: past 64 MiB the output counts as broken.
TEST(AcpConnection, ALineBeyondSixtyFourMebibytesIsBrokenOutput) {
  RawPeer peer;
  AcpConnection c = peer.connect();
  // Writing needs its own thread, since a pipe holds far less than 65 MiB and the test thread has
  // to be reading meanwhile. 65 chunks of 1 MiB go one chunk past the limit.
  std::thread writer([&peer] {
    const std::string chunk(1 << 20, 'a');
    for (int i = 0; i < 65; ++i) {
      // A write may take just part of the chunk, so the remainder is offered again until nothing
      // is left.
      std::string_view rest(chunk);
      while (!rest.empty()) {
        const ssize_t n = ::write(peer.to_client[1], rest.data(), rest.size());
        if (n <= 0) return;  // the reader gave up
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
  });
  Result<Json> read = acp_read_message(c);
  // Closing has to come before the join: the writer may be blocked on a full pipe that nobody
  // reads any more, and joining first would then never return.
  acp_close(c);  // the writer's next write fails
  writer.join();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Agent 输出中断");
}

TEST(AcpConnection, AWriteToAnAgentThatStoppedReadingFails) {
  RawPeer peer;
  AcpConnection c = peer.connect();
  ::close(peer.to_agent[0]);
  // Forgetting the closed number keeps it from being closed again later, when it may already
  // belong to another file.
  peer.to_agent[0] = -1;
  Recorded r;
  Result<Json> result = acp_request(c, "initialize", Json::object(), r.hooks());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "无法把消息写给 Agent");
  // The id was used up although the write failed; a later request would go out as 2.
  EXPECT_EQ(c.next_request_id, 2u);
  acp_close(c);
}

// The runtime hands the pipes of a started agent over non-blocking: a full
// pipe is waited for, not taken for a failed write, and an empty one is not
// taken for the end of the agent's output.
TEST(AcpConnection, NonBlockingPipesAreWaitedFor) {
  RawPeer peer;
  // Sets the flag on the client's two ends and keeps their other flags. The agent thread's ends
  // stay blocking, so its plain read loop needs no handling for an empty pipe.
  for (int fd : {peer.to_agent[1], peer.to_client[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  AcpConnection c = peer.connect();
  const std::string big(1 << 20, 'p');  // far more than a pipe holds
  std::string received;
  // Started before the request because 1 MiB cannot be written until someone drains the pipe. It
  // reads up to the line feed that ends the request and answers after that.
  std::thread agent([&] {
    char chunk[65536];
    while (received.find('\n') == std::string::npos) {
      const ssize_t n = ::read(peer.to_agent[0], chunk, sizeof chunk);
      if (n <= 0) return;
      received.append(chunk, static_cast<std::size_t>(n));
    }
    // The pause gives the client time to finish writing and meet an empty pipe before the answer
    // arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.line(R"({"id":1,"result":{"ok":true}})");
  });
  Recorded r;
  Result<Json> result = acp_request(c, "session/prompt", Json{{"text", big}}, r.hooks());
  // The join also orders the threads: received may be read here only once the agent thread has
  // stopped appending to it.
  agent.join();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(dump_json(*result), R"({"ok":true})");
  EXPECT_EQ(received, R"({"id":1,"jsonrpc":"2.0","method":"session/prompt","params":{"text":")" + big + "\"}}\n");
  acp_close(c);
}

TEST(AcpConnection, WaitReadableSeesBufferedBytesAndInput) {
  RawPeer peer;
  AcpConnection c = peer.connect();
  EXPECT_FALSE(acp_wait_readable(c, 0, 20'000'000));
  peer.say("{\"a\":1}\n{\"b\":2}\n");
  EXPECT_TRUE(acp_wait_readable(c, 0, 0));
  // Taking the first message may move both lines out of the pipe, so the next wait has to look at
  // the connection's buffer as well as at the descriptor.
  ASSERT_TRUE(acp_read_message(c).ok());
  EXPECT_TRUE(acp_wait_readable(c, 0, 0));  // the second line sits in the buffer
  acp_close(c);
}

TEST(AcpConnection, DisconnectTexts) {
  // Matching is by part of the text and minds upper and lower case. The two checks are separate: a
  // text with "tls handshake eof" counts as a lost model connection and is not retryable, even
  // with EPIPE in it.
  EXPECT_TRUE(is_model_connection_lost("Error: tls handshake eof"));
  EXPECT_TRUE(is_model_connection_lost("The socket connection was closed unexpectedly."));
  EXPECT_FALSE(is_model_connection_lost("TLS HANDSHAKE EOF"));
  EXPECT_TRUE(is_retryable_disconnect("read ECONNRESET"));
  EXPECT_TRUE(is_retryable_disconnect("request aborted"));
  EXPECT_FALSE(is_retryable_disconnect("EPIPE after tls handshake eof"));
  EXPECT_FALSE(is_retryable_disconnect("econnreset"));
}

}  // namespace
}  // namespace zarp::agent::acp
