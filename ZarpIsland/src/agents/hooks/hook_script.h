// The hook program every agent's hook runs: a POSIX shell script that wraps
// the agent's hook event into an envelope and writes it to the island's
// socket (netcat's -U, else python3), waiting for an answer only on
// permission requests and, briefly, before tool calls. It always exits 0.
#pragma once

#include <QString>

namespace zarp::native_island {

inline constexpr char kHookProgramName[] = "zarp-island-hook";

// The script as the program carries it; an installed copy is current only
// when its bytes equal this.
const QString& hookScriptText();

}  // namespace zarp::native_island
