// The module's own QML types that the open session's view uses (the reply
// text and the hover tips), registered once for the tests that show it.
#pragma once

#include <QtQml/qqml.h>

#include "controller/transcript_text_item.h"
#include "tips/island_tip_window.h"

namespace zarp::native_island::testing {

inline void register_session_view_types() {
  static const bool once = [] {
    qmlRegisterType<TranscriptTextItem>("ZarpIsland", 1, 0, "TranscriptText");
    register_island_tips();
    return true;
  }();
  (void)once;
}

}  // namespace zarp::native_island::testing
