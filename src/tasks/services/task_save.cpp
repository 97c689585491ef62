// Creating or updating one task at its service: only what changed is sent,
// every create is safe to retry, and an edit of a task that changed at the
// service since the app last saw it is refused.
#include <date/tz.h>

#include "zarp/base/crypto.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/tasks/dida_mapping.h"
#include "zarp/calendar/tasks/task_endpoints.h"
#include "zarp/calendar/tasks/task_mapping.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/tasks/task_http.h"
#include "zarp/tasks/task_writes.h"

namespace zarp::tasks {

namespace lib = calendar::tasks;
namespace tz = calendar::tz;
using lib::member_or_null;

namespace {

int todoist_priority(uint64_t p) { return p >= 1 && p <= 4 ? 4 : p == 5 ? 3 : p >= 6 && p <= 9 ? 2 : 1; }
// Only three levels exist here, so 5, 0 and values above 9 all become normal.
const char* todo_importance(uint64_t p) { return p >= 1 && p <= 4 ? "high" : p >= 6 && p <= 9 ? "low" : "normal"; }
int dida_priority(uint64_t p) { return p >= 1 && p <= 4 ? 5 : p >= 5 && p <= 8 ? 3 : p == 9 ? 1 : 0; }

// The UTC wall time of an RFC 3339 instant, "%Y-%m-%dT%H:%M:%S%.f".
Result<std::string> utc_wall_time(const std::string& text) {
  std::optional<tz::Instant> instant = tz::parse_rfc3339(text);
  if (!instant) return fail(std::string(errors::kInvalidReminder));
  std::string written = tz::utc_to_rfc3339(*instant);
  // Cuts the six characters of the "+00:00" offset, because the zone travels in a field of its
  // own: a text ending in 09:30:00+00:00 then ends in 09:30:00.
  written.resize(written.size() - 6);
  return written;
}

// What a create always sends and an update sends when it differs.
struct Changes {
  // Both members are borrowed, so the fields and the checkpoint must outlive this object. In the
  // tests below the null check comes first, which guards the dereference and makes each of them
  // true for a create.
  const lib::Fields& next;
  const lib::Item* checkpoint;  // none for a create
  bool title() const { return !checkpoint || next.title != checkpoint->fields.title; }
  bool notes() const { return !checkpoint || next.notes != checkpoint->fields.notes; }
  bool due() const { return !checkpoint || next.due != checkpoint->fields.due; }
  bool priority() const { return !checkpoint || next.priority != checkpoint->fields.priority; }
  bool completed() const { return !checkpoint || next.completed != checkpoint->fields.completed; }
  bool reminder() const { return !checkpoint || next.remind_at != checkpoint->fields.remind_at; }
};

// Meant for the two providers that share save_graph_or_google; whatever is not Microsoft gets the
// Google Tasks base.
std::string base_of(TaskProvider provider) {
  const TaskServiceAddresses a = task_service_settings().addresses;
  return provider == TaskProvider::microsoft_todo ? a.graph : a.google_tasks;
}

// Fills one body for both cases, then sends it as a PATCH when there is a checkpoint and as a POST
// otherwise. The item returned is mapped from the service's reply, so the caller sees what was
// stored and not what was asked for.
Result<Json> save_graph_or_google(TaskProvider provider, const TaskAuthorization& auth, const Json& request,
                                  const lib::TaskChange& change, const std::optional<lib::Item>& checkpoint,
                                  const std::string& notes) {
  const Changes changed{change.fields, checkpoint ? &*checkpoint : nullptr};
  const lib::Fields& f = change.fields;
  Json body = Json::object();
  if (provider == TaskProvider::microsoft_todo) {
    if (changed.title()) body["title"] = f.title;
    // The test looks at the plain notes, while the text sent already has the backlink appended.
    // Comparing the sent text instead would make the notes look changed on every edit of a linked
    // task.
    if (changed.notes()) body["body"] = Json{{"contentType", "text"}, {"content", notes}};
    // Due dates are whole days here: the first ten characters are kept and midnight is added, so a
    // due time of 14:30 goes out as T00:00:00. Null clears the date.
    if (changed.due())
      body["dueDateTime"] =
          f.due ? Json{{"dateTime", lib::take_chars(*f.due, 10) + "T00:00:00"}, {"timeZone", "UTC"}} : Json(nullptr);
    if (changed.completed()) body["status"] = f.completed ? "completed" : "notStarted";
    if (changed.priority()) body["importance"] = todo_importance(f.priority);
    if (changed.reminder()) {
      // The switch and the time go out together; removing a reminder sends false and null.
      body["isReminderOn"] = f.remind_at.has_value();
      body["reminderDateTime"] =
          f.remind_at ? Json{{"dateTime", ZARP_TRY(utc_wall_time(*f.remind_at))}, {"timeZone", "UTC"}} : Json(nullptr);
    }
    // Recurrence is sent only when a deleted task is created again. An update leaves it out of the
    // body, so the service keeps what it has.
    if (!checkpoint && change.restore && change.restore->native_recurrence)
      body["recurrence"] = *change.restore->native_recurrence;
  } else {
    if (changed.title()) body["title"] = f.title;
    if (changed.notes()) body["notes"] = notes;
    if (changed.due()) body["due"] = f.due ? Json(lib::take_chars(*f.due, 10) + "T00:00:00Z") : Json(nullptr);
    if (changed.completed()) {
      body["status"] = f.completed ? "completed" : "needsAction";
      // An open task must not keep a completion time, so it is cleared along with the status. For
      // a completed task the field is left out.
      if (!f.completed) body["completed"] = nullptr;
    }
  }
  const std::string base = base_of(provider);
  Json reply;
  if (checkpoint) {
    const std::string id = member_or_null(request, "id").get<std::string>();
    const std::string url = ZARP_TRY(lib::task_item_url(provider, base, change.list_id, id));
    // The version seen at the checkpoint becomes the If-Match condition, so the service can refuse
    // the edit if the task changes between that check and this request.
    reply = ZARP_TRY(task_http_request(auth.access_token, "PATCH", url, body, lib::if_match_etag(checkpoint->version)));
  } else {
    const std::string url =
        provider == TaskProvider::microsoft_todo
            ? ZARP_TRY(lib::task_endpoint_url(base, {"me", "todo", "lists", change.list_id, "tasks"}))
            : ZARP_TRY(lib::task_endpoint_url(base, {"lists", change.list_id, "tasks"}));
    reply = ZARP_TRY(task_http_request(auth.access_token, "POST", url, body));
  }
  const lib::Item saved =
      ZARP_TRY(lib::map_provider_task(provider, change.list_id, reply, calendar::computer_time_zone()));
  return lib::task_item_to_json(saved);
}

// The completion command's identifier: the first character swapped, so that
// it differs from the write's and stays the same on a retry.
std::string completion_operation_id(std::string id) {
  // 3fa2 becomes 0fa2 and 0fa2 becomes 1fa2. A single fixed replacement would leave an identifier
  // that already starts with it unchanged.
  if (!id.empty()) id[0] = id[0] == '0' ? '1' : '0';
  return id;
}

// Sends up to two commands: one for the fields, then one to close or reopen the task, since
// completion is not among the arguments of the first. The receipt is built from the reply to
// whichever command ran last.
Result<Json> save_todoist(const TaskAuthorization& auth, const Json& request, const lib::TaskChange& change,
                          const std::optional<lib::Item>& checkpoint, const std::string& notes) {
  const Changes changed{change.fields, checkpoint ? &*checkpoint : nullptr};
  const lib::Fields& f = change.fields;
  // An update takes the recurrence from the task as it stands at the service, a create from the
  // item being restored.
  const lib::Item* recurring_source = checkpoint ? &*checkpoint : (change.restore ? &*change.restore : nullptr);
  auto due_value = [&]() -> Json {
    if (!f.due) return nullptr;
    if (recurring_source && recurring_source->recurring && recurring_source->native_due &&
        recurring_source->native_due->is_object()) {
      // Starts from the service's own due object and replaces only the date. A bare date would
      // drop the repeat rule and turn a recurring task into a single one.
      Json due = *recurring_source->native_due;
      due["date"] = *f.due;
      return due;
    }
    return Json{{"date", *f.due}};
  };
  Json args = Json::object();
  if (checkpoint) {
    args["id"] = member_or_null(request, "id");
  } else {
    args["project_id"] = change.list_id;
  }
  if (changed.title()) args["content"] = f.title;
  if (changed.notes()) args["description"] = notes;
  if (changed.due()) args["due"] = due_value();
  if (changed.priority()) args["priority"] = todoist_priority(f.priority);
  Json reply =
      ZARP_TRY(send_todoist_command(auth.access_token, request, checkpoint ? "item_update" : "item_add", args));
  std::string id;
  if (checkpoint) {
    id = member_or_null(request, "id").get<std::string>();
  } else {
    const std::string operation_id = member_or_null(request, "operationId").get<std::string>();
    // A new task's real id is found in the reply under the operation identifier. Without that
    // entry the create counts as unconfirmed, because there is no id to complete or report.
    const Json& mapped = member_or_null(member_or_null(reply, "temp_id_mapping"), operation_id);
    if (!mapped.is_string()) return fail(std::string(errors::kTodoistCreateReceipt));
    id = mapped.get<std::string>();
  }
  // A created task starts open, so it needs the second command only when it should be completed;
  // an update needs it when the state flips either way.
  const bool completion_changes = checkpoint ? f.completed != checkpoint->fields.completed : f.completed;
  if (completion_changes) {
    Json second = request;
    // Under the first command's identifier this one could be taken for a repeat and skipped.
    second["operationId"] = completion_operation_id(member_or_null(request, "operationId").get<std::string>());
    reply = ZARP_TRY(send_todoist_command(auth.access_token, second, f.completed ? "item_close" : "item_uncomplete",
                                          Json{{"id", id}}));
  }
  return lib::todoist_write_receipt(reply, id, request, checkpoint ? &*checkpoint : nullptr);
}

// --- Dida365 --------------------------------------------------------------

std::string dida_time_text(tz::UtcSeconds instant) { return date::format("%Y-%m-%dT%H:%M:%S+0000", instant); }

// Tries three forms in order: a ten-character date, which makes the task all-day; an RFC 3339
// instant; and a sixteen-character local time. The result is written in UTC: where the computer is
// two hours ahead, T14:30 becomes T12:30:00+0000.
Result<std::string> dida_due(const std::string& due, bool& all_day) {
  if (due.size() == 10) {
    if (!tz::parse_date(due)) return fail(std::string(errors::kInvalidDueDate));
    all_day = true;
    return due + "T00:00:00+0000";
  }
  all_day = false;
  if (std::optional<tz::Instant> instant = tz::parse_rfc3339(due)) return dida_time_text(instant->seconds);
  // "%Y-%m-%dT%H:%M" in the computer's zone.
  std::optional<date::sys_days> day = due.size() == 16 && due[10] == 'T' && due[13] == ':'
                                          ? tz::parse_date(std::string_view(due).substr(0, 10))
                                          : std::nullopt;
  auto digit = [&](std::size_t i) { return due[i] >= '0' && due[i] <= '9'; };
  // The test for day must stay first: it is set only for text of exactly sixteen characters, which
  // is what keeps the indexes in range.
  if (!day || !digit(11) || !digit(12) || !digit(14) || !digit(15)) return fail(std::string(errors::kInvalidDueTime));
  const int hour = (due[11] - '0') * 10 + (due[12] - '0'), minute = (due[14] - '0') * 10 + (due[15] - '0');
  if (hour > 23 || minute > 59) return fail(std::string(errors::kInvalidDueTime));
  const date::local_seconds local{(day->time_since_epoch() + std::chrono::hours(hour) + std::chrono::minutes(minute))};
  // The time zone library reports a missing database or an unknown zone by throwing; here that
  // becomes an ordinary error result.
  try {
    const date::local_info info = date::current_zone()->get_info(local);
    // When clocks change, a local time may not exist or may occur twice. Neither names a single
    // instant, so both are refused rather than guessed.
    if (info.result != date::local_info::unique) return fail(std::string(errors::kInvalidDueTime));
    return dida_time_text(tz::UtcSeconds((local - info.first.offset).time_since_epoch()));
  } catch (const std::exception&) {
    return fail(std::string(errors::kInvalidDueTime));
  }
}

// "TRIGGER:[-]P<days>DT<h>H<m>M<s>S" from the base time to the reminder.
std::string dida_trigger(int64_t seconds) {
  // The sign is split off so that the divisions work on a positive number: -5400 gives
  // TRIGGER:-P0DT1H30M0S and 90000 gives TRIGGER:P1DT1H0M0S.
  const bool before = seconds < 0;
  const int64_t magnitude = before ? -seconds : seconds;
  return std::string("TRIGGER:") + (before ? "-" : "") + "P" + std::to_string(magnitude / 86400) + "DT" +
         std::to_string(magnitude % 86400 / 3600) + "H" + std::to_string(magnitude % 3600 / 60) + "M" +
         std::to_string(magnitude % 60) + "S";
}

// Checks the request, settles which task is meant, sends one batch entry, completes the task if
// asked and reads it back. The batch reply is used only as confirmation, so the item returned
// comes from that last read.
Result<Json> save_dida(const TaskAuthorization& auth, const Json& request) {
  const std::string list_id = ZARP_TRY(lib::required_task_text(request, "listId"));
  const std::string client_id = ZARP_TRY(lib::required_task_text(request, "clientId"));
  Result<lib::Fields> read_fields = lib::deserialize_task_fields(member_or_null(request, "value"));
  if (!read_fields) return fail(std::string(errors::kDidaFields));
  const lib::Fields fields = std::move(read_fields).value();
  // A title of nothing but whitespace counts as empty. The limits are in bytes, so text outside
  // ASCII reaches them with fewer characters.
  if (fields.title.find_first_not_of(" \t\r\n\f\v") == std::string::npos ||
      fields.title.size() > lib::kTitleLimitBytes || fields.notes.size() > lib::kNotesLimitBytes)
    return fail(std::string(errors::kDidaLimits));
  std::optional<lib::Item> restore;
  // A restore item that is absent or does not parse is treated as none, and the save goes on as a
  // plain create.
  if (Result<lib::Item> item = lib::deserialize_task_item(member_or_null(request, "restore")); item) restore = *item;
  const lib::DidaWriteTarget target{client_id, fields.completed, fields};

  std::optional<lib::Item> checkpoint;
  std::string id;
  const Json& remote_id = member_or_null(request, "id");
  if (remote_id.is_string() && !remote_id.get_ref<const std::string&>().empty()) {
    checkpoint = ZARP_TRY(confirm_dida_task_change(auth.access_token, request));
    id = remote_id.get<std::string>();
  } else {
    const std::string operation_id = ZARP_TRY(lib::required_task_text(request, "operationId"));
    // The id is the first 24 hex digits of a hash of the operation identifier. A retry therefore
    // names the same task, and the fetch below finds what an earlier attempt left instead of
    // adding a second one.
    id = sha256_hex(operation_id).substr(0, 24);
    std::optional<lib::Item> earlier = ZARP_TRY(fetch_dida_task(auth.access_token, list_id, id));
    if (earlier) {
      const lib::DidaSaveComparison comparison = ZARP_TRY(lib::compare_dida_save_receipt(*earlier, target));
      // If the earlier attempt stored everything, its task is the answer and nothing is sent. If
      // something still differs, the stored task becomes the checkpoint and the remainder goes out
      // as an update.
      if (!comparison.differs) return lib::task_item_to_json(comparison.receipt);
      checkpoint = comparison.receipt;
    }
  }
  // Refused before any write: creating a recurring task again from a restore, and changing the
  // completion of an existing recurring one. Other edits of a recurring task go through.
  if ((!checkpoint && restore && restore->recurring) ||
      (checkpoint && checkpoint->recurring && checkpoint->fields.completed != fields.completed))
    return fail(std::string(errors::kDidaRecurring));

  Json task = Json::object();
  if (!checkpoint && restore) {
    const Json raw = restore->native_data.value_or(nullptr);
    if (!raw.is_object()) return fail(std::string(errors::kDidaRecovery));
    // Carries over native fields that the app's own fields do not cover, such as tags and
    // checklist items. Status, completion time and both ids are left out because they are set from
    // this request, and the editable fields copied here are overwritten further down.
    for (const char* key :
         {"title", "content", "desc", "kind", "isAllDay", "startDate", "dueDate", "timeZone", "reminders", "tags",
          "repeatFlag", "repeatFrom", "priority", "sortOrder", "items", "parentId", "assigneeUsername"})
      if (const Json* member = find_member(raw, key)) task[key] = *member;
  } else if (!checkpoint) {
    task = Json{{"kind", "TEXT"}, {"timeZone", "UTC"}, {"isAllDay", true}};
  }
  task["id"] = id;
  task["projectId"] = list_id;
  const Changes changed{fields, checkpoint ? &*checkpoint : nullptr};
  if (changed.title()) task["title"] = fields.title;
  // The backlink is part of the content, so the notes also go out when the task is linked to
  // another client id, even if the text itself is unchanged.
  if (changed.notes() || (checkpoint && checkpoint->client_id != client_id))
    task["content"] = lib::append_task_backlink(fields.notes, client_id);
  if (changed.priority()) task["priority"] = dida_priority(fields.priority);
  if (changed.due()) {
    if (fields.due) {
      bool all_day = false;
      const std::string due = ZARP_TRY(dida_due(*fields.due, all_day));
      task["dueDate"] = due;
      // Start and due are kept equal, and are cleared together below, so the task never spans a
      // range left over from an earlier date.
      task["startDate"] = due;
      task["isAllDay"] = all_day;
    } else {
      task["dueDate"] = nullptr;
      task["startDate"] = nullptr;
    }
  }
  if (changed.reminder()) {
    const lib::Item* source = checkpoint ? &*checkpoint : (restore ? &*restore : nullptr);
    Json reminders = Json::array();
    if (source && source->native_data) {
      const Json& existing = member_or_null(*source->native_data, "reminders");
      // The app edits only the first reminder; the rest are copied from index 1 so that they
      // survive. With three at the service, clearing sends the last two, and a new time is put in
      // front of those two.
      if (existing.is_array())
        for (std::size_t i = 1; i < existing.size(); ++i) reminders.push_back(existing[i]);
    }
    if (fields.remind_at) {
      std::optional<tz::Instant> remind = tz::parse_rfc3339(*fields.remind_at);
      if (!remind) return fail(std::string(errors::kInvalidReminder));
      const Json* raw_base = source && source->native_data ? &*source->native_data : nullptr;
      Json base_source = raw_base ? *raw_base : Json::object();
      // A trigger counts from the task's own dates, so dates going out in this request replace the
      // stored ones first. Otherwise moving the due date and the reminder together would measure
      // from the old day.
      for (const char* key : {"startDate", "dueDate"})
        if (task.contains(key)) base_source[key] = task[key];
      if (std::optional<tz::Instant> base = lib::dida_reminder_base(base_source)) {
        // Negative means before the base: a reminder at 08:30 for a base of 09:00 gives -1800,
        // written as TRIGGER:-P0DT0H30M0S.
        const int64_t offset = (remind->seconds - base->seconds).count();
        reminders.insert(reminders.begin(), dida_trigger(offset));
      }
    }
    task["reminders"] = std::move(reminders);
  }
  // A create states its status outright, 2 for completed and 0 for open. An update touches it only
  // to reopen; completing is left to the separate call after the batch, which a completed create
  // goes through as well.
  if (!checkpoint) {
    task["status"] = fields.completed ? 2 : 0;
    if (!fields.completed) task["completedTime"] = nullptr;
  } else if (checkpoint->fields.completed && !fields.completed) {
    task["status"] = 0;
    task["completedTime"] = nullptr;
  }
  const std::string base = task_service_settings().addresses.dida_api;
  const std::string batch_url = ZARP_TRY(lib::task_endpoint_url(base, {"batch", "task"}));
  const Json batch = Json{{checkpoint ? "update" : "add", Json::array({task})}};
  const Json reply = ZARP_TRY(dida_receipt_or_error(task_http_request(auth.access_token, "POST", batch_url, batch)));
  const Json& etag = member_or_null(member_or_null(reply, "id2etag"), id);
  // The batch reports success and failure per task, so a successful response is not enough: the id
  // must have no error entry and must come with a non-empty etag.
  if (!reply.is_object() || find_member(member_or_null(reply, "id2error"), id) || !etag.is_string() ||
      etag.get_ref<const std::string&>().empty())
    return fail(std::string(errors::kDidaNotConfirmed));
  const bool completing = fields.completed && (!checkpoint || !checkpoint->fields.completed);
  if (completing) {
    const std::string url = ZARP_TRY(lib::dida_complete_url(base, list_id, id));
    // Has to follow the confirmed batch, because a new task does not exist at the service before
    // it.
    ZARP_TRY(task_http_request(auth.access_token, "POST", url));
  }
  // A read that finds no task is passed on too, so the check decides whether that still counts as
  // saved.
  std::optional<lib::Item> receipt = ZARP_TRY(fetch_dida_task(auth.access_token, list_id, id));
  const lib::Item confirmed = ZARP_TRY(lib::check_dida_completion_receipt(receipt, target, true));
  return lib::task_item_to_json(confirmed);
}

}  // namespace

Result<Json> save_remote_task(TaskProvider provider, const TaskAuthorization& authorization, const Json& request) {
  // Branches off first because save_dida confirms its own checkpoint and appends its own backlink.
  if (provider == TaskProvider::dida) return save_dida(authorization, request);
  const lib::TaskChange change = ZARP_TRY(lib::parse_task_change(request));
  std::optional<lib::Item> checkpoint;
  // The confirmation comes before any write. Its result is the basis for deciding which fields
  // changed, and it also feeds the choice of client id for the backlink.
  if (change.has_remote_id) checkpoint = ZARP_TRY(confirm_task_change(provider, authorization.access_token, request));
  const std::optional<std::string> client_id = lib::receipt_client_id(request, checkpoint ? &*checkpoint : nullptr);
  const std::string notes = lib::append_task_backlink(change.fields.notes, client_id);
  if (provider == TaskProvider::todoist) return save_todoist(authorization, request, change, checkpoint, notes);
  return save_graph_or_google(provider, authorization, request, change, checkpoint, notes);
}

}  // namespace zarp::tasks
