// Reading and writing the properties of one iCalendar component through
// libical-glib, in the text forms of ical_forms.h.
#pragma once

#include <libecal/libecal.h>

#include <optional>
#include <string>
#include <vector>

#include "glib_handles.h"

namespace zarp::calendar_store::ical {

// Every property of a kind; each handle is owned.
std::vector<glib::Object<ICalProperty>> properties(ICalComponent* component, ICalPropertyKind kind);
bool has_property(ICalComponent* component, ICalPropertyKind kind);

// The value of the first property of a kind, in its iCalendar text form.
std::optional<std::string> value_text(ICalComponent* component, ICalPropertyKind kind);
std::string value_text(ICalProperty* property);
std::optional<std::string> parameter(ICalProperty* property, const char* name);

void remove_properties(ICalComponent* component, ICalPropertyKind kind);
// Adds a property from its content line ("DUE;VALUE=DATE:20260301");
// false when libical cannot read the line.
bool add_property_line(ICalComponent* component, const std::string& line);

std::vector<glib::Object<ICalComponent>> subcomponents(ICalComponent* component, ICalComponentKind kind);

// The component without RECURRENCE-ID among a VCALENDAR's, or the component.
glib::Object<ICalComponent> master_of(glib::Object<ICalComponent> component, ICalComponentKind kind);

}  // namespace zarp::calendar_store::ical
