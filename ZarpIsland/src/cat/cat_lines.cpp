/*
 * Chooses what the cat says and how its personas look. The line tables are parsed once from a Qt
 * resource; catLineState turns a phase into a state key, chooseCatLine picks a raw line for
 * persona and state, and fillCatLine puts the task and step into it. Unknown keys and missing data
 * lead to defaults instead of errors.
 */
#include "cat/cat_lines.h"

#include <QFile>

#include <algorithm>

#include "records/snapshot.h"
#include "shared/operations.h"
#include "shared/texts.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

struct Persona {
  const char* key;
  Localized name, tagline;
};
constexpr Persona kPersonaRows[] = {
    {"quillon", {"Quillon", "奎隆"}, {"Clear-eyed, but gentle · original lines", "清醒，但温柔 · 原创短句"}},
    {"psych", {"Psychology", "心理学"}, {"Accept the feeling, take a small step", "接纳情绪，小步行动"}},
    {"friend", {"Friend", "朋友"}, {"Simply keeping you company", "朴素地陪着你"}},
};

// An unknown key gets the first row, so that row's place in the array matters. The reference stays
// valid, as the rows are static.
const Persona& personaRow(const std::string& key) {
  for (const Persona& row : kPersonaRows)
    if (key == row.key) return row;
  return kPersonaRows[0];
}

// Fills the table while checking it, so a false result can leave it half filled; the caller then
// has to discard it.
bool readTable(const Json& json, CatLineTable& table) {
  if (!json.is_object()) return false;
  for (const auto& [persona, states] : json.items()) {
    if (!states.is_object()) return false;
    for (const auto& [state, list] : states.items()) {
      if (!list.is_array()) return false;
      auto& lines = table[persona][state];
      for (const Json& line : list) {
        if (!line.is_string()) return false;
        lines.push_back(line.get<std::string>());
      }
    }
  }
  return true;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a title that itself contains "{t}" cannot loop
  // forever. `from` must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

QColor qcolor(const Rgb& rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

}  // namespace

std::pair<CatLineTable, CatLineTable> readCatLineTables(const std::string& json) {
  auto parsed = parse_json(json);
  CatLineTable en, zh;
  // The checks run left to right, so a key is read only once it is known to exist. One bad list in
  // either language empties both tables.
  if (!parsed || !parsed.value().is_object() || !parsed.value().contains("en") || !parsed.value().contains("zh") ||
      !readTable(parsed.value()["en"], en) || !readTable(parsed.value()["zh"], zh))
    return {};
  return {std::move(en), std::move(zh)};
}

const CatLineTable& catLineTable(bool english) {
  // Initialised on the first call, thread-safely, and kept until exit, so callers may hold the
  // reference. A failed read is kept too and not tried again.
  static const std::pair<CatLineTable, CatLineTable> tables = [] {
    QFile file(QStringLiteral(":/zarp/cat/cat_lines.json"));
    if (!file.open(QIODevice::ReadOnly)) return std::pair<CatLineTable, CatLineTable>{};
    return readCatLineTables(file.readAll().toStdString());
  }();
  return english ? tables.first : tables.second;
}

std::string catLineState(const std::string& phase) {
  static const std::map<std::string, std::string> kStates = {
      {"focus", "focus"}, {"interrupted", "pause"}, {"rest", "break"}, {"breakEnd", "break"},
      {"end", "end"},     {"complete", "end"},      {"pick", "pick"}};
  auto it = kStates.find(phase);
  return it == kStates.end() ? "ready" : it->second;
}

QString catPersonaName(const std::string& key, bool english) {
  return QString::fromStdString(personaRow(key).name.pick(english));
}
QString catPersonaTagline(const std::string& key, bool english) {
  return QString::fromStdString(personaRow(key).tagline.pick(english));
}

QColor catPersonaColor(const std::string& key, const IslandColors& palette) {
  if (key == "psych") return qcolor(palette.cyan);
  if (key == "friend") return qcolor(palette.green);
  if (key == "quillon") return qcolor(palette.orange);
  return QColor(0xFF, 0x9F, 0x0A);  // the system orange
}

std::string chooseCatLine(const CatLineTable& table, const std::string& persona, const std::string& state,
                          const std::string& lastQuote, bool english, const std::function<unsigned(unsigned)>& pick) {
  std::vector<std::string> options;
  if (auto p = table.find(persona); p != table.end())
    if (auto list = p->second.find(state); list != p->second.end()) options = list->second;
  // Also covers a list that exists but is empty, so front() below always has a line.
  if (options.empty()) options = {texts::kFallbackQuote.pick(english)};
  std::vector<std::string> fresh;
  for (const std::string& line : options)
    if (line != lastQuote) fresh.push_back(line);
  // When the list holds nothing but the last quote, it is said again.
  if (fresh.empty()) return options.front();
  // pick gets a count of at least 1, and a result at or above that count is cut to the last index.
  // With lines a and b and b said last, only a is left and the index is 0.
  return fresh[std::min<std::size_t>(pick(static_cast<unsigned>(fresh.size())), fresh.size() - 1)];
}

std::string fillCatLine(std::string line, const IslandTask* task, int step, bool english) {
  replaceAll(line, "{t}", task ? task->title : texts::kTaskAtHand.pick(english));
  std::string stepText = texts::kPickOne.pick(english);
  if (task) {
    const auto steps = task_steps_or_starter(*task, english);
    // Needs at least one step, or the clamp's upper bound would be -1. With three steps, step 5
    // gives index 2 and step -1 gives index 0.
    const int last = static_cast<int>(steps.size()) - 1;
    stepText = steps[static_cast<std::size_t>(std::clamp(step, 0, last))];
  }
  replaceAll(line, "{s}", stepText);
  return line;
}

}  // namespace zarp::native_island
