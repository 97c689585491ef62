/*
 * Reads and edits other applications' user interfaces through AT-SPI, the Linux accessibility bus.
 * The tree goes from a process id to its application, then to that application's window, then
 * searches below it for the element in use. What it finds is handed out as an element object that
 * owns one GLib reference and queries the application when asked. Public calls take one shared
 * lock, while the free helpers expect it to be held already. Failed queries become an empty
 * answer, and their GError is freed on the spot.
 */
#include "floatbox/atspi_tree.h"

#undef signals  // Qt's keyword clashes with GLib's headers
#include <atspi/atspi.h>

#include <mutex>

namespace zarp::native_island::floatbox {

namespace {

// One lock for the whole process, as the elements and the tree use the same library connection. It
// is recursive so that a thread already holding it may enter another locking method, such as an
// element's destructor.
std::recursive_mutex& atspiLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool atspiReady() {
  // Runs once; a failed start is remembered and not tried again in this process.
  static const bool ready = [] {
    const int status = atspi_init();
    // atspi_init answers 0 when it starts the library and 1 when it was already started; both will
    // do.
    if (status != 0 && status != 1) return false;
    // Milliseconds: a call waits at most half a second for an answer, with two seconds of grace
    // for an application just starting. Without a limit a hung application would block the caller,
    // and the lock with it.
    atspi_set_timeout(500, 2000);
    return true;
  }();
  return ready;
}

// Takes over the GLib string and frees it; null gives an empty string, and g_free accepts null.
QString takeString(gchar* text) {
  QString out = QString::fromUtf8(text == nullptr ? "" : text);
  g_free(text);
  return out;
}

// The state set is a new reference, released here; an element without one counts as not having the
// state.
bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  if (states == nullptr) return false;
  const bool has = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return has;
}

// Owns exactly one reference to its accessible, released under the lock when the element goes.
class AtspiElement : public AccessibleElement {
 public:
  explicit AtspiElement(AtspiAccessible* accessible) : accessible_(accessible) {}  // takes the reference
  ~AtspiElement() override {
    std::lock_guard lock(atspiLock());
    g_object_unref(accessible_);
  }

  AccessibleRole role() override {
    std::lock_guard lock(atspiLock());
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible_, &error);
    if (error != nullptr) {
      g_error_free(error);
      return AccessibleRole::other;
    }
    switch (role) {
      case ATSPI_ROLE_PASSWORD_TEXT: return AccessibleRole::secureTextField;
      case ATSPI_ROLE_LABEL:
      case ATSPI_ROLE_STATIC:
      case ATSPI_ROLE_CAPTION: return AccessibleRole::staticText;
      case ATSPI_ROLE_ENTRY: return AccessibleRole::textField;
      case ATSPI_ROLE_TEXT:
        // This role covers both single-line and multi-line fields, so the state decides between
        // them.
        return hasState(accessible_, ATSPI_STATE_MULTI_LINE) ? AccessibleRole::textArea : AccessibleRole::textField;
      case ATSPI_ROLE_DOCUMENT_TEXT:
      case ATSPI_ROLE_TERMINAL:
      case ATSPI_ROLE_PARAGRAPH: return AccessibleRole::textArea;
      case ATSPI_ROLE_LINK: return AccessibleRole::link;
      case ATSPI_ROLE_HEADING: return AccessibleRole::heading;
      default: return AccessibleRole::other;
    }
  }

  std::optional<QString> title() override {
    std::lock_guard lock(atspiLock());
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(accessible_, &error);
    if (error != nullptr) {
      g_error_free(error);
      return std::nullopt;
    }
    // An empty name is returned as an empty string, whereas description() turns an empty text into
    // no value.
    return takeString(name);
  }

  std::optional<QString> description() override {
    std::lock_guard lock(atspiLock());
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_description(accessible_, &error);
    if (error != nullptr) {
      g_error_free(error);
      return std::nullopt;
    }
    if (text == nullptr || *text == '\0') {
      g_free(text);
      return std::nullopt;
    }
    return takeString(text);
  }

  std::optional<QString> value() override {
    std::lock_guard lock(atspiLock());
    AtspiText* text = atspi_accessible_get_text_iface(accessible_);
    if (text == nullptr) return std::nullopt;
    GError* error = nullptr;
    // An end offset of -1 means up to the end of the text.
    gchar* content = atspi_text_get_text(text, 0, -1, &error);
    g_object_unref(text);
    if (error != nullptr) {
      g_error_free(error);
      return std::nullopt;
    }
    return takeString(content);
  }

  std::optional<QString> selectedText() override {
    std::lock_guard lock(atspiLock());
    AtspiText* text = atspi_accessible_get_text_iface(accessible_);
    if (text == nullptr) return std::nullopt;
    std::optional<QString> selected;
    GError* error = nullptr;
    // With several selections just the first is read.
    if (atspi_text_get_n_selections(text, &error) > 0 && error == nullptr) {
      AtspiRange* range = atspi_text_get_selection(text, 0, &error);
      // A range such as 5 to 5 is a bare caret and counts as no selection.
      if (range != nullptr && error == nullptr && range->end_offset > range->start_offset) {
        gchar* content = atspi_text_get_text(text, range->start_offset, range->end_offset, &error);
        if (error == nullptr) selected = takeString(content);
      }
      if (range != nullptr) g_free(range);
    }
    if (error != nullptr) g_error_free(error);
    g_object_unref(text);
    return selected;
  }

  std::vector<std::unique_ptr<AccessibleElement>> children() override {
    std::lock_guard lock(atspiLock());
    std::vector<std::unique_ptr<AccessibleElement>> out;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(accessible_, &error);
    if (error != nullptr) {
      g_error_free(error);
      return out;
    }
    for (gint i = 0; i < count; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible_, i, &error);
      if (error != nullptr) {
        g_error_free(error);
        // GLib wants a null error before the next call. One child that cannot be read is skipped
        // and its siblings are still collected.
        error = nullptr;
        continue;
      }
      // The new element takes over the child's reference, so nothing is released here.
      if (child != nullptr) out.push_back(std::make_unique<AtspiElement>(child));
    }
    return out;
  }

  bool selectionSettable() override {
    std::lock_guard lock(atspiLock());
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible_);
    if (editable == nullptr) return false;
    g_object_unref(editable);
    // Offering the editing interface is not enough: a read-only field may have it too, so the
    // state must also say editable.
    return hasState(accessible_, ATSPI_STATE_EDITABLE);
  }

  // Replaces the first selection, or inserts at the caret when there is none. With "hello world"
  // selected from 6 to 11 and "there" as replacement, 6 to 11 is deleted and the new text goes in
  // at 6. The result is true only when the insertion succeeded.
  bool setSelectedText(const QString& replacement) override {
    std::lock_guard lock(atspiLock());
    AtspiText* text = atspi_accessible_get_text_iface(accessible_);
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible_);
    bool written = false;
    if (text != nullptr && editable != nullptr) {
      GError* error = nullptr;
      // -1 marks that no selection was found.
      gint start = -1, end = -1;
      if (atspi_text_get_n_selections(text, &error) > 0 && error == nullptr) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        if (range != nullptr) {
          start = range->start_offset;
          end = range->end_offset;
          g_free(range);
        }
      }
      // Start and end both become the caret, so the deletion below is skipped and the text is just
      // inserted.
      if (error == nullptr && start < 0) start = end = atspi_text_get_caret_offset(text, &error);
      if (error == nullptr && start >= 0) {
        const QByteArray bytes = replacement.toUtf8();
        const bool removed = end <= start || atspi_editable_text_delete_text(editable, start, end, &error);
        if (removed && error == nullptr)
          written = atspi_editable_text_insert_text(editable, start, bytes.constData(), static_cast<gint>(bytes.size()),
                                                    &error) &&
                    error == nullptr;
      }
      if (error != nullptr) g_error_free(error);
    }
    if (text != nullptr) g_object_unref(text);
    if (editable != nullptr) g_object_unref(editable);
    return written;
  }

  // Borrowed: the element keeps its reference, so the pointer must not outlive it.
  AtspiAccessible* raw() const { return accessible_; }

 private:
  AtspiAccessible* accessible_;
};

// The application of `pid` on the desktop (a new reference), or null.
AtspiAccessible* applicationOf(std::int32_t pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (desktop == nullptr) return nullptr;
  AtspiAccessible* found = nullptr;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop, &error);
  // Ends at the first match; a child that cannot be fetched ends the search too. Applications that
  // do not match are released as the loop passes them.
  for (gint i = 0; error == nullptr && i < count && found == nullptr; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    if (error != nullptr || app == nullptr) break;
    // Kept apart from the loop's error, so an application that will not tell its process id is
    // passed over without ending the search.
    GError* pidError = nullptr;
    if (static_cast<std::int32_t>(atspi_accessible_get_process_id(app, &pidError)) == pid && pidError == nullptr)
      found = app;
    else g_object_unref(app);
    if (pidError != nullptr) g_error_free(pidError);
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(desktop);
  return found;
}

// The active window of the application, else its first showing one.
AtspiAccessible* windowOf(AtspiAccessible* app) {
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(app, &error);
  AtspiAccessible* showing = nullptr;
  AtspiAccessible* active = nullptr;
  // Keeps at most two references. With windows A and B showing and C active, A is held, B is
  // released, C ends the loop, and A is then released in favour of C.
  for (gint i = 0; error == nullptr && i < count && active == nullptr; ++i) {
    AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, &error);
    if (error != nullptr || window == nullptr) break;
    if (hasState(window, ATSPI_STATE_ACTIVE)) {
      active = window;
    } else if (showing == nullptr && hasState(window, ATSPI_STATE_SHOWING)) {
      showing = window;
    } else {
      g_object_unref(window);
    }
  }
  if (error != nullptr) g_error_free(error);
  if (active != nullptr) {
    if (showing != nullptr) g_object_unref(showing);
    return active;
  }
  return showing;
}

// The first element below `root` (a new reference) that `wanted` accepts,
// searched depth first within the same element budget as the text walk.
template <typename Wanted>
AtspiAccessible* firstUnder(AtspiAccessible* root, int& budget, int depth, const Wanted& wanted) {
  // The budget is shared by the whole recursion and drops by one for each element visited, which
  // bounds the walk in wide trees as the depth limit does in deep ones.
  if (budget-- <= 0 || depth > kContextDepthLimit) return nullptr;
  // The root itself is never a match. The extra reference keeps the result alive when the caller's
  // loop releases its child.
  if (depth > 0 && wanted(root)) return static_cast<AtspiAccessible*>(g_object_ref(root));
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(root, &error);
  if (error != nullptr) {
    g_error_free(error);
    // Gives up this branch alone; the caller sees null and goes on with the next sibling.
    return nullptr;
  }
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(root, i, &error);
    if (error != nullptr) {
      g_error_free(error);
      return nullptr;
    }
    if (child == nullptr) continue;
    AtspiAccessible* found = firstUnder(child, budget, depth + 1, wanted);
    g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

bool hasTextSelection(AtspiAccessible* accessible) {
  AtspiText* text = atspi_accessible_get_text_iface(accessible);
  if (text == nullptr) return false;
  GError* error = nullptr;
  const bool selected = atspi_text_get_n_selections(text, &error) > 0 && error == nullptr;
  if (error != nullptr) g_error_free(error);
  g_object_unref(text);
  return selected;
}

AtspiAccessible* focusedUnder(AtspiAccessible* root, int& budget) {
  return firstUnder(root, budget, 0, [](AtspiAccessible* a) { return hasState(a, ATSPI_STATE_FOCUSED); });
}

// Once the float box has the keyboard focus the front window's toolkit no
// longer marks any element focused; the element that keeps a text selection
// is the one the user was working in.
AtspiAccessible* selectingUnder(AtspiAccessible* root, int& budget) {
  // Requiring focusable leaves out elements that hold a selection but could never have had the
  // keyboard.
  return firstUnder(root, budget, 0,
                    [](AtspiAccessible* a) { return hasState(a, ATSPI_STATE_FOCUSABLE) && hasTextSelection(a); });
}

class AtspiTree : public AccessibilityTree {
 public:
  // True when the library started and the desktop object can be had; the reference is fetched just
  // for this test.
  bool trusted() override {
    std::lock_guard lock(atspiLock());
    if (!atspiReady()) return false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return false;
    g_object_unref(desktop);
    return true;
  }

  std::unique_ptr<AccessibleElement> focusedWindow(std::int32_t pid) override {
    std::lock_guard lock(atspiLock());
    if (!atspiReady()) return nullptr;
    AtspiAccessible* app = applicationOf(pid);
    if (app == nullptr) return nullptr;
    AtspiAccessible* window = windowOf(app);
    g_object_unref(app);
    return window == nullptr ? nullptr : std::make_unique<AtspiElement>(window);
  }

  std::unique_ptr<AccessibleElement> focusedElement(std::int32_t pid) override {
    std::lock_guard lock(atspiLock());
    if (!atspiReady()) return nullptr;
    AtspiAccessible* app = applicationOf(pid);
    if (app == nullptr) return nullptr;
    AtspiAccessible* window = windowOf(app);
    g_object_unref(app);
    if (window == nullptr) return nullptr;
    int budget = kContextElementBudget;
    AtspiAccessible* focused = focusedUnder(window, budget);
    if (focused == nullptr) {
      // The first walk may have spent the whole budget, so the second starts with a full one.
      budget = kContextElementBudget;
      focused = selectingUnder(window, budget);
    }
    // The element found has its own reference and outlives the window's release.
    g_object_unref(window);
    return focused == nullptr ? nullptr : std::make_unique<AtspiElement>(focused);
  }
};

}  // namespace

std::unique_ptr<AccessibilityTree> makeAtspiTree() { return std::make_unique<AtspiTree>(); }

}  // namespace zarp::native_island::floatbox
