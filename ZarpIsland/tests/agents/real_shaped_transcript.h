// Claude Code transcripts as a long turn writes them, for the transcript
// reader's tests and its benchmark: the user's prompt, then the turn's
// records, each with the envelope Claude Code gives every line (parent and
// own uuid, session, folder, version, branch, time): assistant text,
// tool_use blocks and, for each tool call, the result that Claude Code
// records as a "type":"user" line holding a tool_result block, often long
// (a file's text). So the lines the backward prompt search passes over are
// the many "type":"user" records of a real file, not filler.
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <string>

#include "zarp/base/json.h"

namespace zarp::native_island::testing {

struct RealShapedTranscript {
  QByteArray bytes;
  QList<qint64> toolResultStarts;  // where each tool result line begins
};

namespace real_shaped_detail {

inline Json envelope(const char* type, std::uint64_t n) {
  return Json{{"parentUuid", "6f1c0e6a-0000-4000-8000-" + std::to_string(100000000000 + n)},
              {"isSidechain", false},
              {"userType", "external"},
              {"cwd", "/home/person/src/zarp-calendar"},
              {"sessionId", "2d6b1a5e-8c61-4f0e-9a36-8d1f1f5f3b27"},
              {"version", "2.0.14"},
              {"gitBranch", "main"},
              {"type", type},
              {"uuid", "9a3e5b7c-0000-4000-8000-" + std::to_string(200000000000 + n)},
              {"timestamp", "2026-12-28T10:15:30.123Z"}};
}

inline QByteArray line(const Json& record) { return QByteArray::fromStdString(dump_json(record)) + "\n"; }

// A deterministic spread of lengths: mostly short results, some long ones.
inline std::size_t resultLength(std::uint64_t n) {
  const std::uint64_t mixed = (n * 2654435761u) % 1000;
  if (mixed < 600) return 200 + mixed;
  if (mixed < 950) return 2000 + mixed * 8;
  return 40000 + mixed * 20;
}

}  // namespace real_shaped_detail

inline QByteArray realShapedPrompt(const std::string& prompt) {
  using namespace real_shaped_detail;
  Json record = envelope("user", 0);
  record["message"] = Json{{"role", "user"}, {"content", prompt}};
  return line(record);
}

// The final assistant line, `pad` bytes longer than with no pad.
inline QByteArray realShapedClosing(qint64 pad) {
  using namespace real_shaped_detail;
  Json record = envelope("assistant", 1);
  record["message"] = Json{{"id", "msg_closing"},
                           {"type", "message"},
                           {"role", "assistant"},
                           {"model", "claude-sonnet-4-5"},
                           {"content", Json::array({{{"type", "text"}, {"text", "Done." + std::string(pad, ' ')}}})}};
  return line(record);
}

// The prompt, then tool calls and their results up to at least `bytes`.
inline RealShapedTranscript realShapedTurn(qint64 bytes, const std::string& prompt = "Refactor the week view") {
  using namespace real_shaped_detail;
  RealShapedTranscript out;
  out.bytes = realShapedPrompt(prompt);
  for (std::uint64_t n = 2; out.bytes.size() < bytes; n += 2) {
    const std::string id = "toolu_01" + std::to_string(n);
    Json call = envelope("assistant", n);
    call["message"] = Json{{"id", "msg_" + std::to_string(n)},
                           {"type", "message"},
                           {"role", "assistant"},
                           {"model", "claude-sonnet-4-5"},
                           {"content", Json::array({{{"type", "text"}, {"text", "Reading the next file."}},
                                                    {{"type", "tool_use"},
                                                     {"id", id},
                                                     {"name", "Read"},
                                                     {"input", {{"file_path", "/home/person/src/f.cpp"}}}}})},
                           {"usage", {{"input_tokens", 4}, {"output_tokens", 120}}}};
    out.bytes += line(call);
    Json result = envelope("user", n + 1);
    result["message"] =
        Json{{"role", "user"},
             {"content",
              Json::array(
                  {{{"tool_use_id", id}, {"type", "tool_result"}, {"content", std::string(resultLength(n), 'c')}}})}};
    result["toolUseResult"] = Json{{"type", "text"}, {"file", {{"numLines", 120}}}};
    out.toolResultStarts.append(out.bytes.size());
    out.bytes += line(result);
  }
  return out;
}

// A turn of about `bytes` whose closing line is padded so that a tool
// result line begins exactly `offset` bytes after `windowStartFromEnd`
// bytes before the end of the file (where the reader's backward search
// starts a window).
inline QByteArray realShapedAligned(qint64 bytes, qint64 windowStartFromEnd, qint64 offset) {
  const RealShapedTranscript turn = realShapedTurn(bytes);
  const qint64 closing = realShapedClosing(0).size();
  // The window starts at size - windowStartFromEnd with size = body +
  // closing + pad: the first result line at or after it, plus `offset`.
  for (const qint64 start : turn.toolResultStarts) {
    const qint64 pad = start - offset - (turn.bytes.size() + closing - windowStartFromEnd);
    if (pad >= 0) return turn.bytes + realShapedClosing(pad);
  }
  return turn.bytes + realShapedClosing(0);
}

}  // namespace zarp::native_island::testing
