// The front window's context for the float box: the focused window's title,
// its visible text (bounded walk: 4,000 elements, depth 47, the caller's
// character limit), and the focused element's selection; password fields are
// skipped together with everything inside them. Written against a small
// accessibility-tree interface whose desktop implementation is AT-SPI 2
// (atspi_tree.h); the rules are tested on a fake tree.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "floatbox/floatbox_records.h"

namespace zarp::native_island::floatbox {

inline constexpr int kContextCharacterLimit = 12000;
inline constexpr int kContextElementBudget = 4000;
inline constexpr int kContextDepthLimit = 47;

// The roles the rules tell apart; the tree maps its toolkit's roles onto them.
enum class AccessibleRole { other, staticText, textArea, textField, link, heading, secureTextField };

class AccessibleElement {
 public:
  virtual ~AccessibleElement() = default;
  virtual AccessibleRole role() = 0;
  // Absent: none (a failed read counts as absent).
  virtual std::optional<QString> title() = 0;
  virtual std::optional<QString> value() = 0;
  virtual std::optional<QString> description() = 0;
  virtual std::optional<QString> selectedText() = 0;
  virtual std::vector<std::unique_ptr<AccessibleElement>> children() = 0;
  // Whether the selection can be replaced, and replacing it.
  virtual bool selectionSettable() = 0;
  virtual bool setSelectedText(const QString& text) = 0;
};

class AccessibilityTree {
 public:
  virtual ~AccessibilityTree() = default;
  virtual bool trusted() = 0;
  virtual std::unique_ptr<AccessibleElement> focusedWindow(std::int32_t pid) = 0;
  virtual std::unique_ptr<AccessibleElement> focusedElement(std::int32_t pid) = 0;
};

// The walk of one element and what lies below it; `budget`, `characters`
// and `lines` are shared by every level.
void collectWindowText(AccessibleElement& element, int depth, int& budget, int& characters, int limit,
                       QStringList& lines);

std::optional<FloatBoxContext> readFrontContext(AccessibilityTree& tree, std::int32_t pid, const QString& app,
                                                int limit = kContextCharacterLimit);
bool replaceFrontSelection(AccessibilityTree& tree, std::int32_t pid, const QString& text);

}  // namespace zarp::native_island::floatbox
