/*
 * Keeps a list model in step with the conversation and prepares what a view draws for each turn.
 * sync() compares the new turns with the stored rows, removes, updates and appends rows, and has
 * shownOf() build each changed row's map. data() only hands that stored map out, so reading a row
 * never parses an answer. Both english_ and the thumbnail function feed the maps, so sync() sets
 * the language before it builds any.
 */
#include "floatbox/floatbox_turn_rows.h"

#include <chrono>

#include "floatbox/floatbox_text.h"

namespace zarp::native_island::floatbox {

namespace {

// Whole milliseconds since the clock's epoch, as a double because that is the number type of QML's
// JavaScript.
double milliseconds(Moment moment) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
}

// What a row shows of its turn, without the picture's bytes (compared by
// the image key): equal turns need no change of their row.
bool sameShown(const FloatBoxTurn& a, const FloatBoxTurn& b) {
  // Both shots must be present or both absent to get past this test, which lets the next line look
  // at one side only.
  if (a.id != b.id || a.user != b.user || a.text != b.text || a.failed != b.failed || a.started != b.started ||
      a.seconds != b.seconds || a.settled != b.settled || a.freshAt != b.freshAt ||
      a.shot.has_value() != b.shot.has_value())
    return false;
  if (!a.shot) return true;
  // Copies of a QImage share their cache key, so an untouched picture compares equal without
  // reading pixels. Equal pixels loaded separately differ here, which costs one extra row update.
  return a.shot->thumbnail.cacheKey() == b.shot->thumbnail.cacheKey() && a.shot->label == b.shot->label &&
         a.shot->ocr.size() == b.shot->ocr.size() && a.shot->display == b.shot->display;
}

}  // namespace

QVariantList blocksForView(const QString& text) {
  // Indexed by the numeric value of FloatBoxBlock::Kind, so the order must follow that enum:
  // bullets is 2 and gives "bullets". A new kind needs its name at the same position.
  static const char* kinds[] = {"paragraph", "heading", "bullets", "numbered", "code", "quote", "table", "rule"};
  QVariantList out;
  for (const auto& block : FloatBoxBlock::parse(text)) {
    QVariantList rows;
    // Each table row is wrapped as one nested list, so a table of two rows with three cells gives
    // two entries, not six.
    for (const auto& row : block.rows) rows << QVariant(row);
    out << QVariantMap{{"kind", kinds[static_cast<int>(block.kind)]},
                       {"text", block.text},
                       {"items", block.items},
                       {"start", block.start},
                       {"rows", rows}};
  }
  return out;
}

FloatBoxTurnRows::FloatBoxTurnRows(Thumbnail thumbnail, QObject* parent)
    : QAbstractListModel(parent), thumbnail_(std::move(thumbnail)) {}

int FloatBoxTurnRows::rowCount(const QModelIndex& parent) const {
  // The model is flat: a valid parent is itself a row and has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FloatBoxTurnRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count() || role != TurnRole) return {};
  return rows_[static_cast<std::size_t>(index.row())].shown;
}

QHash<int, QByteArray> FloatBoxTurnRows::roleNames() const { return {{TurnRole, "turn"}}; }

QVariantMap FloatBoxTurnRows::shownOf(const FloatBoxTurn& turn, bool streaming) const {
  // An absent duration goes in as an invalid QVariant, which keeps it distinct from a duration of
  // zero.
  QVariantMap t{{"id", turn.id},
                {"user", turn.user},
                {"text", turn.text},
                {"failed", turn.failed},
                {"settled", static_cast<int>(turn.settled)},
                {"freshAt", milliseconds(turn.freshAt)},
                {"streaming", streaming},
                {"started", milliseconds(turn.started)},
                {"seconds", turn.seconds ? QVariant(*turn.seconds) : QVariant()}};
  // A finished answer is split here, once; the streaming one by its own view.
  if (!turn.user && !streaming) t["blocks"] = blocksForView(turn.text);
  // The two picture keys exist only for a turn with a shot; without a thumbnail function the
  // second is an empty string.
  if (turn.shot) {
    t["shotCaption"] = shotCaption(*turn.shot, english_);
    t["shotThumbnail"] = thumbnail_ ? thumbnail_(turn.shot->thumbnail) : QString();
  }
  return t;
}

// Rows are matched by id from the front, and everything after the first mismatch is rebuilt. With
// rows A, B, C and turns A, C, D, only A is kept: B and C are removed, then C and D are inserted.
void FloatBoxTurnRows::sync(const std::vector<FloatBoxTurn>& turns, const std::optional<QString>& answering,
                            bool english) {
  const bool languageChanged = english != english_;
  english_ = english;
  const int before = count();
  // The rows kept are those whose turn is still at the same place.
  std::size_t kept = 0;
  while (kept < rows_.size() && kept < turns.size() && rows_[kept].turn.id == turns[kept].id) ++kept;
  // Removal comes before the updates, so that the rows left are exactly the kept ones and their
  // indexes agree with those of `turns`.
  if (kept < rows_.size()) {
    // Qt wants the first and last row inclusive, announced before the data changes: three rows
    // with one kept gives 1 to 2.
    beginRemoveRows({}, static_cast<int>(kept), count() - 1);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(kept), rows_.end());
    endRemoveRows();
  }
  for (std::size_t i = 0; i < kept; ++i) {
    const auto& turn = turns[i];
    const bool streaming = !turn.user && answering && *answering == turn.id;
    auto& row = rows_[i];
    // A language change rebuilds every kept row because captions depend on it. The streaming flag
    // is compared apart from the turn, since the end of an answer must add its blocks even when
    // the text stayed the same.
    if (!languageChanged && row.streaming == streaming && sameShown(row.turn, turn)) continue;
    row.turn = turn;
    row.streaming = streaming;
    row.shown = shownOf(turn, streaming);
    const auto at = index(static_cast<int>(i));
    emit dataChanged(at, at, {TurnRole});
  }
  if (kept < turns.size()) {
    beginInsertRows({}, static_cast<int>(kept), static_cast<int>(turns.size()) - 1);
    for (std::size_t i = kept; i < turns.size(); ++i) {
      const auto& turn = turns[i];
      const bool streaming = !turn.user && answering && *answering == turn.id;
      rows_.push_back(Row{turn, streaming, shownOf(turn, streaming)});
    }
    endInsertRows();
  }
  // Emitted once, after all changes; replacing two rows by two others leaves the count alone and
  // emits nothing.
  if (count() != before) emit countChanged();
}

}  // namespace zarp::native_island::floatbox
