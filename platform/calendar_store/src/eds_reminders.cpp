/*
 * Reads, saves and removes reminders through the task clients that EdsSession keeps. A fetch walks
 * the lists under one shared deadline and answers with everything or with a failure outcome. A
 * save reads the stored VTODO or starts a new one, lets apply_changes edit that copy in memory,
 * writes it, and reads it back for the result. Removal needs just the list and the identifier. The
 * conversion between VTODO and StoreReminder is left to reminder_from_vtodo and apply_changes.
 */
#include <libedataserver/libedataserver.h>

#include "cancel_after.h"
#include "eds_operations.h"
#include "eds_tasks.h"
#include "ical_properties.h"

namespace zarp::calendar_store {
namespace {

Result<ECalClient*> list_client(EdsSession& session, const std::optional<std::string>& list_uid) {
  if (!list_uid) return fail("The reminder has no list.");
  return session.client(*list_uid, E_CAL_CLIENT_SOURCE_TYPE_TASKS);
}

// The reminder as the store holds it now (its series master).
Result<glib::Object<ICalComponent>> read_vtodo(ECalClient* client, const std::string& uid) {
  ICalComponent* component = nullptr;
  GError* error = nullptr;
  gboolean found = e_cal_client_get_object_sync(client, uid.c_str(), nullptr, &component, nullptr, &error);
  // Takes over the error so that it is released on all paths out; the raw pointer stays usable for
  // the message until the function returns.
  glib::Error owned(error);
  if (!found) return fail(glib::message(error));
  glib::Object<ICalComponent> master = ical::master_of(glib::Object<ICalComponent>(component), I_CAL_VTODO_COMPONENT);
  if (!master) return fail("The calendar store holds no reminder " + uid + ".");
  return master;
}

}  // namespace

ReminderFetch eds_reminders(EdsSession& session, const std::vector<std::string>& list_ids) {
  // One limit for the whole fetch, connecting included: with 30 seconds and three lists, the three
  // share the 30 seconds.
  CancelAfter deadline(session.options().fetch_timeout);
  ReminderFetch fetch;
  // Drops what earlier lists gave, so a caller cannot mistake part of the reminders for all of
  // them. The watchdog's flag tells a passed deadline from any other failure.
  auto give_up = [&] {
    fetch.outcome = deadline.fired() ? ReminderFetch::Outcome::timed_out : ReminderFetch::Outcome::no_answer;
    fetch.reminders.clear();
    return fetch;
  };
  for (const std::string& list : list_ids) {
    Result<ECalClient*> client = session.client(list, E_CAL_CLIENT_SOURCE_TYPE_TASKS, deadline.cancellable());
    if (!client.ok()) return give_up();
    GSList* components = nullptr;
    GError* error = nullptr;
    // The query "#t" is an expression that is true for every object, so completed reminders come
    // too.
    gboolean listed = e_cal_client_get_object_list_sync(*client, "#t", &components, deadline.cancellable(), &error);
    glib::Error owned(error);
    if (!listed) return give_up();
    for (GSList* item = components; item; item = item->next) {
      // The handle takes over the component, also for those skipped below. That is why
      // g_slist_free, which frees just the list cells, is enough after the loop.
      glib::Object<ICalComponent> vtodo(static_cast<ICalComponent*>(item->data));
      // Changed single occurrences travel with their series.
      if (ical::has_property(vtodo.get(), I_CAL_RECURRENCEID_PROPERTY)) continue;
      fetch.reminders.push_back(reminder_from_vtodo(session, *client, vtodo.get(), list));
    }
    g_slist_free(components);
  }
  return fetch;
}

Result<StoreReminder> eds_save_reminder(EdsSession& session, const std::optional<StoreReminder>& existing,
                                        const ReminderChanges& changes) {
  // The list of an existing reminder wins, so a list_id in the changes does not move it.
  std::optional<std::string> list_uid = existing ? existing->list_id : changes.list_id;
  ECalClient* client = ZARP_TRY(list_client(session, list_uid));
  glib::Object<ICalComponent> vtodo;
  std::string uid;
  if (existing) {
    uid = existing->id;
    vtodo = ZARP_TRY(read_vtodo(client, uid));
  } else {
    // The identifier is chosen here, before the write, so that the same one can be used to read
    // the new reminder back.
    uid = glib::take_text(e_util_generate_uid());
    vtodo.reset(i_cal_component_new_vtodo());
    i_cal_component_set_uid(vtodo.get(), uid.c_str());
  }
  // Works on the copy in memory: a date or rule that is refused returns here, before the reminder
  // is written.
  ZARP_TRY_STATUS(apply_changes(session, client, vtodo.get(), changes));

  GError* error = nullptr;
  gboolean saved = existing ? e_cal_client_modify_object_sync(client, vtodo.get(), E_CAL_OBJ_MOD_ALL,
                                                              E_CAL_OPERATION_FLAG_NONE, nullptr, &error)
                            : e_cal_client_create_object_sync(client, vtodo.get(), E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                              nullptr, &error);
  glib::Error owned(error);
  if (!saved) return fail(glib::message(error));
  // The result is built from what the store now holds, not from what was sent, so anything the
  // store altered shows up in it.
  glib::Object<ICalComponent> stored = ZARP_TRY(read_vtodo(client, uid));
  return reminder_from_vtodo(session, client, stored.get(), *list_uid);
}

Status eds_remove_reminder(EdsSession& session, const StoreReminder& reminder) {
  ECalClient* client = ZARP_TRY(list_client(session, reminder.list_id));
  GError* error = nullptr;
  // No recurrence identifier together with E_CAL_OBJ_MOD_ALL removes the whole series, not one
  // occurrence.
  gboolean removed = e_cal_client_remove_object_sync(client, reminder.id.c_str(), nullptr, E_CAL_OBJ_MOD_ALL,
                                                     E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
  glib::Error owned(error);
  if (!removed) return fail(glib::message(error));
  return ok();
}

}  // namespace zarp::calendar_store
