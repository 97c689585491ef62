#include "approval_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "zarp/agent/mcp/framing.h"
#include "zarp/agent/mcp/tool_catalogue.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"

namespace zarp::agent::mcp {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFilePrefix = "approval-";
constexpr std::string_view kRequestSuffix = ".request.json";
constexpr std::string_view kResponseSuffix = ".response.json";
constexpr std::size_t kIdentifierBytes = 16;

Json request_body(std::string_view tool, const Json& raw_input) {
  Json call = Json::object();
  call["name"] = std::string(kServerToolPrefix) + std::string(tool);
  call["title"] = "允许执行 " + std::string(tool) + "？";
  call["rawInput"] = raw_input;
  Json allow = {{"optionId", "allow"}, {"name", "允许本次"}, {"kind", "allow_once"}};
  Json reject = {{"optionId", "reject"}, {"name", "拒绝"}, {"kind", "reject_once"}};
  return Json{{"toolCall", std::move(call)}, {"options", Json::array({std::move(allow), std::move(reject)})}};
}

// Created exclusively and private: a name that exists already (the agent's,
// or an earlier request's) is never reused or written through.
bool write_request(const fs::path& path, const Json& body) {
  auto fd = open_private_file(path, O_WRONLY | O_EXCL);
  if (!fd) return false;
  const bool written = write_all(*fd, mcp_message_text(body));
  const bool closed = ::close(*fd) == 0;
  if (written && closed) return true;
  std::error_code ignored;
  fs::remove(path, ignored);
  return false;
}

// The answer: true or false once the file holds a JSON text, nothing before.
std::optional<bool> read_answer(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto parsed = parse_json(text);
  if (!parsed) return std::nullopt;
  return *parsed == Json(true);
}

}  // namespace

bool request_approval(const fs::path& proposals_file, std::string_view tool, const Json& raw_input,
                      const ApprovalWait& wait) {
  const fs::path folder = proposals_file.parent_path();
  if (folder.empty()) return false;
  auto random = random_bytes(kIdentifierBytes);
  if (!random) return false;
  const std::string name = std::string(kFilePrefix) + to_hex(*random);
  const fs::path request = folder / (name + std::string(kRequestSuffix));
  const fs::path response = folder / sandbox::kAnswersFolderName / (name + std::string(kResponseSuffix));
  if (!write_request(request, request_body(tool, raw_input))) return false;

  const auto start = std::chrono::steady_clock::now();
  bool approved = false;
  while (true) {
    if (auto answer = read_answer(response)) {
      approved = *answer;
      break;
    }
    // The run removes its folder, this request with it, when it ends (a
    // stop among others): nobody is left to answer. Some agents start their
    // tool servers outside the run's process group, so a stop's signal does
    // not reach this process; it must not wait out the whole limit.
    std::error_code gone;
    if (!fs::exists(request, gone)) break;
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (waited > wait.limit) break;
    std::this_thread::sleep_for(wait.poll);
  }
  std::error_code ignored;
  fs::remove(request, ignored);
  fs::remove(response, ignored);
  return approved;
}

}  // namespace zarp::agent::mcp
