// The shelf's state without its views: the cards made from the history
// (filtered by the pinboard shown and the search text, runs of images from
// one program grouped), the selection and the picked cards, and the labels
// a card shows. Plain C++; the views read it through ShelfView.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clipboard/clip_records.h"

namespace zarp::clip {

struct ClipCard {
  std::vector<ClipEntry> entries;  // never empty
  const std::string& id() const { return entries.front().id; }
  bool operator==(const ClipCard&) const = default;
};

enum class ClipMedia { image, video };
enum class Pick { single, toggle, range };

// Images copied from one program at most this far apart share a card.
inline constexpr double kGroupSeconds = 180;

std::string card_title(const std::vector<ClipEntry>& entries, bool english);
std::optional<ClipMedia> media_kind(const ClipEntry& entry);
std::optional<ClipMedia> editable_media(const ClipEntry& entry);
// "m:ss" below an hour, "h:mm:ss" from there; none for a length that is not finite.
std::optional<std::string> duration_text(double seconds);
std::string age_text(double time, double now, bool english);

class ShelfModel {
 public:
  void set_entries(std::vector<ClipEntry> entries);
  void set_pinboards(std::vector<ClipPinboard> pinboards) { pinboards_ = std::move(pinboards); }
  void set_board(std::optional<std::string> board);
  void set_query(std::string query);

  const std::vector<ClipEntry>& entries() const { return entries_; }
  const std::vector<ClipPinboard>& pinboards() const { return pinboards_; }
  const std::optional<std::string>& board() const { return board_; }
  const std::string& query() const { return query_; }
  const std::vector<ClipCard>& cards() const { return cards_; }
  long long selection() const { return selection_; }
  const std::vector<std::string>& picked() const { return picked_; }

  const ClipCard* current() const;
  std::vector<const ClipCard*> targets() const;
  bool is_marked(const ClipCard& card) const;
  void pick(long long index, Pick mode);
  void move(long long delta);
  void extend(long long delta);
  void select_all();

 private:
  void refresh();
  void reset_selection();
  void single_pick_rule();

  std::vector<ClipEntry> entries_;
  std::vector<ClipPinboard> pinboards_;
  std::optional<std::string> board_;
  std::string query_;
  std::vector<ClipCard> cards_;
  long long selection_ = 0;
  std::vector<std::string> picked_;
  std::optional<long long> anchor_;
};

}  // namespace zarp::clip
