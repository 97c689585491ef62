/*
 * Turns the daily usage book into JSON and back, and folds cost readings and work spans into it.
 * Loading parses each day, cost base and quota on its own, so whatever fails is left out, and the
 * file is renamed before a later save can write over it. The recording functions change only the
 * book in memory; a caller prunes and saves it as separate steps. Both add differences, not
 * totals: `recordCost` against the base kept in the book, `recordTurnSeconds` against the caller's
 * `counted` table, which is not saved with the book.
 */
#include "agents/usage/usage_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <filesystem>

#include "shared/ages.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

namespace {

// A missing key and an explicit null both mean no value; only a value of another type sets `bad`.
// The flag is never cleared here, so one flag can gather the result of several calls.
std::optional<QString> optionalText(const Json& object, const char* key, bool& bad) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return QString::fromStdString(it->get<std::string>());
}

// `out` keeps its old value when the key is missing or holds no number. Integers are accepted as
// well as fractions.
bool numberAt(const Json& object, const char* key, double& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

// All or nothing: a missing title, number or start, or an optional text of the wrong type, rejects
// the entry, and `dayFromJson` then rejects the whole day with it.
std::optional<AgentDayEntry> entryFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  AgentDayEntry entry;
  double started = 0;
  const auto title = value.find("title");
  if (title == value.end() || !title->is_string() || !numberAt(value, "seconds", entry.seconds) ||
      !numberAt(value, "started", started))
    return std::nullopt;
  entry.title = QString::fromStdString(title->get<std::string>());
  // The start is stored as a plain number of reference seconds; `entryJson` writes it with the
  // inverse call, so the two must change together.
  entry.started = fromReferenceSeconds(started);
  bool bad = false;
  entry.lastMessage = optionalText(value, "lastMessage", bad);
  entry.taskId = optionalText(value, "taskId", bad);
  if (bad) return std::nullopt;
  return entry;
}

std::optional<AgentDayStats> dayFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  AgentDayStats day;
  const auto sessions = value.find("sessions");
  const auto summarized = value.find("summarized");
  if (!numberAt(value, "cost", day.cost) || !numberAt(value, "seconds", day.seconds) || sessions == value.end() ||
      !sessions->is_array() || summarized == value.end() || !summarized->is_boolean())
    return std::nullopt;
  // One id that is no string rejects the day, as a shortened session list would look complete to
  // later code.
  for (const Json& id : *sessions) {
    if (!id.is_string()) return std::nullopt;
    day.sessions << QString::fromStdString(id.get<std::string>());
  }
  day.summarized = summarized->get<bool>();
  const auto entries = value.find("entries");
  // Missing or null entries leave `day.entries` unset, which is kept apart from an empty map.
  // `dayJson` writes the key only when the map is set, so the difference survives saving and
  // loading.
  if (entries != value.end() && !entries->is_null()) {
    if (!entries->is_object()) return std::nullopt;
    QMap<QString, AgentDayEntry> map;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
      auto entry = entryFromJson(it.value());
      if (!entry) return std::nullopt;
      map.insert(QString::fromStdString(it.key()), *entry);
    }
    day.entries = std::move(map);
  }
  return day;
}

Json entryJson(const AgentDayEntry& entry) {
  Json out{
      {"title", entry.title.toStdString()}, {"seconds", entry.seconds}, {"started", referenceSeconds(entry.started)}};
  if (entry.lastMessage) out["lastMessage"] = entry.lastMessage->toStdString();
  if (entry.taskId) out["taskId"] = entry.taskId->toStdString();
  return out;
}

Json dayJson(const AgentDayStats& day) {
  Json sessions = Json::array();
  for (const QString& id : day.sessions) sessions.push_back(id.toStdString());
  Json out{
      {"cost", day.cost}, {"seconds", day.seconds}, {"sessions", std::move(sessions)}, {"summarized", day.summarized}};
  if (day.entries) {
    Json entries = Json::object();
    for (auto it = day.entries->begin(); it != day.entries->end(); ++it)
      entries[it.key().toStdString()] = entryJson(*it);
    out["entries"] = std::move(entries);
  }
  return out;
}

// The damaged file goes to "<name>.bad-<UTC time>" so that nothing written
// later replaces what could not be read.
std::optional<QString> setAside(const QString& file, const QDateTime& now) {
  // The name is exact to the second. If that name is already taken nothing is moved, so an earlier
  // kept file is not replaced.
  const QString target = file + ".bad-" + now.toUTC().toString("yyyyMMdd'T'HHmmss'Z'");
  if (QFile::exists(target) || !QFile::rename(file, target)) return std::nullopt;
  return target;
}

}  // namespace

std::optional<double> AgentUsageBook::costBase(const QString& id) const {
  for (const auto& [key, value] : lastCost)
    if (key == id) return value;
  return std::nullopt;
}

// A known session keeps its place in the list and only its total changes; a new one goes to the
// end. `pruneUsageBook` cuts from the front, so this order decides which bases are dropped.
void AgentUsageBook::setCostBase(const QString& id, double total) {
  for (auto& [key, value] : lastCost)
    if (key == id) {
      value = total;
      return;
    }
  lastCost.append({id, total});
}

QString usageBookPath(const QString& home) { return home + "/.zarp-island/usage-days.json"; }

Json usageBookJson(const AgentUsageBook& book) {
  Json days = Json::object();
  for (auto it = book.days.begin(); it != book.days.end(); ++it) days[it.key().toStdString()] = dayJson(*it);
  Json costs = Json::object();
  for (const auto& [id, total] : book.lastCost) costs[id.toStdString()] = total;
  Json out{{"days", std::move(days)}, {"lastCost", std::move(costs)}};
  if (book.claude) out["claude"] = quotaJson(*book.claude);
  return out;
}

LoadedUsageBook loadUsageBook(const QString& file, const QDateTime& now) {
  LoadedUsageBook loaded;
  QFile in(file);
  // No file is the normal first start, not a loss, so `setAside` stays unset.
  if (!in.exists()) return loaded;
  bool lost = false;
  std::optional<Json> root;
  if (in.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = in.readAll();
    auto parsed =
        parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), DuplicateKeys::keep_last);
    if (parsed.ok()) root = std::move(parsed).value();
  }
  // The type checks must come first: the loops below iterate both members as objects. A file that
  // could not be opened or parsed leaves `root` empty and ends here too.
  if (!root || !root->is_object() || !root->contains("days") || !(*root)["days"].is_object() ||
      !root->contains("lastCost") || !(*root)["lastCost"].is_object()) {
    lost = true;
  } else {
    for (auto it = (*root)["days"].begin(); it != (*root)["days"].end(); ++it) {
      if (auto day = dayFromJson(it.value())) loaded.book.days.insert(QString::fromStdString(it.key()), *day);
      else lost = true;
    }
    for (auto it = (*root)["lastCost"].begin(); it != (*root)["lastCost"].end(); ++it) {
      if (it.value().is_number())
        loaded.book.lastCost.append({QString::fromStdString(it.key()), it.value().get<double>()});
      else lost = true;
    }
    const auto claude = root->find("claude");
    if (claude != root->end() && !claude->is_null()) {
      loaded.book.claude = quotaFromJson(*claude);
      if (!loaded.book.claude) lost = true;
    }
  }
  // One move covers all losses, after everything readable has been taken. When the rename fails,
  // the original path is reported instead, so the caller still learns of the loss.
  if (lost) loaded.setAside = setAside(file, now).value_or(file);
  return loaded;
}

void saveUsageBook(const AgentUsageBook& book, const QString& file) {
  const std::string bytes = dump_json(usageBookJson(book));
  const QString folder = QFileInfo(file).absolutePath();
  QDir().mkpath(folder);
  // The folder is closed to other users before the book is written into it, and again on each
  // save, in case it already existed with wider rights.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  (void)write_file_atomic(std::filesystem::path(file.toStdString()), bytes);
}

void pruneUsageBook(AgentUsageBook& book, const QDateTime& now) {
  QSet<QString> keep;
  const QDateTime local = now.toLocalTime();
  // Steps back by local calendar days rather than by 86400 seconds, so a day of 23 or 25 hours is
  // neither skipped nor kept twice. k runs from 0 to 34, today included.
  for (int k = 0; k < kBookDays; ++k) {
    const QDateTime day = local.addDays(-k);
    keep.insert(dayKey(day.isValid() ? day : now));
  }
  for (auto it = book.days.begin(); it != book.days.end();)
    it = keep.contains(it.key()) ? std::next(it) : book.days.erase(it);
  // Cutting to half the limit leaves room to grow before the next cut: 401 bases become 200, while
  // 400 are left alone.
  if (book.lastCost.size() > 400) book.lastCost = book.lastCost.mid(book.lastCost.size() - 200);
}

// The first total seen for a session only sets its base and adds nothing, as it is unknown when
// that money was spent. Totals of 1.20, 1.50, 0.40 and 0.60 add 0, 0.30, 0 and 0.20: a fall adds
// nothing but becomes the new base. The old base must be read before it is replaced.
void recordCost(AgentUsageBook& book, const QString& id, const QString& day, double total) {
  const double base = book.costBase(id).value_or(total);
  book.setCostBase(id, total);
  const double increment = total - base >= 0 ? total - base : 0;
  // Indexing creates a missing day, so a reading without a rise must not reach it.
  if (increment > 0) book.days[day].cost += increment;
}

// Can be called repeatedly while a span grows: calls at 60 and 90 seconds add 60 and then 30. The
// `counted` value belongs to one span, so it has to be removed before the session's next span
// starts, or the old length is subtracted from the new one. Seconds go to the day of `now`, even
// when the span began before midnight.
double recordTurnSeconds(AgentUsageBook& book, QHash<QString, double>& counted, const AgentSession& session,
                         const QString& displayTitle, const QDateTime& now) {
  if (!session.spanStart) return 0;
  const double span = static_cast<double>(session.spanStart->msecsTo(now)) / 1000.0;
  double add = counted.contains(session.id) ? span - counted.value(session.id) : span;
  // A clock set back can make the difference negative; the day's seconds must not shrink.
  if (!(add >= 0)) add = 0;
  AgentDayStats& day = book.days[dayKey(now)];
  day.seconds += add;
  counted.insert(session.id, span);
  if (!day.sessions.contains(session.id)) day.sessions << session.id;
  QMap<QString, AgentDayEntry> entries = day.entries.value_or(QMap<QString, AgentDayEntry>{});
  AgentDayEntry entry = entries.value(session.id, AgentDayEntry{displayTitle, 0, *session.spanStart, {}, {}});
  entry.title = displayTitle;
  entry.seconds += add;
  // The last known message stays when the session has none now, while the task id below follows
  // the session even when it is unset.
  if (session.lastMessage) entry.lastMessage = session.lastMessage;
  entry.taskId = session.taskId;
  entries.insert(session.id, entry);
  day.entries = std::move(entries);
  return add;
}

}  // namespace zarp::native_island
