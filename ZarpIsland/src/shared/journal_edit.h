// The unsaved journal entry's bookkeeping: recorded task references moved
// along with every edit, the open "[[" query and its suggestions, inserting
// a chosen reference, and where a pasted image goes. Offsets are UTF-16
// units, as the editor counts them.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "records/snapshot.h"

namespace zarp::native_island {

inline constexpr char16_t kImageMarker = u'\uFFFC';
inline constexpr std::size_t kMaxReferenceSuggestions = 6;

// Links untouched by the edit from `before` to `after` stay or shift; a link
// the edit touched is dropped.
std::vector<JournalLink> rebase_journal_links(const std::vector<JournalLink>& links, const QString& before,
                                              const QString& after);

// The text typed after the last "[[" when no "]]" or line feed follows it.
std::optional<QString> open_reference_query(const QString& text);

// Tasks whose titles contain the open query (all for an empty query), in
// snapshot order, at most six; none without an open query.
std::vector<const IslandTask*> reference_suggestions(const std::vector<IslandTask>& tasks, const QString& text);

struct ReferenceInsertion {
  QString text;
  std::optional<JournalLink> link;
};
// Replaces the open "[[" and what follows by "[[title]] " and records the link.
ReferenceInsertion insert_task_reference(const QString& text, const IslandTask& task);

// Where an image pasted at `caret` goes: the caret clamped to the text, and
// the index among the entry's images (markers before the caret).
struct ImageInsertion {
  int caret = 0;
  int index = 0;
};
ImageInsertion image_insertion(const QString& text, int caret, int images);

}  // namespace zarp::native_island
