// The cues' way out on Linux: each sound is one PulseAudio playback stream
// to the default sink on a thread and main loop of its own, written in 10 ms
// pieces; `stop` asks it to end at the loop's next turn and returns at once.
// A turn waits at most 50 ms, a sound its length plus 3 s, so a server that
// stops answering holds no caller. A server that cannot be reached leaves
// the sound silent; none is spawned.
#pragma once

#include <memory>

#include "sound/island_audio.h"

namespace zarp::native_island {

std::unique_ptr<CueOutput> makePulseCueOutput();

}  // namespace zarp::native_island
