/*
 * Reads a video's duration, size and a frame through a separately loaded module, so a missing
 * module means no result rather than a failure to start. The first call looks the module up and
 * the outcome is kept for the life of the process; both public functions then go through
 * run_probe(), which turns the module's raw result into Qt types and releases it.
 */
#include "clipboard/clip_video.h"

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "zarp/checkout/paths.h"

namespace zarp::clip {

namespace {

struct VideoModule {
  ZarpVideoProbeFn probe = nullptr;
  ZarpVideoFreeFn release = nullptr;
};

const VideoModule& video_module() {
  static VideoModule module = [] {
    VideoModule made;
#ifdef ZARP_VIDEO_MODULE_FILE
    // Installed beside the library this code is part of.
    Dl_info self{};
    // dladdr finds the library that contains this very function, so the search starts from its
    // folder and not from the working directory.
    if (dladdr(reinterpret_cast<void*>(&video_module), &self) == 0 || self.dli_fname == nullptr) return made;
    const auto file = std::filesystem::path(self.dli_fname).parent_path() / ZARP_VIDEO_MODULE_FILE;
    std::vector<std::filesystem::path> candidates{file};
    try {
      // A test program of the build tree finds the module where the build put it.
      candidates.push_back(zarp::checkout::build_path(ZARP_VIDEO_MODULE_BUILT));
    } catch (const std::runtime_error&) {
      // Installed: only the file beside the library counts.
    }
    for (const auto& path : candidates) {
      // The handle is never closed, and RTLD_NODELETE keeps the module mapped, so the function
      // pointers stay valid.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
      if (handle == nullptr) continue;
      made.probe = reinterpret_cast<ZarpVideoProbeFn>(dlsym(handle, "zarp_video_probe"));
      made.release = reinterpret_cast<ZarpVideoFreeFn>(dlsym(handle, "zarp_video_free"));
      if (made.probe != nullptr && made.release != nullptr) return made;
      // A module with only one of the two functions is rejected whole, so checking `probe` alone
      // is enough later.
      made = {};
    }
    std::fprintf(stderr, "clipboard: no video module (%s)\n", file.c_str());
#endif
    return made;
  }();
  return module;
}

std::optional<VideoProbe> run_probe(const std::filesystem::path& file, int frame_side, double at) {
  const VideoModule& module = video_module();
  if (module.probe == nullptr) return std::nullopt;
  ZarpVideoProbe raw{};
  if (module.probe(file.c_str(), frame_side, at, &raw) == 0) return std::nullopt;
  VideoProbe probe;
  probe.duration = raw.duration;
  probe.width = raw.width;
  probe.height = raw.height;
  // The QImage only wraps the module's pixels, four bytes each, so copy() must detach it before
  // release() is called on them.
  if (raw.rgba != nullptr)
    probe.frame =
        QImage(raw.rgba, raw.frame_width, raw.frame_height, raw.frame_width * 4, QImage::Format_RGBA8888).copy();
  module.release(&raw);
  return probe;
}

}  // namespace

std::optional<VideoProbe> probe_video(const std::filesystem::path& file, int frame_side) {
  return run_probe(file, frame_side, -1);
}

QImage video_frame_at(const std::filesystem::path& file, double seconds, int frame_side) {
  // Negative times become 0, since probe_video() passes -1 as its own value: a request for -1
  // seconds asks for the frame at 0.
  auto probe = run_probe(file, frame_side, seconds < 0 ? 0 : seconds);
  return probe ? probe->frame : QImage();
}

}  // namespace zarp::clip
