/*
 * Gathers text from another program's accessibility tree and can write a new selection back into
 * it. readFrontContext() takes the title and selection, then lets collectWindowText() walk the
 * window depth first with shared counters that bound the work. Both entry points give up at once
 * when the tree is not trusted.
 */
#include "floatbox/front_context.h"

#include "shared/graphemes.h"

namespace zarp::native_island::floatbox {

void collectWindowText(AccessibleElement& element, int depth, int& budget, int& characters, int limit,
                       QStringList& lines) {
  // The limit is tested before an element is read, and a text is then added whole: at 11,999 of
  // 12,000 characters a text of 500 still goes in.
  if (budget <= 0 || characters >= limit || depth > kContextDepthLimit) return;
  --budget;
  const auto role = element.role();
  // Returns before the value or the children are read, so nothing below a password field is
  // visited either.
  if (role == AccessibleRole::secureTextField) return;
  std::optional<QString> own;
  switch (role) {
    case AccessibleRole::staticText:
    case AccessibleRole::textArea:
    case AccessibleRole::textField: own = element.value(); break;
    case AccessibleRole::link:
    case AccessibleRole::heading:
      own = element.title();
      if (!own) own = element.description();
      break;
    default: break;
  }
  const QString text = own.value_or(QString()).trimmed();
  if (!text.isEmpty()) {
    // Only neighbouring repeats are dropped: A, A, B, A gives A, B, A.
    if (lines.isEmpty() || lines.last() != text) {
      lines << text;
      // The extra one stands for the line break that later joins the lines.
      characters += static_cast<int>(graphemeLength(text)) + 1;
    }
    // What lies inside a link or heading would mostly repeat its label; one without a label is
    // still searched.
    if (role == AccessibleRole::link || role == AccessibleRole::heading) return;
  }
  for (auto& child : element.children()) collectWindowText(*child, depth + 1, budget, characters, limit, lines);
}

std::optional<FloatBoxContext> readFrontContext(AccessibilityTree& tree, std::int32_t pid, const QString& app,
                                                int limit) {
  if (!tree.trusted()) return std::nullopt;
  FloatBoxContext context;
  context.pid = pid;
  context.app = app;
  auto window = tree.focusedWindow(pid);
  if (window) context.title = window->title().value_or(QString());
  if (auto focused = tree.focusedElement(pid)) {
    // The focused element is read apart from the walk, so it needs its own password check.
    if (focused->role() != AccessibleRole::secureTextField)
      context.selection = focused->selectedText().value_or(QString()).trimmed();
  }
  if (window) {
    QStringList lines;
    int budget = kContextElementBudget;
    int characters = 0;
    collectWindowText(*window, 0, budget, characters, limit, lines);
    context.text = lines.join(u'\n');
  }
  // A context with only the program's name and pid counts as none.
  if (context.title.isEmpty() && context.text.isEmpty() && context.selection.isEmpty()) return std::nullopt;
  return context;
}

bool replaceFrontSelection(AccessibilityTree& tree, std::int32_t pid, const QString& text) {
  if (!tree.trusted()) return false;
  auto focused = tree.focusedElement(pid);
  if (!focused || !focused->selectionSettable()) return false;
  return focused->setSelectedText(text);
}

}  // namespace zarp::native_island::floatbox
