/*
 * Checks proposed changes to tasks, projects and notes in two stages. check_workspace_item looks
 * at one JSON element by itself and turns it into a typed item, or fails with the first rule it
 * breaks. check_workspace_snapshot then takes the collected items and compares their ids, target
 * projects and note texts with the user's current data. It relies on the first stage having
 * trimmed the ids and paired each replacement body with its expected text.
 * workspace_needs_snapshot tells whether the second stage has anything to look up. Nothing here
 * applies a change.
 */
#include "zarp/agent/propose/workspace_changes.h"

#include <algorithm>
#include <string>

#include "json_values.h"
#include "zarp/agent/propose/errors.h"
#include "zarp/agent/propose/schedule_items.h"
#include "zarp/base/errors.h"

namespace zarp::agent::propose {
namespace {

// Limit for note bodies and for appended text. A text of exactly this length still passes.
constexpr std::size_t kLongTextMax = 100000;
constexpr std::size_t kProjectNameMax = 60;
constexpr double kHoursMax = 24;
constexpr double kWeeklyGoalMax = 168;
// Named apart from the list because task_update compares the done flag with this stage.
constexpr std::string_view kDone = "已完成";
constexpr std::array<std::string_view, 4> kStages{"想法", "待办", "进行中", kDone};

// The id is trimmed before it is measured, so one made of white space counts as missing.
Result<std::string> id_of(const Json& element) {
  std::string id = trimmed_text_of(member(element, "id"));
  if (id.empty()) return fail(errors::kMissingWorkspaceId);
  if (longer_than(id, kIdMax)) return fail(errors::kWorkspaceIdTooLong);
  return id;
}

// Blank and overlong texts share one message that names the label and the range, as in "标题需要 1 到
// 80 个字". The trimmed text is what gets measured and returned.
Result<std::string> required_text(const Json* value, std::string_view label, std::size_t max) {
  std::string text = trimmed_text_of(value);
  if (text.empty() || longer_than(text, max))
    return fail(format_text(errors::kTextLength, {label, std::to_string(max)}));
  return text;
}

// Only an absent key means "leave as it is". A key that is present has to pass the full check, so
// an append of three spaces is refused and not ignored.
Result<std::optional<std::string>> optional_text(const Json* value, std::string_view label, std::size_t max) {
  if (value == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(ZARP_TRY(required_text(value, label, max)));
}

// Kept exactly as sent: a note's body is compared byte for byte.
Result<std::optional<std::string>> long_text(const Json& element, std::string_view key) {
  const Json* value = member(element, key);
  if (value == nullptr) return std::optional<std::string>();
  // A JSON null is a present value that is not a string, so it fails here and does not count as
  // absent.
  if (!value->is_string() || longer_than(value->get_ref<const std::string&>(), kLongTextMax))
    return fail(format_text(errors::kLongText, {key, std::to_string(kLongTextMax)}));
  return std::optional<std::string>(value->get<std::string>());
}

// Drops the fraction so that a limit reads "24" in a message and not "24.000000". It suits whole
// limits only.
std::string number_text(double value) { return std::to_string(static_cast<int64_t>(value)); }

Result<std::optional<double>> number(const Json* value, std::string_view label, double max) {
  if (value == nullptr) return std::optional<double>();
  if (!value->is_number()) return fail(format_text(errors::kNotANumber, {label}));
  const double n = value->get<double>();
  // Written as a negated range so that a NaN, which fails every comparison, would be refused too.
  // Both ends are allowed.
  if (!(n >= 0 && n <= max)) return fail(format_text(errors::kNumberRange, {label, number_text(max)}));
  return std::optional<double>(n);
}

Result<std::optional<double>> hours(const Json& element) {
  auto value = ZARP_TRY(number(member(element, "hours"), "时长", kHoursMax));
  // The range check lets 0 through because a weekly goal may be 0. Hours may not, and they get a
  // message of their own: -1 fails in number(), 0 fails here.
  if (value && *value == 0) return fail(errors::kZeroHours);
  return value;
}

Result<std::optional<bool>> flag(const Json& element, std::string_view key) {
  const Json* value = member(element, key);
  if (value == nullptr) return std::optional<bool>();
  // No conversion from numbers or texts: 1 and "yes" are both refused.
  if (!value->is_boolean()) return fail(format_text(errors::kNotAFlag, {key}));
  return std::optional<bool>(value->get<bool>());
}

Result<std::optional<std::string>> due(const Json& element) {
  const Json* value = member(element, "due");
  if (value == nullptr) return std::optional<std::string>();
  // The date is checked and kept as sent, without trimming. A day that does not exist, such as
  // 2025-02-30, fails like a malformed one.
  if (!value->is_string() || !is_valid_date(value->get_ref<const std::string&>())) return fail(errors::kDueForm);
  return std::optional<std::string>(value->get<std::string>());
}

// The empty text stays: it means "no project".
Result<std::optional<std::string>> project_id(const Json& element) {
  const Json* value = member(element, "projectId");
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return fail(errors::kProjectIdNotText);
  // Trimming comes first, so an id of white space turns into the empty text and takes on its
  // meaning.
  std::string id = trimmed_text_of(value);
  if (longer_than(id, kIdMax)) return fail(errors::kProjectIdTooLong);
  return std::optional<std::string>(std::move(id));
}

Result<std::optional<std::string>> stage(const Json& element) {
  const Json* value = member(element, "stage");
  if (value == nullptr) return std::optional<std::string>();
  // The stage has to equal one of the four texts exactly; it is not trimmed.
  if (!value->is_string() ||
      std::find(kStages.begin(), kStages.end(), value->get_ref<const std::string&>()) == kStages.end())
    return fail(errors::kStage);
  return std::optional<std::string>(value->get<std::string>());
}

// ZARP_TRY returns at the first failure, so the order of these lines decides which message an
// element with several mistakes gets. With hours "2" and no title, the complaint is about the
// hours.
Result<WorkspaceItem> task(const Json& e) {
  ProposedTask item;
  item.hours = ZARP_TRY(hours(e));
  item.title = ZARP_TRY(required_text(member(e, "title"), "标题", kTitleMax));
  item.project_id = ZARP_TRY(project_id(e));
  item.stage = ZARP_TRY(stage(e));
  return WorkspaceItem(std::move(item));
}

Result<WorkspaceItem> task_update(const Json& e) {
  ProposedTaskUpdate item;
  item.hours = ZARP_TRY(hours(e));
  item.id = ZARP_TRY(id_of(e));
  item.title = ZARP_TRY(optional_text(member(e, "title"), "标题", kTitleMax));
  item.project_id = ZARP_TRY(project_id(e));
  item.stage = ZARP_TRY(stage(e));
  item.done = ZARP_TRY(flag(e, "done"));
  // Checked only when both are given. done true with stage "进行中" compares true with false and is
  // refused; done false with "已完成" fails the same way.
  if (item.done && item.stage && *item.done != (*item.stage == kDone)) return fail(errors::kDoneAgainstStage);
  // Asks whether fields were given, not what they hold, so an empty project id or done false is a
  // change.
  if (!item.title && !item.project_id && !item.hours && !item.stage && !item.done) return fail(errors::kNothingChanged);
  return WorkspaceItem(std::move(item));
}

// Only the name is required. The due date and weekly goal stay unset when absent.
Result<WorkspaceItem> project(const Json& e) {
  ProposedProject item;
  item.name = ZARP_TRY(required_text(member(e, "name"), "项目名", kProjectNameMax));
  item.due = ZARP_TRY(due(e));
  item.weekly_goal_hours = ZARP_TRY(number(member(e, "weeklyGoalHours"), "每周目标", kWeeklyGoalMax));
  return WorkspaceItem(std::move(item));
}

Result<WorkspaceItem> project_update(const Json& e) {
  ProposedProjectUpdate item;
  item.id = ZARP_TRY(id_of(e));
  item.name = ZARP_TRY(optional_text(member(e, "name"), "项目名", kProjectNameMax));
  item.due = ZARP_TRY(due(e));
  item.weekly_goal_hours = ZARP_TRY(number(member(e, "weeklyGoalHours"), "每周目标", kWeeklyGoalMax));
  item.archived = ZARP_TRY(flag(e, "archived"));
  // As with tasks, a given value counts even if it is 0 or false, so a project can be unarchived
  // by that flag alone.
  if (!item.name && !item.due && !item.weekly_goal_hours && !item.archived) return fail(errors::kNothingChanged);
  return WorkspaceItem(std::move(item));
}

Result<WorkspaceItem> note(const Json& e) {
  ProposedNote item;
  // A note without a body is accepted and gets an empty one. A body of the wrong type still fails
  // before the default applies.
  item.body = ZARP_TRY(long_text(e, "body")).value_or(std::string());
  item.title = ZARP_TRY(required_text(member(e, "title"), "标题", kTitleMax));
  return WorkspaceItem(std::move(item));
}

Result<WorkspaceItem> note_update(const Json& e) {
  ProposedNoteUpdate item;
  item.id = ZARP_TRY(id_of(e));
  item.title = ZARP_TRY(optional_text(member(e, "title"), "标题", kTitleMax));
  // Appended text is trimmed and must not be blank, while the two bodies below keep every byte for
  // the later comparison.
  item.append = ZARP_TRY(optional_text(member(e, "append"), "追加内容", kLongTextMax));
  item.body = ZARP_TRY(long_text(e, "body"));
  item.expected_body = ZARP_TRY(long_text(e, "expectedBody"));
  // A replacement has to say which text it replaces. An expectedBody of "" satisfies this, because
  // only its presence is tested here; the snapshot check compares its content.
  if (item.body && (!item.expected_body || item.append)) return fail(errors::kReplaceNeedsOriginal);
  // "expectedBody" alone changes nothing.
  if (!item.title && !item.append && !item.body) return fail(errors::kNothingChanged);
  return WorkspaceItem(std::move(item));
}

// The first object of the array whose "id" is that string.
const Json* entry_with_id(const Json* array, std::string_view id) {
  // A list that is missing or has another type is treated like an empty one, so callers need no
  // null checks of their own. The returned pointer refers into the snapshot and is valid only
  // while that lives.
  if (array == nullptr || !array->is_array()) return nullptr;
  for (const Json& entry : *array)
    if (member_is(entry, "id", id)) return &entry;
  return nullptr;
}

const Json* workspace_list(const Json& snapshot, std::string_view key) {
  const Json* workspace = member(snapshot, "workspace");
  return workspace != nullptr ? member(*workspace, key) : nullptr;
}

}  // namespace

// One branch per list, without a default, so that a compiler can warn when a new list is added and
// not handled. The last return covers values outside the enum.
Result<WorkspaceItem> check_workspace_item(WorkspaceList list, const Json& element) {
  switch (list) {
    case WorkspaceList::tasks: return task(element);
    case WorkspaceList::task_updates: return task_update(element);
    case WorkspaceList::projects: return project(element);
    case WorkspaceList::project_updates: return project_update(element);
    case WorkspaceList::notes: return note(element);
    case WorkspaceList::note_updates: return note_update(element);
  }
  return fail(errors::kEmptyProposal);
}

// Every update needs the snapshot, since its id has to exist. New tasks need it only when they
// name a project, and new notes and projects never do.
bool workspace_needs_snapshot(const AgentProposal& changes) {
  return !changes.task_updates.empty() || !changes.project_updates.empty() || !changes.note_updates.empty() ||
         std::any_of(changes.tasks.begin(), changes.tasks.end(),
                     [](const ProposedTask& t) { return t.project_id && !t.project_id->empty(); });
}

// The first failure ends the check, in a fixed order: task ids, project ids, target projects, then
// notes. With both an unknown task and an unknown project, the task is reported.
Status check_workspace_snapshot(const AgentProposal& changes, std::string_view snapshot_text) {
  auto parsed = parse_json(snapshot_text);
  if (!parsed) return fail(errors::kWorkspaceSnapshotInvalid);
  const Json& snapshot = *parsed;
  // These pointers refer into the parsed snapshot above and are null where a list is absent.
  const Json* tasks = workspace_list(snapshot, "tasks");
  const Json* projects = workspace_list(snapshot, "projects");
  const Json* notes = workspace_list(snapshot, "notes");
  const Json* task_library = member(snapshot, "taskLibrary");
  const Json* note_library = member(snapshot, "noteLibrary");

  for (const ProposedTaskUpdate& change : changes.task_updates) {
    // A task may be in the workspace list or only in the task library; being found in either is
    // enough.
    if (entry_with_id(tasks, change.id) == nullptr && entry_with_id(task_library, change.id) == nullptr)
      return fail(format_text(errors::kUnknownTask, {change.id}));
  }
  for (const ProposedProjectUpdate& change : changes.project_updates) {
    if (entry_with_id(projects, change.id) == nullptr) return fail(format_text(errors::kUnknownProject, {change.id}));
  }
  // An unset project leaves the task where it is and an empty one takes it out of its project, so
  // neither is looked up.
  const auto target_known = [&](const std::optional<std::string>& project) -> Status {
    if (project && !project->empty() && entry_with_id(projects, *project) == nullptr)
      return fail(format_text(errors::kUnknownTargetProject, {*project}));
    return ok();
  };
  for (const ProposedTask& task : changes.tasks) ZARP_TRY_STATUS(target_known(task.project_id));
  for (const ProposedTaskUpdate& change : changes.task_updates) ZARP_TRY_STATUS(target_known(change.project_id));

  for (const ProposedNoteUpdate& change : changes.note_updates) {
    // The library is asked first because its entries carry the body and the read-only marks. The
    // workspace list is only the fallback.
    if (const Json* entry = entry_with_id(note_library, change.id)) {
      const Json* read_only = member(*entry, "readOnly");
      // Refuses any change to such a note, even a new title or an append. Only a literal true in
      // readOnly counts.
      if ((read_only != nullptr && *read_only == Json(true)) || member_is(*entry, "kind", "daily"))
        return fail(errors::kDailyNotesReadOnly);
      // Titles and appends do not overwrite the old text, so only a replacement is compared with
      // it.
      if (change.body) {
        const Json* body = member(*entry, "body");
        // A single differing byte refuses the change, which keeps a proposal made from an outdated
        // text from overwriting newer edits. A library entry without a text body is refused as
        // well, even if the expected text is empty.
        if (body == nullptr || !body->is_string() || body->get_ref<const std::string&>() != change.expected_body)
          return fail(errors::kNoteChanged);
      }
    } else if (entry_with_id(notes, change.id) != nullptr) {
      // The summaries hold no text, so a full replacement cannot be checked.
      if (change.body) return fail(errors::kNoteChanged);
    } else {
      return fail(format_text(errors::kUnknownNote, {change.id}));
    }
  }
  return ok();
}

}  // namespace zarp::agent::propose
