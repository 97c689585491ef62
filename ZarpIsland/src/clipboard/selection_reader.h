// Reads what another program holds on the X clipboard over a connection of
// its own, meant for a worker thread: the GUI thread never waits on another
// client. Large data comes in INCR steps; the reader learns the announced
// size first and stops at the limit, so a huge copy costs neither time nor
// memory. Thread-safe: each call opens and closes its own connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarp::clip {

struct SelectionRead {
  bool owned = false;                // some client owns the selection
  std::vector<std::string> targets;  // every type the owner offers (atom names)
  // The data of the types asked for and offered, in the order asked.
  std::vector<std::pair<std::string, std::string>> data;
  bool too_large = false;  // one type or all together passed the limit: `data` is empty
};

struct SelectionAsk {
  // Given the offered targets: the types to read, in order.
  std::function<std::vector<std::string>(const std::vector<std::string>&)> wanted;
  std::size_t limit = 0;                         // bytes of all data together
  std::chrono::milliseconds step{3000};          // the owner's time for each answer
  const std::atomic<bool>* cancelled = nullptr;  // checked while waiting
  std::string selection = "CLIPBOARD";
};

// None when the display cannot be opened.
std::optional<SelectionRead> read_selection(const SelectionAsk& ask);

}  // namespace zarp::clip
