// An Apple Notes database ("NoteStore.sqlite" of a copied
// "group.com.apple.notes" folder) opened for one command call. Nothing in the
// picked folder is ever written, created or locked: the database and its
// write-ahead log (rows not yet checkpointed live only there) are copied into
// a private scratch folder and opened read-only there; the copy goes when the
// object does. The entity numbers and the column set of Apple's schema are
// read once, so that statements name optional columns only where they exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::apple_notes {

namespace errors {
inline constexpr const char* kOpenFailed = "无法读取 Apple 备忘录资料库，请选择 group.com.apple.notes 文件夹";
inline constexpr const char* kNotNotesFolder = "所选文件夹不是 Apple 备忘录资料库";
inline constexpr const char* kUnknownVersion = "无法识别此版本的 Apple 备忘录数据";
inline constexpr const char* kReadFailed = "读取 Apple 备忘录失败";
inline constexpr const char* kPickFirst = "请先选择 Apple 备忘录资料库";
}  // namespace errors

inline constexpr const char* kDatabaseFile = "NoteStore.sqlite";
inline constexpr const char* kObjectTable = "ZICCLOUDSYNCINGOBJECT";

class NotesDatabase {
 public:
  // Copies and opens the folder's database in a new private folder under
  // `scratch_parent`; "无法读取 Apple 备忘录资料库…" when that fails (with
  // "apple notes: open failed: " and the reason on standard error), "无法识别此
  // 版本的 Apple 备忘录数据" without the ICNote and ICFolder entities, "读取
  // Apple 备忘录失败" when the schema cannot be read.
  static Result<std::unique_ptr<NotesDatabase>> open(const std::filesystem::path& folder,
                                                     const std::filesystem::path& scratch_parent);
  ~NotesDatabase();
  NotesDatabase(const NotesDatabase&) = delete;
  NotesDatabase& operator=(const NotesDatabase&) = delete;

  // The picked folder: attachment files are looked up below it.
  const std::filesystem::path& root() const { return root_; }
  // This call's own private folder (the converter's temporary files go there too).
  const std::filesystem::path& scratch() const { return scratch_; }
  db::sqlite::Connection& connection() { return *connection_; }
  std::optional<std::int64_t> entity(std::string_view name) const;
  bool has_column(std::string_view name) const { return columns_.count(std::string(name)) != 0; }
  // "alias.NAME" when the object table has the column, else "NULL".
  std::string column(std::string_view alias, std::string_view name) const;
  // "IFNULL(alias.ZMARKEDFORDELETION, 0) = 0" by the same rule.
  std::string not_deleted(std::string_view alias) const;

 private:
  NotesDatabase() = default;
  std::filesystem::path root_;
  std::filesystem::path scratch_;
  std::optional<db::sqlite::Connection> connection_;
  std::map<std::string, std::int64_t, std::less<>> entities_;
  std::set<std::string> columns_;
};

// Writes "apple notes: query failed: " and the text to standard error and
// gives "读取 Apple 备忘录失败": the one outcome of every statement error.
Failure query_failed(const std::string& text);

// Opens a file below the picked folder for reading without following a link
// at its last segment and without touching its access time where the system
// allows; the file must be a regular file whose real path lies inside the
// canonical `root`. Gives the descriptor, or -1.
int open_inside(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace zarp::apple_notes
