/*
 * Converts clipboard entries, pinboards and the configuration between structs and JSON text.
 * Reading parses the whole text, then checks member by member and stops at the first error, which
 * names the member where one is at fault. Writing builds compact text by hand in a fixed member
 * order and escapes slashes as the last step. The two directions share the kind names, and both
 * treat `pins` and `title` as optional. Equality of entries is defined here as well, on normalized
 * text.
 */
#include "clipboard/clip_records.h"

#include <QString>

#include "zarp/base/json_read.h"

namespace zarp::clip {

namespace {

// Indexed by the numeric value of `ClipKind` in both directions, so order and count must follow
// the enum; `kind_from_name` repeats the count and the error text in `entry_from_json` repeats the
// names.
constexpr const char* kKindNames[] = {"text", "link", "color", "file", "image", "secret"};

// Canonically equivalent spellings are equal: "é" as one code point matches "e" plus a combining
// accent. Identical bytes are settled first, which spares the conversions.
bool same_text(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
         QString::fromStdString(b).normalized(QString::NormalizationForm_C);
}

bool same_texts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_text(a[i], b[i])) return false;
  return true;
}

// The member under `key`: required ones must be there and not null.
Result<const Json*> required(const Json& object, const char* key) {
  const Json* value = find_member(object, key);
  if (value == nullptr || value->is_null()) return fail(missing_field_text(key));
  // Points into `object`, so it may be used just as long as that JSON value lives.
  return value;
}

// Adds the key to a conversion error, which by itself would not say which member was wrong.
template <typename T>
Result<T> required_as(const Json& object, const char* key) {
  const Json* value = ZARP_TRY(required(object, key));
  auto got = json_as<T>(*value);
  if (!got.ok()) return fail("`" + std::string(key) + "`: " + got.error());
  return got;
}

// One item of another type refuses the whole list; nothing is dropped or converted. An empty array
// is accepted.
Result<std::vector<std::string>> strings(const Json& value, const char* key) {
  if (!value.is_array()) return fail("`" + std::string(key) + "`: " + invalid_type_text(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return fail("`" + std::string(key) + "`: " + invalid_type_text(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Quoting and escaping are left to the JSON library, so quotes, backslashes and control characters
// in a text cannot break the hand-built structure around it.
void put_string(std::string& out, std::string_view text) { out += dump_json(Json(std::string(text))); }

void put_strings(std::string& out, const std::vector<std::string>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    put_string(out, list[i]);
  }
  out += ']';
}

// "/" only ever appears inside strings of the compact text, so escaping
// every one keeps the text the same JSON.
std::string escape_solidus(const std::string& text) {
  std::string out;
  // Room for one slash in sixteen characters; a text with more still works, with a reallocation.
  out.reserve(text.size() + text.size() / 16);
  // Going byte by byte is fine for UTF-8, where the byte of "/" does not occur inside a longer
  // character. "a/b" becomes "a\/b", which a parser reads back as "a/b".
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

// Appends one object without escaping slashes; the public encoders do that once over the finished
// text. Doing it here as well would put a second backslash before each slash and change the
// strings.
void write_entry(std::string& out, const ClipEntry& e) {
  out += "{\"id\":";
  put_string(out, e.id);
  out += ",\"kind\":\"";
  // Written without escaping, which holds while the kind names are plain letters.
  out += kind_name(e.kind);
  out += "\",\"time\":";
  out += format_json_float(e.time);
  out += ",\"app\":";
  put_string(out, e.app);
  out += ",\"bundle\":";
  put_string(out, e.bundle);
  out += ",\"preview\":";
  put_string(out, e.preview);
  out += ",\"mono\":";
  out += e.mono ? "true" : "false";
  out += ",\"types\":";
  put_strings(out, e.types);
  out += ",\"urls\":";
  put_strings(out, e.urls);
  out += ",\"hash\":" + std::to_string(e.hash);
  out += ",\"bytes\":" + std::to_string(e.bytes);
  // Absent and empty differ: no value leaves the member out, while an empty list is written as []
  // and reads back as present. `operator==` keeps the same distinction.
  if (e.pins) {
    out += ",\"pins\":";
    put_strings(out, *e.pins);
  }
  if (e.title) {
    out += ",\"title\":";
    put_string(out, *e.title);
  }
  out += '}';
}

// All or nothing: the first record that `read` refuses ends the decoding with its error, and the
// records before it are not returned. An empty array gives an empty list.
template <typename T, typename Read>
Result<std::vector<T>> decode_list(std::string_view text, Read read) {
  auto value = ZARP_TRY(parse_json(text));
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& item : value) out.push_back(ZARP_TRY(read(item)));
  return out;
}

}  // namespace

// The value is not range-checked, so it must be one of the enumerators.
const char* kind_name(ClipKind kind) { return kKindNames[static_cast<int>(kind)]; }

// The match is exact, case included; "Text" gives none.
std::optional<ClipKind> kind_from_name(std::string_view name) {
  for (int i = 0; i < 6; ++i)
    if (name == kKindNames[i]) return static_cast<ClipKind>(i);
  return std::nullopt;
}

// Ids, texts and lists compare through normalization, numbers exactly. The `has_value` comparisons
// come first, so when `a.pins` is set, `b.pins` is known to be set before it is dereferenced; the
// same goes for `title`.
bool operator==(const ClipEntry& a, const ClipEntry& b) {
  return same_text(a.id, b.id) && a.kind == b.kind && a.time == b.time && same_text(a.app, b.app) &&
         same_text(a.bundle, b.bundle) && same_text(a.preview, b.preview) && a.mono == b.mono &&
         same_texts(a.types, b.types) && same_texts(a.urls, b.urls) && a.hash == b.hash && a.bytes == b.bytes &&
         a.pins.has_value() == b.pins.has_value() && (!a.pins || same_texts(*a.pins, *b.pins)) &&
         a.title.has_value() == b.title.has_value() && (!a.title || same_text(*a.title, *b.title));
}

// Members are checked in the order below, so the first one at fault gives the error. Members not
// asked for are ignored.
Result<ClipEntry> entry_from_json(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "struct ClipEntry"));
  ClipEntry e;
  e.id = ZARP_TRY(required_as<std::string>(value, "id"));
  const std::string kind = ZARP_TRY(required_as<std::string>(value, "kind"));
  auto parsed = kind_from_name(kind);
  if (!parsed)
    return fail("`kind`: unknown variant `" + kind +
                "`, expected one of `text`, `link`, `color`, `file`, `image`, `secret`");
  e.kind = *parsed;
  e.time = ZARP_TRY(required_as<double>(value, "time"));
  e.app = ZARP_TRY(required_as<std::string>(value, "app"));
  e.bundle = ZARP_TRY(required_as<std::string>(value, "bundle"));
  e.preview = ZARP_TRY(required_as<std::string>(value, "preview"));
  e.mono = ZARP_TRY(required_as<bool>(value, "mono"));
  e.types = ZARP_TRY(strings(*ZARP_TRY(required(value, "types")), "types"));
  e.urls = ZARP_TRY(strings(*ZARP_TRY(required(value, "urls")), "urls"));
  // The parser keeps integers apart from fractions: a negative or
  // fractional hash is refused here, and 2^64 − 1 is exact.
  e.hash = ZARP_TRY(required_as<std::uint64_t>(value, "hash"));
  e.bytes = ZARP_TRY(required_as<std::int64_t>(value, "bytes"));
  // A null counts as absent for the optional members, whereas `required` refuses it.
  if (const Json* pins = find_member(value, "pins"); pins != nullptr && !pins->is_null())
    e.pins = ZARP_TRY(strings(*pins, "pins"));
  if (const Json* title = find_member(value, "title"); title != nullptr && !title->is_null()) {
    if (!title->is_string()) return fail("`title`: " + invalid_type_text(*title, "a string"));
    e.title = title->get<std::string>();
  }
  return e;
}

Result<ClipPinboard> pinboard_from_json(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "struct ClipPinboard"));
  ClipPinboard p;
  p.id = ZARP_TRY(required_as<std::string>(value, "id"));
  p.name = ZARP_TRY(required_as<std::string>(value, "name"));
  p.color = ZARP_TRY(required_as<std::string>(value, "color"));
  return p;
}

// `active` must be present; `dir` may be missing or null and then stays unset, but a value of
// another type is an error.
Result<ClipConfig> clip_config_from_text(std::string_view text) {
  auto value = ZARP_TRY(parse_json(text));
  if (!value.is_object()) return fail(invalid_type_text(value, "struct ClipConfig"));
  ClipConfig config;
  config.active = ZARP_TRY(required_as<bool>(value, "active"));
  if (const Json* dir = find_member(value, "dir"); dir != nullptr && !dir->is_null()) {
    if (!dir->is_string()) return fail("`dir`: " + invalid_type_text(*dir, "a string"));
    config.dir = dir->get<std::string>();
  }
  return config;
}

Result<std::vector<ClipEntry>> decode_history(std::string_view text) {
  return decode_list<ClipEntry>(text, entry_from_json);
}

Result<std::vector<ClipPinboard>> decode_pinboards(std::string_view text) {
  return decode_list<ClipPinboard>(text, pinboard_from_json);
}

// Encodes whatever entry it is given, a secret included; leaving secrets out is up to
// `encode_history`.
std::string encode_entry(const ClipEntry& entry) {
  std::string out;
  write_entry(out, entry);
  return escape_solidus(out);
}

// Secrets are left out of the history text, so decoding it gives back the other entries in their
// order.
std::string encode_history(const std::vector<ClipEntry>& entries) {
  std::string out = "[";
  // A flag instead of an index: with a secret in front, testing the index would put a comma right
  // after the bracket.
  bool first = true;
  for (const ClipEntry& e : entries) {
    if (e.kind == ClipKind::secret) continue;
    if (!first) out += ',';
    first = false;
    write_entry(out, e);
  }
  out += ']';
  return escape_solidus(out);
}

// No pinboard is skipped, so the index is enough to place the commas.
std::string encode_pinboards(const std::vector<ClipPinboard>& pinboards) {
  std::string out = "[";
  for (std::size_t i = 0; i < pinboards.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"id\":";
    put_string(out, pinboards[i].id);
    out += ",\"name\":";
    put_string(out, pinboards[i].name);
    out += ",\"color\":";
    put_string(out, pinboards[i].color);
    out += '}';
  }
  out += ']';
  return escape_solidus(out);
}

}  // namespace zarp::clip
