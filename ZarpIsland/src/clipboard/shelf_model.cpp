/*
 * Turns the clipboard entries into the cards of the shelf and tracks which of them are selected. A
 * change of entries, pinboard or search text goes through refresh, which filters, groups images
 * and then repairs the selection. The selection is a position in cards_, while picked cards are
 * remembered by id in the order they were picked. When nothing is picked, the selected card alone
 * is what actions work on. The free functions word a card's title, age and length and decide what
 * counts as picture or video.
 */
#include "clipboard/shelf_model.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarp::clip {

namespace {

constexpr const char* kVideo[] = {"mov", "mp4", "m4v", "avi", "mkv", "webm"};
constexpr const char* kImage[] = {"png", "jpg", "jpeg", "heic", "tiff", "tif", "webp", "bmp", "gif"};

std::string extension_of(const ClipEntry& entry) {
  const QUrl url(QString::fromStdString(entry.urls.front()));
  if (!url.isValid()) return {};
  const QString name = url.path().section('/', -1);
  const qsizetype dot = name.lastIndexOf('.');
  return dot < 0 ? std::string() : name.mid(dot + 1).toLower().toStdString();
}

std::string pick_text(bool english, const std::string& en, const std::string& zh) { return english ? en : zh; }

QString lowered(const std::string& text) { return QString::fromStdString(text).toLower(); }

}  // namespace

std::optional<ClipMedia> media_kind(const ClipEntry& entry) {
  if (entry.kind != ClipKind::file || entry.urls.size() != 1) return std::nullopt;
  const std::string ext = extension_of(entry);
  for (const char* v : kVideo)
    if (ext == v) return ClipMedia::video;
  for (const char* i : kImage)
    if (ext == i) return ClipMedia::image;
  return std::nullopt;
}

std::optional<ClipMedia> editable_media(const ClipEntry& entry) {
  if (entry.kind == ClipKind::image) return ClipMedia::image;
  const auto media = media_kind(entry);
  // A GIF file still counts as an image for media_kind, but is not offered for editing.
  if (media == ClipMedia::image && extension_of(entry) == "gif") return std::nullopt;
  return media;
}

std::string card_title(const std::vector<ClipEntry>& entries, bool english) {
  const ClipEntry& first = entries.front();
  if (entries.size() == 1 && first.title && !first.title->empty()) return *first.title;
  switch (first.kind) {
    case ClipKind::text: return pick_text(english, "Text", "文本");
    case ClipKind::link: return pick_text(english, "Link", "链接");
    case ClipKind::color: return pick_text(english, "Color", "颜色");
    case ClipKind::secret: return pick_text(english, "Secret", "密钥");
    case ClipKind::image:
      if (entries.size() >= 2) {
        const std::string n = std::to_string(entries.size());
        return pick_text(english, n + " Images", n + " 张图片");
      }
      return pick_text(english, "Image", "图片");
    case ClipKind::file:
      if (first.urls.size() >= 2) {
        const std::string n = std::to_string(first.urls.size());
        return pick_text(english, n + " Files", n + " 个文件");
      }
      // The value -1 matches neither case, so a file that is no known media falls out of the
      // switch to the plain "File" title.
      switch (media_kind(first).value_or(static_cast<ClipMedia>(-1))) {
        case ClipMedia::image: return pick_text(english, "Image", "图片");
        case ClipMedia::video: return pick_text(english, "Video", "视频");
      }
      return pick_text(english, "File", "文件");
  }
  return {};
}

// Rounds before splitting, so 59.6 gives "1:00" rather than "0:60", and 3725 gives "1:02:05".
// Negative lengths show as "0:00". The cap keeps the conversion to long long in range.
std::optional<std::string> duration_text(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  const double rounded = std::max(0.0, std::round(seconds));
  if (rounded > 1e15) return std::nullopt;
  const long long s = static_cast<long long>(rounded);
  char out[64];
  if (s < 3600) {
    std::snprintf(out, sizeof out, "%lld:%02lld", s / 60, s % 60);
  } else {
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  }
  return std::string(out);
}

// Units are cut off, not rounded: 3599 seconds is "59m" and 90000 is "1d". A time in the future
// gives a negative difference and reads as "now".
std::string age_text(double time, double now, bool english) {
  const double d = now - time;
  if (d < 60) return pick_text(english, "now", "刚刚");
  if (d < 3600) {
    const std::string m = std::to_string(static_cast<long long>(d / 60));
    return pick_text(english, m + "m", m + " 分钟");
  }
  if (d < 86400) {
    const std::string h = std::to_string(static_cast<long long>(d / 3600));
    return pick_text(english, h + "h", h + " 小时");
  }
  const std::string n = std::to_string(static_cast<long long>(d / 86400));
  return pick_text(english, n + "d", n + " 天");
}

void ShelfModel::set_entries(std::vector<ClipEntry> entries) {
  entries_ = std::move(entries);
  refresh();
}

void ShelfModel::reset_selection() {
  selection_ = 0;
  picked_.clear();
  anchor_.reset();
}

void ShelfModel::set_board(std::optional<std::string> board) {
  if (board == board_) return;
  board_ = std::move(board);
  reset_selection();
  refresh();
}

void ShelfModel::set_query(std::string query) {
  if (query == query_) return;
  query_ = std::move(query);
  reset_selection();
  refresh();
}

void ShelfModel::refresh() {
  // Spaces and tabs around the text go; line breaks stay part of it.
  QString needle = QString::fromStdString(query_);
  while (!needle.isEmpty() && (needle.front() == ' ' || needle.front() == '\t')) needle.remove(0, 1);
  while (!needle.isEmpty() && (needle.back() == ' ' || needle.back() == '\t')) needle.chop(1);
  needle = needle.toLower();
  std::vector<ClipCard> cards;
  for (const ClipEntry& e : entries_) {
    if (board_ && !(e.pins && std::find(e.pins->begin(), e.pins->end(), *board_) != e.pins->end())) continue;
    if (!needle.isEmpty()) {
      std::string urls;
      for (const std::string& url : e.urls) urls += (urls.empty() ? "" : " ") + url;
      if (!lowered(e.preview).contains(needle) && !lowered(e.app).contains(needle) && !lowered(urls).contains(needle))
        continue;
    }
    // Grouping compares with the last image already in the card, not the first, so a chain can
    // span more than the limit: images at 1000, 850 and 700 seconds share one card. It runs after
    // the filter, so an entry filtered out between two images does not part them.
    if (e.kind == ClipKind::image && !cards.empty()) {
      ClipCard& last = cards.back();
      const ClipEntry& tail = last.entries.back();
      if (last.entries.front().kind == ClipKind::image && tail.bundle == e.bundle &&
          tail.time - e.time <= kGroupSeconds) {
        last.entries.push_back(e);
        continue;
      }
    }
    cards.push_back(ClipCard{{e}});
  }
  if (cards != cards_) cards_ = std::move(cards);
  const long long count = static_cast<long long>(cards_.size());
  // The position is only clamped: with 3 cards left, a selection of 5 becomes 2, and an empty list
  // gives 0.
  if (selection_ >= count) selection_ = count > 0 ? count - 1 : 0;
  const std::size_t before = picked_.size();
  // A card's id is that of its first entry, so a pick is also dropped when another image becomes
  // the first of its group.
  std::erase_if(picked_, [this](const std::string& id) {
    return std::none_of(cards_.begin(), cards_.end(), [&](const ClipCard& c) { return c.id() == id; });
  });
  if (picked_.size() != before) single_pick_rule();
}

const ClipCard* ShelfModel::current() const {
  if (selection_ < 0 || selection_ >= static_cast<long long>(cards_.size())) return nullptr;
  return &cards_[static_cast<std::size_t>(selection_)];
}

// Picked cards come in the order of picking, not of the strip. The pointers lead into cards_ and
// hold only until the next refresh that changes it.
std::vector<const ClipCard*> ShelfModel::targets() const {
  std::vector<const ClipCard*> out;
  if (picked_.empty()) {
    if (const ClipCard* c = current()) out.push_back(c);
    return out;
  }
  for (const std::string& id : picked_)
    for (const ClipCard& c : cards_)
      if (c.id() == id) {
        out.push_back(&c);
        break;
      }
  return out;
}

bool ShelfModel::is_marked(const ClipCard& card) const {
  if (!picked_.empty()) return std::find(picked_.begin(), picked_.end(), card.id()) != picked_.end();
  const ClipCard* c = current();
  return c != nullptr && *c == card;
}

// One picked card that is also the current one means the same as no pick at all. Clearing it lets
// the target follow the selection again.
void ShelfModel::single_pick_rule() {
  const ClipCard* c = current();
  if (picked_.size() == 1 && c != nullptr && picked_.front() == c->id()) picked_.clear();
}

void ShelfModel::pick(long long index, Pick mode) {
  const long long count = static_cast<long long>(cards_.size());
  if (index < 0 || index >= count) return;
  switch (mode) {
    case Pick::single:
      picked_.clear();
      anchor_.reset();
      break;
    // The anchor outlives the call, so successive ranges grow from one place: from card 2, a range
    // to 5 picks 2, 3, 4, 5, and a later one to 1 picks 2, 1. The bounds test is needed because
    // the anchor is not adjusted when the list shrinks.
    case Pick::range: {
      const long long start = anchor_.value_or(selection_);
      anchor_ = start;
      picked_.clear();
      const long long step = index >= start ? 1 : -1;
      for (long long i = start;; i += step) {
        if (i >= 0 && i < count) picked_.push_back(cards_[static_cast<std::size_t>(i)].id());
        if (i == index) break;
      }
      break;
    }
    // The first toggle also takes in the card that was merely selected, so the two end up picked
    // together. Toggling the selected card itself adds and removes it, which leaves no picks.
    case Pick::toggle: {
      if (picked_.empty())
        if (const ClipCard* c = current()) picked_.push_back(c->id());
      const std::string& id = cards_[static_cast<std::size_t>(index)].id();
      auto it = std::find(picked_.begin(), picked_.end(), id);
      if (it == picked_.end()) {
        picked_.push_back(id);
      } else {
        picked_.erase(it);
      }
      anchor_ = index;
      break;
    }
  }
  selection_ = index;
  single_pick_rule();
}

// A delta of 0 drops the picks and keeps the selection; a large negative one goes to the first
// card.
void ShelfModel::move(long long delta) {
  const long long count = static_cast<long long>(cards_.size());
  if (count == 0) return;
  picked_.clear();
  anchor_.reset();
  selection_ = std::clamp(selection_ + delta, 0LL, count - 1);
}

void ShelfModel::extend(long long delta) {
  const long long count = static_cast<long long>(cards_.size());
  if (count == 0) return;
  pick(std::clamp(selection_ + delta, 0LL, count - 1), Pick::range);
}

void ShelfModel::select_all() {
  if (cards_.size() < 2) return;
  anchor_ = 0;
  picked_.clear();
  for (const ClipCard& c : cards_) picked_.push_back(c.id());
}

}  // namespace zarp::clip
