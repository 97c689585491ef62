// The companion cat's voices: the three personas (names, taglines, marker
// colours), the line tables of both languages (data/cat_lines.json, read
// once per process), the focus phase's line state, and the choice and
// filling of one line.
#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records/palette.h"

namespace zarp::native_island {

struct IslandTask;

// The persona picker's order.
inline constexpr const char* kCatPersonas[] = {"quillon", "psych", "friend"};

// persona key → state key → lines.
using CatLineTable = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// The table of a language ("en" or "zh"); empty when the data file cannot
// be read (then every choice is the fallback line).
const CatLineTable& catLineTable(bool english);
// The same tables read from a JSON text: {"en": {…}, "zh": {…}}. Every list
// must be an array of strings; anything else gives empty tables.
std::pair<CatLineTable, CatLineTable> readCatLineTables(const std::string& json);

// "pick", "ready", "focus", "pause", "break" or "end" for the island's phase.
std::string catLineState(const std::string& phase);

// The name and tagline ("quillon"'s for any unknown key).
QString catPersonaName(const std::string& key, bool english);
QString catPersonaTagline(const std::string& key, bool english);
// The marker colour from the island's palette; the system orange for a key
// without one.
QColor catPersonaColor(const std::string& key, const IslandColors& palette);

// One raw line of the persona's state list, never `lastQuote` while the
// list holds another; `pick(n)` chooses an index below n. The fallback
// line when the persona or state has no list.
std::string chooseCatLine(const CatLineTable& table, const std::string& persona, const std::string& state,
                          const std::string& lastQuote, bool english, const std::function<unsigned(unsigned)>& pick);
// "{t}" and "{s}" filled from the current task and step (index clamped
// into its steps; none: the fixed stand-ins).
std::string fillCatLine(std::string line, const IslandTask* task, int step, bool english);

}  // namespace zarp::native_island
