// In-place edits of Claude Code's settings text: only the "statusLine"
// member's bytes change, so the user's layout, comments-free formatting and
// member order stay exactly as they were.
#include <algorithm>

#include "zarp/agent/statusline/usage_bridge.h"

namespace zarp::agent::statusline {

namespace {

constexpr std::string_view kStatusLine = "statusLine";

// The four white-space characters JSON allows; std::isspace would depend on the locale and take
// more.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Gives text.size() when nothing but white space is left, so callers check the bound before they
// index.
std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// Past the closing quote of the string starting at `at` (a quote), or npos.
std::size_t string_end(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    // The character after a backslash is skipped, so an escaped quote does not end the string: in
    // `"b\"c"` the quote at index 3 is passed over and the result is 6.
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Past the value starting at `at`, or npos.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::string_view::npos;
  char c = text[at];
  if (c == '"') return string_end(text, at);
  if (c == '{' || c == '[') {
    // Braces and brackets share one count, and strings are jumped over so that closers inside them
    // do not count. `[1, {"x": "]}"}]` goes 1, 2, 1, 0 and ends at the last bracket.
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      char d = text[i];
      if (d == '"') {
        i = string_end(text, i);
        if (i == std::string_view::npos) return i;
        // string_end is already past the quote and the loop adds one more; without the step back
        // the `]` in `["a"]` would be missed.
        --i;
      } else if (d == '{' || d == '[') {
        ++depth;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::string_view::npos;
  }
  // A number, true, false or null runs up to white space, a comma or a closer and is not checked
  // here. At the end of the text this gives text.size(), not npos; json_object_members then
  // refuses `{"a": 1` for want of a closing brace.
  std::size_t i = at;
  while (i < text.size() && !is_space(text[i]) && text[i] != ',' && text[i] != ']' && text[i] != '}') ++i;
  return i;
}

// Objects with their members in ascending byte order of the names, at every
// depth, so the rendering does not depend on how the value was built.
Json sorted(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(sorted(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  // Json writes members in the order they were added, so adding them by sorted name fixes the
  // order of the output. Array items keep their places.
  Json out = Json::object();
  for (const std::string& key : keys) out[key] = sorted(value.at(key));
  return out;
}

// Indents each line after the first by two more spaces, to suit a value that sits one level down.
// The first line gets none because it follows `"statusLine": ` on the same line.
std::string render_one_level_deep(const Json& value) {
  std::string pretty = dump_json_pretty(sorted(value));
  std::string out;
  for (char c : pretty) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

// The pointer goes into scan.members, so the scan must outlive it. nullptr means there is no such
// member.
const ObjectMember* find_status_line(const ObjectScan& scan) {
  for (const ObjectMember& m : scan.members)
    if (m.key == kStatusLine) return &m;
  return nullptr;
}

}  // namespace

// Walks the top level and records byte offsets into `text`; nested values are skipped whole. It is
// no validator: commas are passed over like white space and nothing after the closing brace is
// looked at. claude_settings_read parses the text as JSON before it is edited.
std::optional<ObjectScan> json_object_members(std::string_view text) {
  std::size_t at = skip_space(text, 0);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  ++at;
  ObjectScan scan;
  for (;;) {
    while (at < text.size() && (is_space(text[at]) || text[at] == ',')) ++at;
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '}') {
      scan.close = at;
      return scan;
    }
    if (text[at] != '"') return std::nullopt;
    ObjectMember member;
    member.key_start = at;
    std::size_t key_end = string_end(text, at);
    if (key_end == std::string_view::npos) return std::nullopt;
    // The name is decoded by the parser, so it compares by meaning and not by spelling: `"b\"c"`
    // becomes `b"c`.
    Result<Json> key = parse_json(text.substr(at, key_end - at));
    if (!key.ok() || !key->is_string()) return std::nullopt;
    member.key = key->get<std::string>();
    at = skip_space(text, key_end);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    at = skip_space(text, at + 1);
    if (at >= text.size()) return std::nullopt;
    member.value_start = at;
    member.value_end = value_end(text, at);
    if (member.value_end == std::string_view::npos) return std::nullopt;
    at = member.value_end;
    scan.members.push_back(std::move(member));
  }
}

Result<std::string> claude_settings_with_status_line(std::string_view text, const Json& value) {
  std::optional<ObjectScan> scan = json_object_members(text);
  if (!scan) return fail(std::string(errors::kSettingsNotScannable));
  const std::string rendering = render_one_level_deep(value);
  std::string out(text);
  if (const ObjectMember* member = find_status_line(*scan)) {
    // The name, the colon and the space around the value stay as they are.
    out.replace(member->value_start, member->value_end - member->value_start, rendering);
  } else if (!scan->members.empty()) {
    // The comma goes directly after the last value, and the white space that stood before the
    // closing brace now follows the new member: `"opus"\n}` becomes `"opus",\n  "statusLine":
    // ...\n}`.
    out.insert(scan->members.back().value_end, ",\n  \"statusLine\": " + rendering);
  } else {
    out.insert(scan->close, "\n  \"statusLine\": " + rendering + "\n");
  }
  return out;
}

Result<std::string> claude_settings_without_status_line(std::string_view text) {
  std::optional<ObjectScan> scan = json_object_members(text);
  if (!scan) return fail(std::string(errors::kSettingsNotScannable));
  const auto& members = scan->members;
  auto found = std::find_if(members.begin(), members.end(), [](const ObjectMember& m) { return m.key == kStatusLine; });
  std::string out(text);
  // With nothing to remove, the text goes back unchanged.
  if (found == members.end()) return out;
  std::size_t index = static_cast<std::size_t>(found - members.begin());
  if (index + 1 < members.size()) {
    // Cutting from this name to the next one takes the comma between them along: `{"a":1,
    // "statusLine": "old" ,"b":2}` becomes `{"a":1, "b":2}`.
    out.erase(found->key_start, members[index + 1].key_start - found->key_start);
  } else if (index > 0) {
    // The last member has no comma after it, so the cut starts at the end of the previous value to
    // take the comma before it. The white space ahead of the closing brace stays.
    std::size_t from = members[index - 1].value_end;
    out.erase(from, found->value_end - from);
  } else {
    // A sole member has no comma on either side. The white space after it goes and that before it
    // stays, so `{ "statusLine": {}  }` becomes `{ }`.
    std::size_t to = skip_space(text, found->value_end);
    out.erase(found->key_start, to - found->key_start);
  }
  return out;
}

// Between single quotes the shell takes every character literally except the quote itself. That
// one closes the string, adds an escaped quote and opens the string again: `it's` becomes
// `'it'\''s'`.
std::string shell_single_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The script writes its input under a name with its process id and then moves it over last.json,
// so a reader does not meet a half-written file; the umask makes that file 0600. If
// original-command exists, it gets the same input and its output becomes the status line;
// otherwise nothing is printed.
std::string bridge_script(const std::filesystem::path& bridge_folder) {
  return "#!/bin/sh\n"
         "# Zarp Calendar: Claude Code usage bridge (managed by Zarp Calendar).\n"
         "# Turn it off in Zarp Calendar settings to restore your previous status line.\n"
         "umask 077\n"
         "dir=" +
         shell_single_quote(bridge_folder.string()) +
         "\n"
         "input=$(cat)\n"
         "printf '%s' \"$input\" > \"$dir/last.json.$$\" && mv -f \"$dir/last.json.$$\" \"$dir/last.json\"\n"
         "if [ -f \"$dir/original-command\" ]; then\n"
         "  printf '%s' \"$input\" | /bin/sh -c \"$(cat \"$dir/original-command\")\"\n"
         "fi\n";
}

}  // namespace zarp::agent::statusline
