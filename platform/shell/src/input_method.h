// The input method of the shell's windows. GTK chooses the X input method
// (XIM) by itself for Chinese, Japanese, Korean and Thai locales when
// neither GTK_IM_MODULE nor the desktop (its gtk-im-module setting) names
// one. Without an XIM server on the display that choice brings no input
// method at all, and a web view painted without compositing stops
// repainting once a text field has the focus (typed text and page changes
// stay invisible). In that case the shell takes GTK's simple input context,
// which types the same keys and compose sequences: only for this process,
// never for the programs it starts, and never where an input method is
// chosen or an XIM server runs.
#pragma once

#include <string_view>

namespace zarp::shell {

// `env_module`: GTK_IM_MODULE; `settings_module`: the gtk-im-module setting;
// `chosen`: the module GTK takes with those; `xim_server`: whether the
// display announces an XIM server (the root window's XIM_SERVERS).
bool prefer_simple_input_method(std::string_view env_module, std::string_view settings_module, std::string_view chosen,
                                bool xim_server);

// The above for this process's display, applied to GTK's settings. After
// gtk_init, before any window.
void choose_input_method();

}  // namespace zarp::shell
