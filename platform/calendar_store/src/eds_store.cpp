// The store over Evolution Data Server: access, calendars and lists here;
// events in eds_events.cpp, reminders in eds_reminders.cpp.
#include "zarp/calendar_store/eds_calendar_store.h"

#include <memory>

#include "eds_operations.h"
#include "eds_session.h"
#include "ical_forms.h"

namespace zarp::calendar_store {
namespace {

// Sources are listed by this extension and their colour is read from the same one. Both extensions
// are selectable ones, which the cast in source_colour relies on.
const char* extension_of(Entity entity) {
  return entity == Entity::events ? E_SOURCE_EXTENSION_CALENDAR : E_SOURCE_EXTENSION_TASK_LIST;
}

std::optional<Colour> source_colour(ESource* source, Entity entity) {
  auto* selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source, extension_of(entity)));
  std::string text = glib::take_text(e_source_selectable_dup_color(selectable));
  return ical::colour_from_text(text);
}

// Whether a list's content may be changed: its client says so once
// connected. A list that cannot be opened counts as read-only.
bool list_writable(EdsSession& session, ESource* source) {
  // Opens the list if needed. The client stays in the session's cache, so a later fetch of the
  // same list does not connect again.
  Result<ECalClient*> client = session.client(e_source_get_uid(source), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
  return client.ok() && !e_client_is_readonly(E_CLIENT(*client));
}

// Fails only when the sources cannot be listed; a reminder list that does not open is still
// returned, marked as not writable.
Result<std::vector<StoreCalendar>> calendars(EdsSession& session, Entity entity) {
  std::vector<StoreCalendar> out;
  for (auto& source : ZARP_TRY(session.sources(extension_of(entity)))) {
    StoreCalendar calendar;
    calendar.id = e_source_get_uid(source.get());
    const gchar* title = e_source_get_display_name(source.get());
    calendar.title = title ? title : "";
    calendar.colour = source_colour(source.get(), entity);
    calendar.source = session.parent_title(source.get());
    // The entity is tested first, so an event calendar is never opened as a task list; event
    // calendars are reported as not writable without connecting.
    calendar.writable = entity == Entity::reminders && list_writable(session, source.get());
    out.push_back(std::move(calendar));
  }
  return out;
}

// The journal's own result is ignored: a message it does not take is dropped, and no other writer
// is tried.
GLogWriterOutput journal_or_nowhere(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  g_log_writer_journald(level, fields, count, nullptr);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

// GLib allows the writer function to be set only once in a program, and messages logged before
// that go to the default writer. Hence one call, ahead of any use of the store.
void keep_store_messages_off_stderr() { g_log_set_writer_func(journal_or_nowhere, nullptr, nullptr); }

// Nothing connects here; building the session just looks up the local zone. The functions below
// share ownership of it, so it lives until the last copy of them is gone, and a client opened by
// one serves the others. Copies of the store share the session too, which is used from one thread
// at a time.
CalendarStore open_eds_calendar_store(EdsStoreOptions options) {
  auto session = std::make_shared<EdsSession>(std::move(options));
  CalendarStore store;
  // There is no permission to ask for: the store is there or it is not.
  store.access = [session](Entity) { return session->registry().ok() ? Access::full : Access::restricted; };
  // Prompts nobody: it tries the registry as access does, whichever entity is asked for, but
  // passes on the error text when there is no answer.
  store.request_access = [session](Entity) {
    Result<ESourceRegistry*> registry = session->registry();
    return registry.ok() ? AccessReply{true, std::nullopt} : AccessReply{false, registry.error()};
  };
  store.calendars = [session](Entity entity) { return calendars(*session, entity); };
  store.events = [session](const std::vector<std::string>& ids, calendar::tz::Instant start, calendar::tz::Instant end,
                           size_t limit) { return eds_events(*session, ids, start, end, limit); };
  store.reminders = [session](const std::vector<std::string>& list_ids) { return eds_reminders(*session, list_ids); };
  store.save_reminder = [session](const std::optional<StoreReminder>& existing, const ReminderChanges& changes) {
    return eds_save_reminder(*session, existing, changes);
  };
  store.remove_reminder = [session](const StoreReminder& reminder) { return eds_remove_reminder(*session, reminder); };
  return store;
}

}  // namespace zarp::calendar_store
