// The clipboard store's writer thread held up, as a slow disk holds it,
// until the test's main loop lets it go: work queued behind it waits. When
// the main thread itself waits for the writer, nothing lets it go and the
// hold gives up after 20 s, which the test sees.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "clipboard/clip_store.h"

enum WriterHold { kWriterHeld, kWriterReleased, kWriterGaveUp };

inline std::shared_ptr<std::atomic<int>> hold_writer(zarp::clip::ClipStore& store) {
  auto hold = std::make_shared<std::atomic<int>>(kWriterHeld);
  store.after_writes([hold] {
    for (int i = 0; i < 400 && hold->load() == kWriterHeld; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int held = kWriterHeld;
    hold->compare_exchange_strong(held, kWriterGaveUp);
  });
  return hold;
}
