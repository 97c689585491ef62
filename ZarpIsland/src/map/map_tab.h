// The texts of the map tab's bar, banner and step overlay, as plain
// functions of a task and the island's language.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

#include "records/snapshot.h"

namespace zarp::native_island {

// "under 1 min" below a minute, else whole minutes (truncated) + " min".
QString minutes_text(double seconds, bool english);
// The bar's second line: "→ step · due …" / "→ step · 25 min", or
// "Done · focused …" for a done task; " · AI …" once agents spent a minute.
QString task_subtitle(const IslandTask& task, int step, bool english, double agentSeconds = 0);
// The overlay's step counter, not clamped: "Step 5 of 3" / "第 5 / 3 步".
QString step_counter(int step, int count, bool english);
// "‹ Project", or "‹ Today" for a task without one.
QString step_back_label(const IslandTask& task, bool english);
// Priority, estimate and (when set) the due text.
QStringList step_facts(const IslandTask& task, bool english);
QString completed_banner(const IslandTask& task, bool english);
// The bar's main button; empty when a done task has no journal to show.
QString map_main_label(const IslandTask& task, bool entry, bool journalVisible, const std::string& journalHint,
                       bool english);

}  // namespace zarp::native_island
