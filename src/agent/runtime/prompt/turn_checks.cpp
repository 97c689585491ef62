/*
 * Reads the turns and images of a chat turn from JSON and checks them and the schedule against
 * fixed limits. Reading settles only the shape, through one member table per type; allowed roles,
 * image types and sizes are left to the validate functions, so a list that was read still has to
 * be validated. Each check stops at the first violation it finds.
 */
#include "zarp/agent/prompt/turn_checks.h"

#include <algorithm>
#include <array>

#include "zarp/agent/prompt/schedule_context.h"
#include "zarp/base/encoding.h"
#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::prompt {

namespace {

using records::Member;
using records::Presence;

constexpr std::array<Member<ConversationTurn>, 2> kTurnMembers{{
    {"role", Presence::required, records::read_field<&ConversationTurn::role>},
    {"text", Presence::required, records::read_field<&ConversationTurn::text>},
}};

// The JSON name "mimeType" fills media_type; both members must be present.
constexpr std::array<Member<AgentImage>, 2> kImageMembers{{
    {"mimeType", Presence::required, records::read_field<&AgentImage::media_type>},
    {"data", Presence::required, records::read_field<&AgentImage::data>},
}};

// The first element that cannot be read fails the whole list, so a caller never gets part of one.
// An empty array is valid and gives an empty list.
template <typename T, std::size_t N>
Result<std::vector<T>> read_list(const Json& v, std::string_view name, const std::array<Member<T>, N>& members) {
  if (!v.is_array()) return fail(std::string(name) + ": expected an array");
  std::vector<T> out;
  for (const Json& element : v) out.push_back(ZARP_TRY(records::read_record<T>(element, name, members)));
  return out;
}

}  // namespace

Result<std::vector<ConversationTurn>> conversation_turns_read(const Json& value) {
  return read_list(value, "ConversationTurn", kTurnMembers);
}

Result<std::vector<AgentImage>> agent_images_read(const Json& value) {
  return read_list(value, "PromptImage", kImageMembers);
}

// A large note library does not count against the smaller limit, because schedule_for_model
// removes it before measuring. A schedule that is not a JSON object is measured as it came, and a
// style member still counts here although the prompt moves it elsewhere.
Status schedule_size_check(std::string_view schedule_json) {
  // The size as sent first: the model's form is only worth making for a
  // text that may be sent at all.
  if (schedule_json.size() > kMaxScheduleBytes || schedule_for_model(schedule_json).size() > kMaxModelScheduleBytes) {
    return fail(std::string(errors::kScheduleTooLong));
  }
  return ok();
}

Status agent_images_validate(const std::vector<AgentImage>& images) {
  // Compared exactly, so "image/jpg" and "image/PNG" are both refused.
  static constexpr std::array<std::string_view, 4> kTypes{"image/png", "image/jpeg", "image/webp", "image/gif"};
  if (images.size() > kMaxImages) return fail(std::string(errors::kTooManyImages));
  for (const AgentImage& image : images) {
    if (std::find(kTypes.begin(), kTypes.end(), image.media_type) == kTypes.end()) {
      return fail(std::string(errors::kImageType));
    }
    // Too long is decided before any decoding.
    if (image.data.size() > kMaxImageBase64Chars) return fail(std::string(errors::kImageTooLarge));
    Result<std::string> bytes = base64_decode(image.data);
    if (!bytes) return fail(std::string(errors::kImageInvalid));
    // The base64 limit alone is not exact: 6,990,508 characters are 1,747,627 groups of four,
    // which without padding decode to 5,242,881 bytes, one over kMaxImageBytes. Data that decodes
    // to nothing is refused here as well.
    if (bytes->empty() || bytes->size() > kMaxImageBytes) return fail(std::string(errors::kImageTooLarge));
  }
  return ok();
}

Status agent_history_validate(const std::vector<ConversationTurn>& history) {
  if (history.size() > kMaxHistoryTurns) return fail(std::string(errors::kHistoryInvalid));
  std::size_t chars = 0;
  for (const ConversationTurn& turn : history) {
    if (turn.role != "user" && turn.role != "assistant") return fail(std::string(errors::kHistoryInvalid));
    // Characters are summed over all turns, and roles do not count. 24,000 Chinese characters just
    // fit, though they take 72,000 bytes in UTF-8.
    chars += scalar_count(turn.text);
  }
  if (chars > kMaxHistoryChars) return fail(std::string(errors::kHistoryInvalid));
  return ok();
}

}  // namespace zarp::agent::prompt
