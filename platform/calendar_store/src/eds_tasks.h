// VTODOs as reminders: reading one into a StoreReminder and applying a
// save's changes to one. docs/calendar-store.md lists the properties.
#pragma once

#include <libecal/libecal.h>

#include "eds_session.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar_store {

StoreReminder reminder_from_vtodo(EdsSession& session, ECalClient* client, ICalComponent* vtodo,
                                  const std::string& list_uid);

// Applies the changes; nothing is sent to the store here. Fails, leaving the
// component half changed, when a value cannot be written.
Status apply_changes(EdsSession& session, ECalClient* client, ICalComponent* vtodo, const ReminderChanges& changes);

}  // namespace zarp::calendar_store
