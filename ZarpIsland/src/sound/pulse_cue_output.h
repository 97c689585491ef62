// The cues' way out on Linux: each sound is one PulseAudio playback stream
// to the default sink on a thread and main loop of its own, written in 10 ms
// pieces; `stop` ends it at the loop's next turn. A server that cannot be reached leaves the
// sound silent; none is spawned.
#pragma once

#include <memory>

#include "sound/island_audio.h"

namespace zarp::native_island {

std::unique_ptr<CueOutput> makePulseCueOutput();

}  // namespace zarp::native_island
