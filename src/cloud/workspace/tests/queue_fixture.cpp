/*
 * Sets up cloud accounts with plain SQL on the fixture's database and turns query results into
 * text that assertions can compare. Building an owner writes its workspace, meta and header rows
 * first and makes it active last. The number helpers parse the text of the scalar reader, so a
 * failed query surfaces in them as an exception.
 */
#include "queue_fixture.h"

#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/db/document_rows.h"

namespace zarp::cloud_workspace::testing {

using db::sqlite::Value;

// A failed ASSERT here ends only this helper; the calling test runs on with the failure recorded.
void QueueDatabase::run(const std::string& sql) {
  auto done = conn.execute_batch(sql);
  ASSERT_TRUE(done.ok()) << done.error();
}

void QueueDatabase::activate(const std::string& owner) {
  // An UPDATE that matches no row also succeeds, so the row with id 1 must already exist.
  ASSERT_TRUE(conn.execute("UPDATE cloud_active SET owner=?1 WHERE id=1", {Value{owner}}).ok());
}

void QueueDatabase::make_cloud_owner(const std::string& owner, std::int64_t generation, const Json& header_extra) {
  ASSERT_TRUE(conn.execute("INSERT OR IGNORE INTO cloud_workspaces(owner) VALUES(?1)", {Value{owner}}).ok());
  ASSERT_TRUE(conn.execute("INSERT INTO cloud_queue_meta(owner,format,generation,legacy_generation) VALUES(?1,2,?2,0)",
                           {Value{owner}, Value{generation}})
                  .ok());
  Json header = {{"version", 1}, {"owner", owner}, {"deviceId", "device-1"}, {"cursor", "0"}};
  // Extras win over the defaults: {"cursor":"7"} replaces "0".
  for (const auto& [k, v] : header_extra.items()) header[k] = v;
  auto written = cloud_queue::write_queue_header(conn, owner, header);
  ASSERT_TRUE(written.ok()) << written.error();
  activate(owner);
}

std::string QueueDatabase::scalar(const std::string& sql) {
  auto rows = conn.query_all(sql);
  if (!rows.ok()) return "failed: " + rows.error();
  if (rows->empty()) return "no row";
  const Value& v = rows->front().columns.at(0);
  if (db::sqlite::is_null(v)) return "NULL";
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  // The prefix keeps a real 1.0 from passing as the integer 1.
  if (const auto* d = std::get_if<double>(&v)) return "real " + format_json_float(*d);
  return std::get<std::string>(v);
}

std::int64_t QueueDatabase::generation(const std::string& owner) {
  // A missing meta row gives "no row", on which stoll throws.
  return std::stoll(scalar("SELECT generation FROM cloud_queue_meta WHERE owner='" + owner + "'"));
}

std::optional<Json> QueueDatabase::load_document() {
  auto doc = db::document_load_rows(conn);
  EXPECT_TRUE(doc.ok()) << doc.error();
  return doc.ok() ? *doc : std::nullopt;
}

std::size_t QueueDatabase::count(const std::string& table) {
  return static_cast<std::size_t>(std::stoll(scalar("SELECT COUNT(*) FROM " + table)));
}

Json task_record(const std::string& id, const Json& data) {
  return Json{{"entityType", "task"}, {"entityId", id}, {"data", data}};
}

Json full_projection(const Json& records) {
  return Json{{"records", records}, {"held", Json::array()}, {"holdWorkspace", false}};
}

}  // namespace zarp::cloud_workspace::testing
