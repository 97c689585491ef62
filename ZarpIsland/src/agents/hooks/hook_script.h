// The hook program every agent's hook runs: a POSIX shell script that wraps
// the agent's hook event into an envelope and writes it to the island's
// socket (netcat's -U, else python3), waiting for an answer only on
// permission requests and, briefly, before tool calls. It always exits 0.
// An answer counts only when the listener is the island itself: on this
// machine the script checks, before it sends anything that waits, that the
// socket's peer (SO_PEERCRED) is the process agents.pid names and runs the
// program that wrote the script; without python3 it only reports events.
#pragma once

#include <QString>

namespace zarp::native_island {

inline constexpr char kHookProgramName[] = "zarp-island-hook";

// The script as this program carries it (naming this program's file as the
// only listener it takes answers from); an installed copy is current only
// when its bytes equal this.
const QString& hookScriptText();

}  // namespace zarp::native_island
