// The clipboard benchmarks' history: 500 text entries (about 420 characters
// each, with an HTML form), written to `dir` and on disk when this returns.
#pragma once

#include <filesystem>
#include <string>

#include "clipboard/clip_store.h"

inline void write_history_of_500(const std::filesystem::path& dir) {
  using namespace zarp::clip;
  ClipStore store(dir);
  for (int i = 0; i < 500; ++i) {
    ClipCapture capture;
    capture.string = "entry " + std::to_string(i) + " " + std::string(400, 'a' + i % 26);
    capture.reps = {{kPlainType, *capture.string}, {kHtmlType, "<p>" + *capture.string + "</p>"}};
    store.add(capture, "Editor", "org.example.Editor", 1.8e9 + i);
  }
  store.shut_down();
  store.save();
  store.drain();
}
