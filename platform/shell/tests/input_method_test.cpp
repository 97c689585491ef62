// The simple input context is taken only where GTK fell back to XIM by the
// locale alone and no XIM server runs: an input method anyone chose, or a
// running server, is left alone.
#include "input_method.h"

#include <gtest/gtest.h>

namespace zarp::shell {
namespace {

TEST(InputMethod, TheSimpleContextOnlyReplacesXimChosenByTheLocaleWithoutAServer) {
  struct Case {
    const char* what;
    const char* env;       // GTK_IM_MODULE
    const char* settings;  // gtk-im-module
    const char* chosen;
    bool server;
    bool simple;
  };
  const Case cases[] = {
      {"a Chinese locale, nothing chosen, no server (Xvfb, a fresh desktop)", "", "", "xim", false, true},
      {"the same with an XIM server running (fcitx's or ibus's XIM front end)", "", "", "xim", true, false},
      {"XIM asked for by the environment", "xim", "", "xim", false, false},
      {"XIM asked for by the desktop's setting", "", "xim", "xim", false, false},
      {"ibus asked for by the environment", "ibus", "", "ibus", false, false},
      {"ibus asked for by the desktop (GNOME's setting)", "", "ibus", "ibus", false, false},
      {"another locale: GTK's simple context already", "", "", "gtk-im-context-simple", false, false},
      {"a locale default other than XIM (an installed ibus module)", "", "", "ibus", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(prefer_simple_input_method(c.env, c.settings, c.chosen, c.server), c.simple) << c.what;
}

}  // namespace
}  // namespace zarp::shell
