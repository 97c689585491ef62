// The island's one sound player: PulseAudio out, ends handled on Qt's main
// thread.
#include <QCoreApplication>
#include <QMetaObject>

#include "sound/island_audio.h"
#include "sound/pulse_cue_output.h"

namespace zarp::native_island {

IslandAudio& islandAudio() {
  static IslandAudio audio(makePulseCueOutput(), [](std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  });
  return audio;
}

}  // namespace zarp::native_island
