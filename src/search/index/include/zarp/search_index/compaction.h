// Compacting an owner's index once it has gone quiet after many changes.
// Xapian's B-trees fill only about half of each block while one-second
// commits keep appending to every gram's postings, and every commit leaves
// the blocks it replaced behind for reuse: after a first index of many items
// the files are close to twice what the index holds. A compaction rewrites
// the tables full and keeps document ids (so document order stays).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "zarp/base/result.h"
#include "zarp/search_index/account_index.h"

namespace zarp::search_index {

// How many changes (removals and upserts) since the last compaction make the
// commit thread compact, and how long it waits for quiet first.
inline constexpr std::uint64_t kCompactAfter = 10'000;
inline constexpr std::chrono::seconds kCompactionQuiet{2};

// Writes a compact copy of the committed index beside its folder, then puts
// it in the folder's place and opens the writer on it again; readers move to
// it at their next loan. Does nothing while changes wait to be committed.
// Takes the writer lock. A failure leaves the index as it was, writer open.
Status compact_index(AccountIndex& index);

// Tidies what an interrupted compaction left beside `folder`: when the folder
// itself is missing, the index it replaced is put back first.
void finish_interrupted_compaction(const std::filesystem::path& folder);

// The two folders a compaction uses beside the index's own.
std::filesystem::path compacting_folder(const std::filesystem::path& folder);
std::filesystem::path replaced_folder(const std::filesystem::path& folder);

}  // namespace zarp::search_index
