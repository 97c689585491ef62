#include "zarp/base/json_repeats.h"

#include <algorithm>

#include "zarp/base/json_read.h"

namespace zarp {
namespace {

// The innermost scope of this thread; each scope links to the one it hides.
thread_local JsonRepeatsScope* current_scope = nullptr;

}  // namespace

void JsonRepeats::note_object(const Json::object_t& members, std::size_t open_offset) {
  objects_[&members].offset = open_offset;
}

void JsonRepeats::note_repeat(const Json::object_t& members, std::string_view key) {
  std::vector<std::string>& repeated = objects_[&members].repeated;
  if (std::find(repeated.begin(), repeated.end(), key) == repeated.end()) repeated.emplace_back(key);
}

const std::vector<std::string>* JsonRepeats::repeated_keys(const Json& object) const {
  if (!object.is_object() || objects_.empty()) return nullptr;
  auto it = objects_.find(&object.get_ref<const Json::object_t&>());
  return it == objects_.end() || it->second.repeated.empty() ? nullptr : &it->second.repeated;
}

std::optional<std::size_t> JsonRepeats::object_offset(const Json& object) const {
  if (!object.is_object()) return std::nullopt;
  auto it = objects_.find(&object.get_ref<const Json::object_t&>());
  if (it == objects_.end()) return std::nullopt;
  return it->second.offset;
}

JsonRepeatsScope::JsonRepeatsScope(const JsonRepeats* repeats) : repeats_(repeats), outer_(current_scope) {
  current_scope = this;
}

JsonRepeatsScope::~JsonRepeatsScope() { current_scope = outer_; }

const std::vector<std::string>* repeated_keys_in_scope(const Json& object) {
  for (JsonRepeatsScope* scope = current_scope; scope != nullptr; scope = scope->outer_) {
    if (scope->repeats_ == nullptr) continue;
    if (const auto* keys = scope->repeats_->repeated_keys(object)) return keys;
  }
  return nullptr;
}

Failure refuse_member(const Json& object, std::string_view member, std::string_view key, bool repeated,
                      std::string_view other_key) {
  Failure failure = fail(duplicate_field_text(member));
  for (JsonRepeatsScope* scope = current_scope; scope != nullptr; scope = scope->outer_) {
    if (scope->repeats_ == nullptr) continue;
    if (auto offset = scope->repeats_->object_offset(object)) {
      scope->last_refusal_ = JsonRepeatsScope::Refusal{
          failure.text, {*offset, std::string(key), repeated ? 2 : 1, std::string(other_key)}};
      break;
    }
  }
  return failure;
}

Result<const Json*> find_record_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr) return member;
  if (const auto* keys = repeated_keys_in_scope(object);
      keys != nullptr && std::find(keys->begin(), keys->end(), key) != keys->end())
    return refuse_member(object, key, key, true);
  return member;
}

}  // namespace zarp
