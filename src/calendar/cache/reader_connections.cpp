#include "reader_connections.h"

namespace zarp::calendar {

Result<db::Connection> ReaderConnections::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      db::Connection conn = std::move(idle_.back());
      idle_.pop_back();
      return conn;
    }
  }
  return db::db_open();
}

void ReaderConnections::give_back(db::Connection conn) {
  // A connection left inside a transaction would hold a read snapshot.
  if (conn.rollback_pending()) return;
  std::lock_guard lock(mutex_);
  if (idle_.size() < kIdleReaderConnections) idle_.push_back(std::move(conn));
}

ReaderConnections& reader_connections() {
  static ReaderConnections* connections = new ReaderConnections();  // never destroyed: used until exit
  return *connections;
}

}  // namespace zarp::calendar
