// Connections of the main database kept open between cached reads. A fresh
// connection starts with an empty page cache and reads the schema again before
// its first statement; for a week of cached events that costs more than the
// rows. Kept connections hold no transaction while idle, and SQLite checks at
// the start of every read that its cached pages are still current.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/db/main_database.h"

namespace zarp::calendar {

// At most this many connections wait idle (reads running at the same time
// open more and close the surplus when they end).
inline constexpr size_t kIdleReaderConnections = 2;

class ReaderConnections {
 public:
  // An idle connection, or a new one from db_open (its failure as is).
  Result<db::Connection> take();
  // Keeps the connection for the next read, or closes it when enough wait.
  void give_back(db::Connection conn);

 private:
  std::mutex mutex_;
  std::vector<db::Connection> idle_;
};

// The connections of the cached reads of this process.
ReaderConnections& reader_connections();

}  // namespace zarp::calendar
