// The JSON forms of plain records as tables of members (the calendar
// model's records, the search index's items and queries). One entry
// holds a member's key (and alternative keys), whether it must be present,
// its reader and its writer; the table's order is the record's member order,
// the order its object form is written in and the positions of its array
// form, so adding a member cannot shift another one's reader or writer.
//
// Reading rules: exact keys in document order, unknown keys skipped, a member
// given twice (a key repeated in the text being read, or two of its
// alternative keys) refused, missing required members named in table order,
// and the array form that lists the members by position.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zarp/base/errors.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/result.h"

namespace zarp::records {

enum class Presence { required, optional, defaulted };

// --- writing ---------------------------------------------------------------

inline void put_json_string(std::string& out, std::string_view text) { out += dump_json(Json(std::string(text))); }

// The members of one JSON object being written, a comma before all but the
// first.
struct ObjectWriter {
  std::string& out;
  bool first = true;

  // Keys are the tables' own names, letters and underscores only: nothing in
  // them needs escaping.
  void key(std::string_view key) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
  }
  void text(std::string_view k, std::string_view value) {
    key(k);
    put_json_string(out, value);
  }
  void boolean(std::string_view k, bool value) {
    key(k);
    out += value ? "true" : "false";
  }
};

template <typename Record>
struct Member {
  std::string_view key;
  Presence presence;
  Status (*read)(const Json& value, Record& record);
  // Writes the member (key and value) or leaves it out; nullptr for records
  // that are only ever read.
  void (*write)(ObjectWriter& out, std::string_view key, const Record& record) = nullptr;
  std::string_view alias1 = {};  // further keys that fill the same member
  std::string_view alias2 = {};
};

// Whether every key of a written table is letters and underscores, which
// ObjectWriter::key relies on.
template <typename Record, size_t N>
consteval bool keys_need_no_escaping(const std::array<Member<Record>, N>& members) {
  for (const Member<Record>& m : members)
    for (char c : m.key)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
  return true;
}

template <typename Record>
void write_members(std::string& out, std::span<const Member<std::type_identity_t<Record>>> members,
                   const Record& record) {
  ObjectWriter writer{out};
  out += '{';
  for (const Member<Record>& m : members) m.write(writer, m.key, record);
  out += '}';
}

// --- reading ---------------------------------------------------------------

template <typename Record>
int member_index(std::span<const Member<Record>> members, std::string_view key) {
  for (size_t i = 0; i < members.size(); ++i) {
    const Member<Record>& m = members[i];
    if (m.key == key || (!m.alias1.empty() && m.alias1 == key) || (!m.alias2.empty() && m.alias2 == key))
      return static_cast<int>(i);
  }
  return -1;
}

inline constexpr size_t kMaxMembers = 48;

// Reads every member found into `record`. Members that are absent are left
// as the record's defaults; a missing required member fails.
template <typename Record>
Status read_members(const Json& v, std::string_view name, std::span<const Member<std::type_identity_t<Record>>> members,
                    Record& record) {
  assert(members.size() <= kMaxMembers);
  if (v.is_array()) {
    const size_t n = v.size();
    for (size_t i = 0; i < members.size(); ++i) {
      if (i >= n) {
        if (members[i].presence == Presence::defaulted) continue;
        return fail(
            invalid_length_text(i, format_text("struct {} with {} elements", {name, std::to_string(members.size())})));
      }
      ZARP_TRY_STATUS(members[i].read(v[i], record));
    }
    if (n > members.size()) return fail(invalid_length_text(n, "fewer elements in array"));
    return ok();
  }
  if (!v.is_object()) return fail(invalid_type_text(v, std::string("struct ") + std::string(name)));
  bool seen[kMaxMembers] = {};
  const std::vector<std::string>* repeated = repeated_keys_in_scope(v);
  for (auto it = v.begin(); it != v.end(); ++it) {
    int i = member_index(members, it.key());
    if (i < 0) continue;
    const std::string_view member = members[static_cast<size_t>(i)].key;
    if (seen[i]) return refuse_member(v, member, it.key(), false);
    if (repeated != nullptr && std::find(repeated->begin(), repeated->end(), it.key()) != repeated->end()) {
      // A later alternative key of this member may come before the repeat.
      std::string_view other;
      for (auto later = std::next(it); later != v.end() && other.empty(); ++later)
        if (member_index(members, later.key()) == i) other = later.key();
      return refuse_member(v, member, it.key(), true, other);
    }
    seen[i] = true;
    ZARP_TRY_STATUS(members[static_cast<size_t>(i)].read(it.value(), record));
  }
  for (size_t i = 0; i < members.size(); ++i)
    if (!seen[i] && members[i].presence == Presence::required) return fail(missing_field_text(members[i].key));
  return ok();
}

// The whole record, or the first failure.
template <typename Record, size_t N>
Result<Record> read_record(const Json& value, std::string_view name, const std::array<Member<Record>, N>& members) {
  Record record;
  ZARP_TRY_STATUS(read_members<Record>(value, name, members, record));
  return record;
}

// A JSON list read element by element; one element that fails fails the list.
template <typename T, Result<T> (*Item)(const Json&)>
Result<std::vector<T>> read_list(const Json& v) {
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence"));
  std::vector<T> items;
  items.reserve(v.size());
  for (const Json& element : v) items.push_back(ZARP_TRY(Item(element)));
  return items;
}

// Optional member: null stays absent.
template <typename T>
Status read_optional(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return ok();
  }
  out = ZARP_TRY(json_as<T>(v));
  return ok();
}

template <typename T>
Status read_value(const Json& v, T& out) {
  out = ZARP_TRY(json_as<T>(v));
  return ok();
}

// --- readers and writers of one member, by its pointer ----------------------

template <typename Pointer>
struct MemberPointer;
template <typename R, typename V>
struct MemberPointer<V R::*> {
  using record = R;
  using value = V;
};
template <auto Field>
using RecordOf = typename MemberPointer<decltype(Field)>::record;
template <auto Field>
using ValueOf = typename MemberPointer<decltype(Field)>::value;

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

// A plain value by json_as; an optional one may also be null.
template <auto Field>
Status read_field(const Json& v, RecordOf<Field>& record) {
  if constexpr (is_optional<ValueOf<Field>>) return read_optional(v, record.*Field);
  else return read_value(v, record.*Field);
}

// A member with a reader of its own (a nested record, a list, an enum).
template <auto Field, auto Reader>
Status read_with(const Json& v, RecordOf<Field>& record) {
  record.*Field = ZARP_TRY(Reader(v));
  return ok();
}

// An optional member with a reader of its own: null stays absent.
template <auto Field, auto Reader>
Status read_nullable_with(const Json& v, RecordOf<Field>& record) {
  if (v.is_null()) record.*Field = std::nullopt;
  else record.*Field = ZARP_TRY(Reader(v));
  return ok();
}

template <typename T>
void write_value(ObjectWriter& out, std::string_view key, const T& value) {
  if constexpr (std::is_same_v<T, bool>) out.boolean(key, value);
  else if constexpr (std::is_integral_v<T>) {
    out.key(key);
    out.out += std::to_string(value);
  } else out.text(key, value);
}

// Always written.
template <auto Field>
void write_field(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  write_value(out, key, record.*Field);
}

// An optional member written as null when absent.
template <auto Field>
void write_nullable(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  const auto& value = record.*Field;
  if (value) {
    write_value(out, key, *value);
    return;
  }
  out.key(key);
  out.out += "null";
}

// An optional member left out when absent.
template <auto Field>
void write_if_present(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  if (const auto& value = record.*Field) write_value(out, key, *value);
}

// A flag left out while false.
template <auto Field>
void write_if_true(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  if (record.*Field) out.boolean(key, true);
}

// A member kept as JSON, written as it is.
template <auto Field>
void write_json(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  out.key(key);
  out.out += dump_json(record.*Field);
}

}  // namespace zarp::records
