// Repeated keys of a record read from text. The text is parsed keeping the
// last value of a repeated key (what a plain JSON value holds) while the
// repeats are noted per object; during the record read, a member lookup of a
// key that was repeated in its object fails with "duplicate field `k`".
// Unknown keys and members kept as raw values never ask, so a repeat inside
// them is harmless, as the record rules want.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp {

// What a parse noted about the objects of one document. Objects are known by
// the address of their member table, which a move of the Json keeps: the
// notes stay valid while the parsed value lives and is not copied.
class JsonRepeats {
 public:
  void note_object(const Json::object_t& members, std::size_t open_offset);
  void note_repeat(const Json::object_t& members, std::string_view key);

  // The keys given more than once in `object`, or nullptr when none (or when
  // the object is not one of this document's).
  const std::vector<std::string>* repeated_keys(const Json& object) const;
  // Byte offset of the object's "{" in the parsed text.
  std::optional<std::size_t> object_offset(const Json& object) const;

 private:
  struct ObjectNotes {
    std::size_t offset = 0;
    std::vector<std::string> repeated;
  };
  std::unordered_map<const Json::object_t*, ObjectNotes> objects_;
};

// Parses like parse_json with DuplicateKeys::keep_last and notes every object
// and repeated key into `repeats`. Offsets refer to the text after invalid
// UTF-8 became U+FFFD.
Result<Json> parse_json(std::string_view text, JsonRepeats& repeats);

// Where the key of a refused member stands: the object's offset, the key as
// written and which of its occurrences (1 = the first) the reader stopped at;
// with `other_key`, the earlier of that and other_key's first occurrence.
struct RefusedKey {
  std::size_t object_offset = 0;
  std::string key;
  int occurrence = 1;
  std::string other_key;
};

// Makes `repeats` count for the member lookups of this thread while alive
// (a null pointer: nothing was repeated). Scopes nest; a lookup consults
// every scope on the thread.
class JsonRepeatsScope {
 public:
  explicit JsonRepeatsScope(const JsonRepeats* repeats);
  explicit JsonRepeatsScope(const JsonRepeats& repeats) : JsonRepeatsScope(&repeats) {}
  ~JsonRepeatsScope();
  JsonRepeatsScope(const JsonRepeatsScope&) = delete;
  JsonRepeatsScope& operator=(const JsonRepeatsScope&) = delete;

  // The last duplicate refusal made for an object of this scope's document,
  // with its failure text.
  struct Refusal {
    std::string text;
    RefusedKey key;
  };
  const std::optional<Refusal>& last_refusal() const { return last_refusal_; }

 private:
  friend const std::vector<std::string>* repeated_keys_in_scope(const Json& object);
  friend Failure refuse_member(const Json& object, std::string_view member, std::string_view key, bool repeated,
                               std::string_view other_key);

  const JsonRepeats* repeats_;
  JsonRepeatsScope* outer_;
  std::optional<Refusal> last_refusal_;
};

// The keys repeated in `object` by the document being read on this thread,
// or nullptr. Record readers that walk an object's members use this once per
// object and then ask refuse_member for each offending key.
const std::vector<std::string>* repeated_keys_in_scope(const Json& object);

// The duplicate refusal of `member`, found at `key` in `object`: the key's
// second occurrence when the key was repeated, else its first (a second
// alternative key of the same member). When a repeated key's member also has
// `other_key`, a later alternative key, whichever of the two conflicts comes
// first in the text is where the reader stopped. Noted for the text reader's
// position.
Failure refuse_member(const Json& object, std::string_view member, std::string_view key, bool repeated,
                      std::string_view other_key = {});

// The member `key` of a record's object, nullptr when absent (or `object` is
// no object); fails with "duplicate field `key`" when the text being read
// gave it twice in that object.
Result<const Json*> find_record_member(const Json& object, std::string_view key);

// Byte offset just after the `occurrence`-th `key` of the object opening at
// `object_offset` and the white space after it, where a streaming reader
// stops; nullopt when the text holds no such key there.
std::optional<std::size_t> locate_json_key(std::string_view text, std::size_t object_offset, std::string_view key,
                                           int occurrence);

}  // namespace zarp
