/*
 * Turns the rows of an opened NotesDatabase into JSON: the folder list with note counts, and the
 * notes of chosen folders as Markdown. Optional columns are spliced into the SQL through
 * database.column, so a missing one reads as NULL, and the typed column helpers then check each
 * value. A statement error or a wrong column type ends the whole call, while a note that is locked
 * or cannot be decoded is only counted. Attachments are rendered through a callback while the
 * note's body is being converted.
 */
#include "zarp/apple_notes/notes_reader.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "zarp/base/record_members.h"

namespace zarp::apple_notes {

namespace {

using db::sqlite::Row;
using db::sqlite::Value;

// SQLite can hand back a whole number of seconds as an integer, so both numeric kinds count as a
// date.
std::optional<double> as_date(const Value& value) {
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
  return std::nullopt;
}

// A column of one of the given kinds, else the statement error of a wrong type.
template <typename T>
Result<const T*> column_as(const Row& row, std::size_t index, bool null_ok) {
  // The result points at the value itself instead of copying it, so it must not outlive the row. A
  // nullptr stands for a permitted NULL.
  const Value* value = ZARP_TRY(db::sqlite::row_get_value(row, index));
  if (db::sqlite::is_null(*value)) {
    if (null_ok) return static_cast<const T*>(nullptr);
  } else if (const auto* typed = std::get_if<T>(value)) {
    return typed;
  }
  return fail("invalid column type " + db::sqlite::value_form(*value) + " at index: " + std::to_string(index));
}

// Gives results of different types one common form, so that read_notes can check them in a single
// loop. The pointer leads into the result, which must still be alive.
template <typename T>
const std::string* error_of(const Result<T>& result) {
  return result.ok() ? nullptr : &result.error();
}

Result<std::optional<double>> date_column(const Row& row, std::size_t index) {
  const Value* value = ZARP_TRY(db::sqlite::row_get_value(row, index));
  if (db::sqlite::is_null(*value)) return std::optional<double>{};
  if (auto date = as_date(*value)) return std::optional<double>(*date);
  return fail("invalid column type " + db::sqlite::value_form(*value) + " at index: " + std::to_string(index));
}

// Each member pointer makes a separate plain function, which is what the table below stores for
// its label.
template <std::string Labels::*member>
Status read_label(const Json& v, Labels& labels) {
  labels.*member = ZARP_TRY(json_as<std::string>(v));
  return ok();
}
constexpr std::array<records::Member<Labels>, 3> kLabelMembers{{
    {"table", records::Presence::required, read_label<&Labels::table>},
    {"drawing", records::Presence::required, read_label<&Labels::drawing>},
    {"attachment", records::Presence::required, read_label<&Labels::attachment>},
}};

}  // namespace

std::string apple_date_to_iso(double seconds) {
  // 978307200 is the number of seconds from 1970 to 2001, so an input of 0 gives
  // 2001-01-01T00:00:00.000Z.
  const double ms = std::round((seconds + 978307200.0) * 1000.0);  // halves away from zero
  // Years 1 to 9999 of the proleptic calendar, as the date formatter allows.
  constexpr double kMin = -62135596800000.0, kMax = 253402300799999.0;
  // Infinite, NaN and out-of-range values become 0, which prints as 1970-01-01T00:00:00.000Z. The
  // test must come before the cast, which is undefined for values that do not fit.
  const std::int64_t total = std::isfinite(ms) && ms >= kMin && ms <= kMax ? static_cast<std::int64_t>(ms) : 0;
  std::int64_t secs = total / 1000, millis = total % 1000;
  // Division truncates toward zero, so a total of -1 gives 0 seconds and -1 ms; this turns it into
  // second -1 and 999 ms.
  if (millis < 0) millis += 1000, secs -= 1;
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
  return buffer;
}

Result<Labels> read_labels(const Json& value) { return records::read_record(value, "Labels", kLabelMembers); }

Result<Json> list_notes_folders(NotesDatabase& database) {
  auto& connection = database.connection();
  // Password-protected notes are included in these counts, although read_notes only tallies them
  // as locked.
  const std::string counts_sql = std::string("SELECT n.ZFOLDER, COUNT(*) FROM ") + kObjectTable +
                                 " n WHERE n.Z_ENT = ?1 AND n.ZTITLE1 IS NOT NULL AND " + database.not_deleted("n") +
                                 " GROUP BY n.ZFOLDER";
  auto count_rows = connection.query_all(counts_sql, {*database.entity("ICNote")});
  if (!count_rows.ok()) return query_failed(count_rows.error());
  std::map<std::int64_t, std::int64_t> counts;
  for (const auto& row : *count_rows) {
    auto folder = db::sqlite::row_get_optional_integer(row, 0);
    auto count = db::sqlite::row_get_integer(row, 1);
    if (!folder.ok()) return query_failed(folder.error());
    if (!count.ok()) return query_failed(count.error());
    // Notes without a folder form a group with a NULL key, which belongs to no listed folder.
    if (*folder) counts[**folder] = *count;
  }
  // Accounts are rows of the same table, hence the self-join. Without a ZOWNER column the
  // condition compares with NULL and never matches, so the folder stays listed with an empty
  // account name.
  const std::string folders_sql =
      std::string("SELECT f.Z_PK, f.ZTITLE2, IFNULL(") + database.column("f", "ZFOLDERTYPE") + ", 0), a.ZNAME FROM " +
      kObjectTable + " f LEFT JOIN " + kObjectTable + " a ON a.Z_PK = " + database.column("f", "ZOWNER") +
      " WHERE f.Z_ENT = ?1 AND f.ZTITLE2 IS NOT NULL AND " + database.not_deleted("f") + " ORDER BY a.ZNAME, f.ZTITLE2";
  auto folder_rows = connection.query_all(folders_sql, {*database.entity("ICFolder")});
  if (!folder_rows.ok()) return query_failed(folder_rows.error());
  Json out = Json::array();
  for (const auto& row : *folder_rows) {
    auto id = db::sqlite::row_get_integer(row, 0);
    auto name = db::sqlite::row_get_text(row, 1);
    auto type = db::sqlite::row_get_integer(row, 2);
    auto account = db::sqlite::row_get_optional_text(row, 3);
    if (!id.ok()) return query_failed(id.error());
    if (!name.ok()) return query_failed(name.error());
    if (!type.ok()) return query_failed(type.error());
    if (!account.ok()) return query_failed(account.error());
    // Folders of these two types are left out. A missing or NULL type was read as 0 and is kept.
    if (*type == 1 || *type == 3) continue;
    Json folder = Json::object();
    folder["id"] = *id;
    folder["name"] = *name;
    folder["account"] = account->value_or("");
    folder["count"] = counts.count(*id) ? counts[*id] : 0;
    out.push_back(std::move(folder));
  }
  return out;
}

Result<Json> read_notes(NotesDatabase& database, const std::vector<std::int64_t>& folder_ids, const Labels& labels,
                        const ImageConverter& converter) {
  Json notes = Json::array();
  std::int64_t locked = 0, failed = 0;
  if (!folder_ids.empty()) {
    std::string placeholders;
    std::vector<Value> values;
    for (std::size_t i = 0; i < folder_ids.size(); ++i) {
      // Three ids give "?,?,?", bound in the order of values.
      placeholders += i ? ",?" : "?";
      values.emplace_back(folder_ids[i]);
    }
    const std::string modified = database.column("n", "ZMODIFICATIONDATE1");
    // COALESCE takes the first creation date that is not NULL. The entity number is written into
    // the text, which leaves the bound positions to the folder ids alone. The inner join drops
    // notes that have no data row, so they appear in neither tally.
    const std::string sql = "SELECT n.ZIDENTIFIER, n.ZTITLE1, f.ZTITLE2, COALESCE(" +
                            database.column("n", "ZCREATIONDATE3") + ", " + database.column("n", "ZCREATIONDATE2") +
                            ", " + database.column("n", "ZCREATIONDATE1") + "), " + modified + ", IFNULL(" +
                            database.column("n", "ZISPASSWORDPROTECTED") + ", 0), d.ZDATA, " +
                            database.column("f", "ZOWNER") + " FROM " + kObjectTable +
                            " n JOIN ZICNOTEDATA d ON d.ZNOTE = n.Z_PK LEFT JOIN " + kObjectTable +
                            " f ON f.Z_PK = n.ZFOLDER WHERE n.Z_ENT = " + std::to_string(*database.entity("ICNote")) +
                            " AND n.ZTITLE1 IS NOT NULL AND " + database.not_deleted("n") + " AND n.ZFOLDER IN (" +
                            placeholders + ") ORDER BY " + modified + " DESC";
    auto statement = database.connection().query(sql, values);
    if (!statement.ok()) return query_failed(statement.error());
    // Caches one lookup per owner, including those that found nothing.
    std::map<std::int64_t, std::optional<std::string>> accounts;
    for (;;) {
      auto next = statement->next();
      if (!next.ok()) return query_failed(next.error());
      if (!*next) break;
      const Row& row = **next;
      auto id = column_as<std::string>(row, 0, false);
      auto title = column_as<std::string>(row, 1, false);
      auto folder = column_as<std::string>(row, 2, true);
      auto created = date_column(row, 3);
      auto modified_at = date_column(row, 4);
      auto password = column_as<std::int64_t>(row, 5, false);
      auto body = column_as<db::sqlite::Blob>(row, 6, true);
      auto owner = column_as<std::int64_t>(row, 7, true);
      // The first wrong column, in SELECT order, decides the error. After this loop the results
      // can be dereferenced.
      for (const std::string* error : {error_of(id), error_of(title), error_of(folder), error_of(created),
                                       error_of(modified_at), error_of(password), error_of(body), error_of(owner)})
        if (error) return query_failed(*error);
      // Tested before the body, so a locked note with no data counts as locked and not as failed.
      if (**password != 0) {
        ++locked;
        continue;
      }
      if (*body == nullptr) {
        ++failed;
        continue;
      }
      std::optional<std::string> account;
      if (*owner) {
        auto cached = accounts.find(**owner);
        if (cached == accounts.end()) {
          auto rows = database.connection().query_all(
              std::string("SELECT ZIDENTIFIER FROM ") + kObjectTable + " WHERE Z_PK = ?1", {**owner});
          // A failed lookup is no error: the note is still read, just without an account for its
          // attachments.
          std::optional<std::string> found;
          if (rows.ok() && !rows->empty())
            if (auto text = db::sqlite::row_get_optional_text(rows->front(), 0); text.ok()) found = *text;
          cached = accounts.emplace(**owner, found).first;
        }
        account = cached->second;
      }
      AttachmentContext context{database, account, labels, converter};
      // The callback holds a reference to this iteration's context, so it may only be used before
      // the iteration ends.
      AttachmentRenderer render = [&context](const std::string& attachment, const std::string& uti) {
        return render_attachment(context, attachment, uti);
      };
      const std::string bytes((*body)->begin(), (*body)->end());
      auto markdown = note_body_to_markdown(bytes, **title, render);
      if (!markdown.ok()) {
        std::fprintf(stderr, "apple notes: skipped a note: %s\n", markdown.error().c_str());
        ++failed;
        continue;
      }
      Json note = Json::object();
      note["sourceId"] = **id;
      note["title"] = **title;
      note["folder"] = *folder ? **folder : std::string();
      // A missing creation date becomes JSON null, but a missing modification date becomes an
      // empty string.
      note["createdAt"] = *created ? Json(apple_date_to_iso(**created)) : Json(nullptr);
      note["modifiedAt"] = *modified_at ? apple_date_to_iso(**modified_at) : std::string();
      note["markdown"] = *markdown;
      notes.push_back(std::move(note));
    }
  }
  Json out = Json::object();
  out["notes"] = std::move(notes);
  out["locked"] = locked;
  out["failed"] = failed;
  return out;
}

}  // namespace zarp::apple_notes
