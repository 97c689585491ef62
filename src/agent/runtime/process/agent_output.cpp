#include "zarp/agent/process/agent_output.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>

#include "zarp/base/ascii.h"
#include "zarp/base/crypto.h"
#include "zarp/base/json.h"
#include "zarp/base/utf8.h"
#include "zarp/base/wall_clock.h"

namespace zarp::agent {
namespace {

// The top level counts as the first.
constexpr int kMessageDepth = 6;
constexpr const char* kMessageMembers[] = {"message", "detail", "error"};

std::optional<std::string> message_in(const Json& value, int level) {
  if (level > kMessageDepth) return std::nullopt;
  if (value.is_string()) return agent_output_json_extract(value.get<std::string>());
  if (!value.is_object()) return std::nullopt;
  for (const char* member : kMessageMembers) {
    auto found = value.find(member);
    if (found == value.end()) continue;
    if (auto message = message_in(*found, level + 1)) return message;
  }
  return std::nullopt;
}

std::string hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace

std::string agent_output_json_extract(std::string_view text) {
  std::string_view trimmed = ascii_trim(text);
  if (Result<Json> whole = parse_json(trimmed); whole.ok() && !whole->is_string()) {
    if (auto message = message_in(*whole, 1)) return *message;
  }
  std::size_t from = 0;
  while (from <= trimmed.size()) {
    std::size_t end = trimmed.find('\n', from);
    std::string_view line = trimmed.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::size_t brace = line.find('{'); brace != std::string_view::npos) {
      if (Result<Json> object = parse_json(line.substr(brace)); object.ok()) {
        if (auto message = message_in(*object, 1)) return *message;
      }
    }
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return std::string(trimmed);
}

std::string text_cut_first(std::string_view text, std::size_t count) { return first_scalars(ascii_trim(text), count); }

std::string text_cut_last(std::string_view text, std::size_t count) { return last_scalars(ascii_trim(text), count); }

std::string temp_name_new() {
  std::uint32_t random = 0;
  if (Result<std::string> bytes = random_bytes(sizeof random); bytes.ok()) {
    std::memcpy(&random, bytes->data(), sizeof random);
  } else {
    random = std::random_device{}();  // the kernel's source failed; still unpredictable enough for a name
  }
  return hex(static_cast<std::uint64_t>(unix_time_ms())) + hex(random);
}

}  // namespace zarp::agent
