// The recorder's audio system lives in a module of its own, the file
// libZarpIslandAudio.so beside the island's library, opened with the first
// recording: FFmpeg's libraries, which the mix into AAC needs, bring some
// sixty more (codecs, containers, network protocols), which the island would
// otherwise map and bind when it opens, after every start, for a recorder
// most starts never use. (PulseAudio stays: the permissions' microphone
// probe uses it too.)
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "recorder/recorder_backend.h"
#include "zarp/base/result.h"

namespace zarp::recorder {

// The module's one entry: a new `std::shared_ptr<RecorderBackend>` on the
// heap, which the caller owns.
inline constexpr const char* kAudioModuleEntry = "zarp_audio_recorder_backend";

// Opens the audio module in `folder` (kept open for the process's life: its
// backend's code lives there) and makes its backend, or the failure with
// the file's name and the loader's reason.
Result<std::shared_ptr<RecorderBackend>> open_audio_module(const std::filesystem::path& folder);

// Another entry of the module beside the island's library (opened on first
// use), or null with the reason.
void* audio_module_symbol(const char* name, std::string* failure = nullptr);

}  // namespace zarp::recorder
