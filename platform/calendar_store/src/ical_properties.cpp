/*
 * Wraps libical-glib's property and component calls so that what they return is held by owning
 * handles or copied into strings. Lookups collect their matches into a vector first, which lets
 * callers change the component while they go through the result.
 */
#include "ical_properties.h"

namespace zarp::calendar_store::ical {

// libical keeps the position of this walk inside the component, so another walk over its
// properties must not start before this one ends.
std::vector<glib::Object<ICalProperty>> properties(ICalComponent* component, ICalPropertyKind kind) {
  std::vector<glib::Object<ICalProperty>> found;
  for (ICalProperty* p = i_cal_component_get_first_property(component, kind); p;
       p = i_cal_component_get_next_property(component, kind)) {
    found.emplace_back(p);
  }
  return found;
}

bool has_property(ICalComponent* component, ICalPropertyKind kind) {
  glib::Object<ICalProperty> first(i_cal_component_get_first_property(component, kind));
  return first != nullptr;
}

std::string value_text(ICalProperty* property) { return glib::take_text(i_cal_property_get_value_as_string(property)); }

std::optional<std::string> value_text(ICalComponent* component, ICalPropertyKind kind) {
  glib::Object<ICalProperty> first(i_cal_component_get_first_property(component, kind));
  if (!first) return std::nullopt;
  return value_text(first.get());
}

// An absent parameter gives no value, which stays distinct from one with empty text.
std::optional<std::string> parameter(ICalProperty* property, const char* name) {
  gchar* text = i_cal_property_get_parameter_as_string(property, name);
  if (!text) return std::nullopt;
  return glib::take_text(text);
}

void remove_properties(ICalComponent* component, ICalPropertyKind kind) {
  // Works on the collected list, since removing during the walk would disturb libical's position.
  for (auto& p : properties(component, kind)) i_cal_component_remove_property(component, p.get());
}

bool add_property_line(ICalComponent* component, const std::string& line) {
  ICalProperty* property = i_cal_property_new_from_string(line.c_str());
  if (!property) return false;
  // The component takes over the reference, so the property must not be released here.
  i_cal_component_take_property(component, property);
  return true;
}

std::vector<glib::Object<ICalComponent>> subcomponents(ICalComponent* component, ICalComponentKind kind) {
  std::vector<glib::Object<ICalComponent>> found;
  for (ICalComponent* c = i_cal_component_get_first_component(component, kind); c;
       c = i_cal_component_get_next_component(component, kind)) {
    found.emplace_back(c);
  }
  return found;
}

// Takes ownership of the component. Anything but a VCALENDAR, null included, is handed straight
// back; a VCALENDAR without a master gives null.
glib::Object<ICalComponent> master_of(glib::Object<ICalComponent> component, ICalComponentKind kind) {
  if (!component || i_cal_component_isa(component.get()) != I_CAL_VCALENDAR_COMPONENT) return component;
  for (auto& child : subcomponents(component.get(), kind)) {
    if (!has_property(child.get(), I_CAL_RECURRENCEID_PROPERTY)) {
      // The child belongs to the VCALENDAR, which is released on return, so the caller gets a copy
      // that stands alone.
      return glib::Object<ICalComponent>(i_cal_component_clone(child.get()));
    }
  }
  return nullptr;
}

}  // namespace zarp::calendar_store::ical
