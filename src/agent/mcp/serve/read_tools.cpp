/*
 * Answers the read tools from the snapshot text. The schedule and focus tools parse that text on
 * each call, while the note and task tools share a cached index that holds the parsed snapshot
 * and, from first use, its lower-cased search texts. A search checks its arguments, offers the
 * request to the semantic service and falls back to the keyword scan only in keyword mode; both
 * paths yield library positions, which become excerpt records in one place. Bad arguments and
 * missing content come back as error results that the model can read.
 */
#include "zarp/agent/mcp/read_tools.h"

#include <algorithm>
#include <array>

#include "zarp/agent/mcp/tool_search.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/db/row_fields.h"

namespace zarp::agent::mcp {

namespace {

namespace re = read_errors;

constexpr std::array<std::string_view, 6> kReadTools = {"read_schedule", "search_notes", "read_note",
                                                        "search_tasks",  "read_task",    "read_focus"};
constexpr std::string_view kStyleKey = "schedulingStyle";
constexpr std::array<std::string_view, 3> kContentLibraries = {"noteLibrary", "taskLibrary", "pluginContext"};
// Limits on text count characters, not bytes, so Chinese text gets the same allowance as ASCII.
constexpr std::size_t kStyleCharacters = 2000;
constexpr std::size_t kMaxQueryCharacters = 500;
constexpr std::uint64_t kSearchLimitDefault = 20;
constexpr std::uint64_t kSearchLimitMax = 50;
// Serves as both the default and the maximum of a body read's limit; longer bodies are fetched
// page by page through nextOffset.
constexpr std::uint64_t kBodyLimitDefault = 10000;
constexpr std::uint64_t kFocusLimitDefault = 20;
constexpr std::uint64_t kFocusLimitMax = 50;
constexpr std::size_t kExcerptLead = 60;
constexpr std::size_t kExcerptCharacters = 240;

// Snapshots and library items may repeat a key; the last value counts, as it
// does for every other reader of the front end's JSON.
Result<Json> parse_snapshot(std::string_view text) { return parse_json(text, DuplicateKeys::keep_last); }

// Takes the value by copy because the sort works in place; callers that are done with their JSON
// move it in. Sorted keys give equal content the same text.
std::string compact_sorted(Json value) {
  db::sort_keys(value);
  return dump_json(value);
}

Json ok_result(const Json& answer) { return make_tool_result(compact_sorted(answer), false); }
Json error_result(std::string_view text) { return make_tool_result(text, true); }

// Returns a pointer into `object`, valid only while that object lives unchanged. Null means absent
// or no object at all; a member whose value is JSON null still yields a pointer.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json member_or_null(const Json& object, std::string_view key) {
  const Json* found = member(object, key);
  return found != nullptr ? *found : Json(nullptr);
}

// A member of the wrong type reads as empty text, so an odd library item is searched and shown as
// if it lacked that member.
std::string text_member(const Json& object, std::string_view key) {
  const Json* found = member(object, key);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

// Texts here are valid UTF-8 (the JSON reader replaces ill-formed bytes), so
// a character starts at every byte that is no continuation byte.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t character_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), starts_character));
}

// The byte offset of character `n` (the text's length when it has fewer).
std::size_t byte_of_character(std::string_view text, std::size_t n) {
  // In "aé日" the characters start at bytes 0, 1 and 3, so n = 2 gives 3, and n = 3 runs off the
  // end and gives the length, 6.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (starts_character(text[i])) {
      if (seen == n) return i;
      ++seen;
    }
  }
  return text.size();
}

// The count is measured from the start of the slice, and both cuts fall on character starts, so no
// character is split. For "aé日", offset 1 and count 1 give "é"; an offset past the end gives empty
// text.
std::string character_slice(std::string_view text, std::size_t offset, std::size_t count) {
  const std::size_t start = byte_of_character(text, offset);
  const std::string_view rest = text.substr(start);
  return std::string(rest.substr(0, byte_of_character(rest, count)));
}

// Lower-cases the query as the search texts are lower-cased, so both sides compare alike. Runs of
// white space yield no empty terms: "Foo  bar" gives "foo" and "bar", and a blank query gives an
// empty list.
std::vector<std::string> query_terms(std::string_view query) {
  const std::string lower = calendar::unicode_lower(query);
  std::vector<std::string> terms;
  std::string current;
  for (std::size_t pos = 0; pos < lower.size();) {
    const auto decoded = calendar::decode_utf8_at(lower, pos);
    if (calendar::is_unicode_white_space(decoded.code_point)) {
      if (!current.empty()) terms.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is cleared before the next term is
      // gathered.
      current.clear();
    } else {
      current.append(lower, pos, decoded.length);
    }
    pos += decoded.length;
  }
  if (!current.empty()) terms.push_back(std::move(current));
  return terms;
}

bool is_non_negative_integer(const Json& value) {
  // The unsigned test comes first so that values above the signed 64-bit range are never read as
  // signed. A fraction such as 3.0 is not an integer here.
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

Json next_offset(std::uint64_t offset, std::size_t page, std::size_t total) {
  // With 45 hits, offset 20 and a page of 20 give 40, while offset 40 and a page of 5 give null.
  // An offset past the end comes with an empty page and gives null as well.
  return offset + page < total ? Json(offset + page) : Json(nullptr);
}

// split_scheduling_style, then strip_content_libraries, in one parse: the
// text comes back unchanged when it holds none of the four members, and
// written once without all four otherwise.
Json read_schedule(const std::string& snapshot) {
  auto parsed = parse_snapshot(snapshot);
  // Text that does not parse is handed back as it is and not as an error, unlike in the library
  // tools.
  if (!parsed || !parsed->is_object()) return make_tool_result(snapshot, false);
  bool any = parsed->contains(kStyleKey);
  for (std::string_view key : kContentLibraries) any = any || parsed->contains(key);
  if (!any) return make_tool_result(snapshot, false);
  parsed->erase(std::string(kStyleKey));
  for (std::string_view key : kContentLibraries) parsed->erase(std::string(key));
  return make_tool_result(compact_sorted(std::move(*parsed)), false);
}

Json read_focus(const std::string& snapshot, const Json& arguments) {
  auto context = focus_context(snapshot);
  if (!context) return error_result(re::kNoFocus);
  std::uint64_t offset = 0;
  std::uint64_t limit = kFocusLimitDefault;
  // Any paging mistake gets the one kFocusPaging text, which states both rules; that is why
  // read_page_argument is not used here.
  if (const Json* given = member(arguments, "offset")) {
    if (!is_non_negative_integer(*given)) return error_result(re::kFocusPaging);
    offset = given->get<std::uint64_t>();
  }
  if (const Json* given = member(arguments, "limit")) {
    if (!is_non_negative_integer(*given)) return error_result(re::kFocusPaging);
    limit = given->get<std::uint64_t>();
    if (limit < 1 || limit > kFocusLimitMax) return error_result(re::kFocusPaging);
  }
  const Json* records = member(*context, "records");
  Json newest_first = Json::array();
  if (records != nullptr && records->is_array()) {
    // The records are reversed before paging, so offset 0 is the last one in the snapshot.
    for (auto it = records->rbegin(); it != records->rend(); ++it) newest_first.push_back(*it);
  }
  const std::size_t total = newest_first.size();
  Json page = Json::array();
  for (std::uint64_t i = offset; i < total && page.size() < limit; ++i) page.push_back(newest_first[i]);
  Json answer = Json::object();
  answer["nextOffset"] = next_offset(offset, page.size(), total);
  answer["total"] = total;
  answer["records"] = std::move(page);
  answer["timer"] = member_or_null(*context, "timer");
  return ok_result(answer);
}

// Returns the first item with this id, as a pointer into `library`. Items without a text id are
// passed over.
const Json* find_library_item(const Json& library, const std::string& id) {
  for (const Json& item : library) {
    const Json* item_id = member(item, "id");
    if (item_id != nullptr && item_id->is_string() && item_id->get_ref<const std::string&>() == id) return &item;
  }
  return nullptr;
}

Json read_item(const Json& library, const Json& arguments, std::uint64_t offset) {
  const Json* id = member(arguments, "id");
  if (id == nullptr || !id->is_string()) return error_result(re::kNeedId);
  const Json* item = find_library_item(library, id->get<std::string>());
  if (item == nullptr) return error_result(re::kNotFound);
  const std::string body = text_member(*item, "body");
  const std::size_t total = character_count(body);
  // An offset equal to the length is allowed and gives an empty body. The check also keeps offset
  // + limit below from overflowing, since the limit is at most 10000.
  if (offset > total) return error_result(re::kOffsetPastBody);
  auto limit = read_page_argument(arguments, "limit", kBodyLimitDefault, kBodyLimitDefault);
  if (!limit) return error_result(limit.error());
  // The rest of the item's members go out unchanged; only the copy's body is cut, and the paging
  // members are added. A body of 25000 characters read at offset 10000 with the default limit
  // reports nextOffset 20000.
  Json copy = *item;
  copy["body"] = character_slice(body, offset, *limit);
  copy["offset"] = offset;
  copy["totalChars"] = total;
  copy["nextOffset"] = offset + *limit < total ? Json(offset + *limit) : Json(nullptr);
  return ok_result(copy);
}

bool project_exists(const Json& snapshot, const std::string& project_id) {
  const Json* workspace = member(snapshot, "workspace");
  const Json* projects = workspace != nullptr ? member(*workspace, "projects") : nullptr;
  if (projects == nullptr || !projects->is_array()) return false;
  return find_library_item(*projects, project_id) != nullptr;
}

// The task filter of a search's arguments (the note library has none).
struct TaskFilter {
  std::optional<std::string> project_id;
  bool include_completed = true;

  bool passes(const Json& item) const {
    // An item without a projectId reads as empty text, so an empty project_id selects just the
    // tasks that belong to no project. With no project_id set, nothing is filtered by project.
    if (project_id && text_member(item, "projectId") != *project_id) return false;
    if (!include_completed) {
      const Json* status = member(item, "status");
      if (status != nullptr && status->is_string() && status->get_ref<const std::string&>() == "done") return false;
    }
    return true;
  }
};

// Returns library positions: first the items with every term in the title, then those that need
// the body for at least one term, each group in library order. The whole list is built because the
// caller reports its length as the total.
std::vector<std::size_t> keyword_search(SnapshotIndex& index, const Json& library, bool tasks,
                                        const std::vector<std::string>& terms, const TaskFilter& filter) {
  std::vector<std::size_t> in_title;
  std::vector<std::size_t> in_body;
  const auto passes = [&](std::size_t i) { return !tasks || filter.passes(library[i]); };
  // A query without terms lists everything that passes the filter.
  if (terms.empty()) {
    for (std::size_t i = 0; i < library.size(); ++i) {
      if (passes(i)) in_title.push_back(i);
    }
    return in_title;
  }
  const auto& texts = index.search_texts(tasks);
  // search_texts holds one entry per library item in the same order, so `i` is also the position
  // in `library`.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view text = texts[i].text;
    const std::string_view title = text.substr(0, texts[i].title_bytes);
    bool all = true;
    bool all_in_title = true;
    // Terms may match in different places: for "foo bar", an item titled "Foo list" with "bar" in
    // its body matches but ranks in the second group. A term holds no white space, so it cannot
    // match across the line feed between title and body.
    for (const std::string& term : terms) {
      if (text.find(term) == std::string_view::npos) {
        all = false;
        break;
      }
      if (title.find(term) == std::string_view::npos) all_in_title = false;
    }
    if (!all || !passes(i)) continue;
    (all_in_title ? in_title : in_body).push_back(i);
  }
  in_title.insert(in_title.end(), in_body.begin(), in_body.end());
  return in_title;
}

Json search_result_record(const Json& item, const std::vector<std::string>& terms) {
  const std::string body = text_member(item, "body");
  std::size_t start = 0;
  // Only the first term places the excerpt. If the body lacks it, as when it matched in the title,
  // the excerpt starts at the beginning.
  if (!terms.empty()) {
    const std::string lower = calendar::unicode_lower(body);
    const std::size_t at = lower.find(terms.front());
    if (at != std::string::npos) {
      // The byte position belongs to the lower-cased text, whose characters may differ in byte
      // length from the original's, so it is converted to a character count before the body is
      // cut.
      const std::size_t before = character_count(std::string_view(lower).substr(0, at));
      // A term at character 100 starts the excerpt at 40, leaving 60 characters of lead; at
      // character 60 or earlier it starts at 0, which also keeps the unsigned subtraction from
      // wrapping.
      start = before > kExcerptLead ? before - kExcerptLead : 0;
    }
  }
  Json record = Json::object();
  record["excerpt"] = character_slice(body, start, kExcerptCharacters);
  for (std::string_view key :
       {"id", "title", "updatedAt", "kind", "date", "projectId", "parentId", "status", "stage", "hours", "due"}) {
    // Members the item lacks are written as null, so the records of notes and tasks have the same
    // shape.
    record[std::string(key)] = member_or_null(item, key);
  }
  return record;
}

Json search_library(SnapshotIndex& index, const Json& library, bool tasks, std::string_view tool, const Json& arguments,
                    std::uint64_t offset) {
  const Json* query = member(arguments, "query");
  if (query == nullptr || !query->is_string()) return error_result(re::kNeedQuery);
  const std::string& query_text = query->get_ref<const std::string&>();
  if (character_count(query_text) > kMaxQueryCharacters) return error_result(re::kQueryTooLong);
  const Json* project_id = member(arguments, "projectId");
  if (project_id != nullptr && !project_id->is_string()) return error_result(re::kProjectIdNotText);
  const Json* include_completed = member(arguments, "includeCompleted");
  if (include_completed != nullptr && !include_completed->is_boolean()) {
    return error_result(re::kIncludeCompletedNotBool);
  }
  // An empty projectId skips the lookup because it names no project but asks for the tasks without
  // one. Note searches ignore the project, though its type has been checked above.
  if (tasks && project_id != nullptr && !project_id->get_ref<const std::string&>().empty() &&
      !project_exists(index.snapshot(), project_id->get<std::string>())) {
    return error_result(re::kProjectNotFound);
  }
  const std::vector<std::string> terms = query_terms(query_text);
  auto limit = read_page_argument(arguments, "limit", kSearchLimitDefault, kSearchLimitMax);
  if (!limit) return error_result(limit.error());
  std::string mode = "keyword";
  if (const Json* given = member(arguments, "mode")) {
    if (!given->is_string()) return error_result(re::kBadMode);
    mode = given->get<std::string>();
    if (mode != "keyword" && mode != "semantic" && mode != "hybrid") return error_result(re::kBadMode);
  }

  TaskFilter filter;
  if (project_id != nullptr) filter.project_id = project_id->get<std::string>();
  if (include_completed != nullptr) filter.include_completed = include_completed->get<bool>();

  Json request = Json::object();
  request["tool"] = tool;
  request["query"] = query_text;
  request["projectId"] = project_id != nullptr ? *project_id : Json(nullptr);
  request["includeCompleted"] = filter.include_completed;
  request["offset"] = offset;
  request["limit"] = *limit;
  request["mode"] = mode;

  std::vector<std::size_t> page;
  std::size_t total = 0;
  // The request is offered in every mode, and semantic_tool_search declines keyword ones. A
  // declined semantic or hybrid request is reported and not quietly answered by keyword, so the
  // model knows to switch the mode.
  if (auto found = semantic_tool_search(index, library, tasks, request)) {
    page = std::move(found->positions);
    total = found->total;
  } else if (mode != "keyword") {
    return error_result(re::kSemanticUnavailable);
  } else {
    const auto matches = keyword_search(index, library, tasks, terms, filter);
    total = matches.size();
    // `total` counts every match, while the page takes at most `limit` of them from `offset`. An
    // offset past the end gives an empty page and no error.
    for (std::size_t i = offset; i < matches.size() && page.size() < *limit; ++i) page.push_back(matches[i]);
  }

  Json results = Json::array();
  for (std::size_t position : page) results.push_back(search_result_record(library[position], terms));
  Json answer = Json::object();
  answer["nextOffset"] = next_offset(offset, page.size(), total);
  answer["offset"] = offset;
  answer["results"] = std::move(results);
  answer["total"] = total;
  return ok_result(answer);
}

Json library_tool(const std::string& snapshot, std::string_view name, const Json& arguments) {
  // The shared pointer held here keeps the index alive for the whole call, and `library` points
  // into it, even if another call replaces the slot's snapshot meanwhile.
  auto index = snapshot_index_for(snapshot);
  if (!index) return error_result(index.error());
  const bool tasks = name == "search_tasks" || name == "read_task";
  const Json* library = member((*index)->snapshot(), tasks ? "taskLibrary" : "noteLibrary");
  if (library == nullptr || !library->is_array()) return error_result(re::kNoLibrary);
  auto offset = read_page_argument(arguments, "offset", 0, std::nullopt);
  if (!offset) return error_result(offset.error());
  if (name == "read_note" || name == "read_task") return read_item(*library, arguments, *offset);
  return search_library(**index, *library, tasks, name, arguments, *offset);
}

}  // namespace

bool is_read_tool(std::string_view name) {
  // Compares whole bare names, so a name carrying kServerToolPrefix is not recognised.
  return std::find(kReadTools.begin(), kReadTools.end(), name) != kReadTools.end();
}

Json make_tool_result(std::string_view text, bool is_error) {
  Json entry = Json::object();
  entry["text"] = text;
  entry["type"] = "text";
  Json result = Json::object();
  result["content"] = Json::array({std::move(entry)});
  result["isError"] = is_error;
  return result;
}

std::pair<std::string, std::string> split_scheduling_style(const std::string& snapshot) {
  auto parsed = parse_snapshot(snapshot);
  if (!parsed || !parsed->is_object() || !parsed->contains(kStyleKey)) return {snapshot, std::string()};
  // Copied out before the erase, which would destroy the value. A style that is not text is
  // removed too and gives an empty style.
  const Json style = (*parsed)[std::string(kStyleKey)];
  parsed->erase(std::string(kStyleKey));
  std::string style_text;
  if (style.is_string()) style_text = first_scalars(trim_unicode_space(style.get<std::string>()), kStyleCharacters);
  return {compact_sorted(std::move(*parsed)), style_text};
}

std::string strip_content_libraries(const std::string& text) {
  auto parsed = parse_snapshot(text);
  if (!parsed || !parsed->is_object()) return text;
  bool any = false;
  for (std::string_view key : kContentLibraries) any = any || parsed->contains(key);
  if (!any) return text;
  for (std::string_view key : kContentLibraries) parsed->erase(std::string(key));
  return compact_sorted(std::move(*parsed));
}

std::optional<Json> focus_context(std::string_view snapshot) {
  auto parsed = parse_snapshot(snapshot);
  if (!parsed) return std::nullopt;
  const Json* plugins = member(*parsed, "pluginContext");
  if (plugins == nullptr || !plugins->is_object()) return std::nullopt;
  const Json* focus = member(*plugins, kFocusPluginKey);
  // An empty object is enough to count as offered, which kFullCatalogueSnapshot relies on; null or
  // any other type is not.
  if (focus == nullptr || !focus->is_object()) return std::nullopt;
  return *focus;
}

Result<std::uint64_t> read_page_argument(const Json& arguments, std::string_view key, std::uint64_t fallback,
                                         std::optional<std::uint64_t> maximum) {
  const Json* given = member(arguments, key);
  if (given == nullptr) return fallback;
  if (!is_non_negative_integer(*given)) return fail(std::string(re::kPageNotInteger));
  const auto value = given->get<std::uint64_t>();
  // Zero is refused for "limit" alone, since a page of no items would never move forward; an
  // offset of 0 is the ordinary start. A JSON null has already failed the integer test and does
  // not count as absent.
  if ((maximum && value > *maximum) || (key == "limit" && value == 0)) return fail(std::string(re::kPageOutOfRange));
  return value;
}

const Json* SnapshotIndex::library(bool tasks) const {
  const Json* found = member(snapshot_, tasks ? "taskLibrary" : "noteLibrary");
  return found != nullptr && found->is_array() ? found : nullptr;
}

const std::vector<SearchText>& SnapshotIndex::search_texts(bool tasks) {
  Library& lib = tasks ? tasks_ : notes_;
  // The texts are built once even when several calls search at the same time; the others wait
  // here. Afterwards the vector is not changed, so the returned reference can be read without a
  // lock while the index lives.
  std::call_once(lib.texts_once, [&] {
    const Json* items = library(tasks);
    if (items == nullptr) return;
    lib.texts.reserve(items->size());
    for (const Json& item : *items) {
      SearchText entry;
      entry.text = calendar::unicode_lower(text_member(item, "title"));
      // Measured before the line feed is added, so that the title can be cut out of the joined
      // text: "Plan" and "Go" become "plan", a line feed and "go", with title_bytes 4.
      entry.title_bytes = entry.text.size();
      entry.text += '\n';
      entry.text += calendar::unicode_lower(text_member(item, "body"));
      // An entry is added even for an item without title or body; skipping one would shift the
      // later positions away from the library's.
      lib.texts.push_back(std::move(entry));
    }
  });
  return lib.texts;
}

const std::unordered_map<std::string, std::size_t>& SnapshotIndex::identifiers(bool tasks) {
  Library& lib = tasks ? tasks_ : notes_;
  // Has its own once flag, so a keyword search does not pay for the id map. Items without a text
  // id get no entry.
  std::call_once(lib.ids_once, [&] {
    const Json* items = library(tasks);
    if (items == nullptr) return;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const Json* id = member((*items)[i], "id");
      // A later item with the same identifier wins.
      if (id != nullptr && id->is_string()) lib.ids[id->get<std::string>()] = i;
    }
  });
  return lib.ids;
}

Result<std::shared_ptr<SnapshotIndex>> snapshot_index_for(const std::string& snapshot) {
  static std::mutex slot_mutex;
  static std::string slot_text;
  static std::shared_ptr<SnapshotIndex> slot_index;
  // Held during the parse as well, so calls arriving together with the same new text parse it once
  // and share one index.
  std::lock_guard lock(slot_mutex);
  if (slot_index && slot_text == snapshot) return slot_index;
  auto parsed = parse_snapshot(snapshot);
  // A failed parse leaves the slot alone, so the earlier snapshot's index and its cached searches
  // stay usable.
  if (!parsed) return fail(std::string(re::kSnapshotUnreadable));
  // Replaces only the slot's own reference; calls still working on the old index keep theirs until
  // they finish.
  slot_index = std::make_shared<SnapshotIndex>(std::move(*parsed));
  slot_text = snapshot;
  return slot_index;
}

std::optional<Json> mcp_read_tool_call(const std::string& snapshot, std::string_view name, const Json& arguments) {
  // Nothing means "not a read tool", which is different from an error result; would_succeed
  // depends on this to go on to the proposal tools.
  if (!is_read_tool(name)) return std::nullopt;
  const Json& args = arguments.is_object() ? arguments : Json::object();
  if (name == "read_schedule") return read_schedule(snapshot);
  if (name == "read_focus") return read_focus(snapshot, args);
  return library_tool(snapshot, name, args);
}

}  // namespace zarp::agent::mcp
