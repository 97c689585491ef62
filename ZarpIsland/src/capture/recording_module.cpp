/*
 * Opens the recording module with dlopen on first use and routes the recorder and Quick Look
 * through it. recording_module keeps the outcome of a single attempt; the lambdas set in
 * desktop_services_with_recording_module reach it through recording_module_or_say, so wiring the
 * services opens nothing.
 */
#include "capture/recording_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "capture/capture_overlay.h"
#include "shared/language.h"
#include "zarp/checkout/paths.h"

namespace zarp::capture {

namespace {

// `module` alone tells success: `failure` is filled before the files are tried and may hold text
// beside a valid module.
struct OpenedRecordingModule {
  RecordingModule* module = nullptr;
  std::string failure;
};

OpenedRecordingModule open_recording_module() {
  OpenedRecordingModule opened;
#ifdef ZARP_CAPTURE_MODULE_FILE
  // Installed beside the library this code is part of.
  Dl_info self{};
  // Looks up this function's own address to get the path of the library holding it, not of the
  // running program.
  if (dladdr(reinterpret_cast<void*>(&open_recording_module), &self) == 0 || self.dli_fname == nullptr) {
    opened.failure = "cannot find the island's own file";
    return opened;
  }
  const auto beside = std::filesystem::path(self.dli_fname).parent_path() / ZARP_CAPTURE_MODULE_FILE;
  std::vector<std::filesystem::path> candidates{beside};
  try {
    // A test program of the build tree finds the module where the build put it.
    candidates.push_back(zarp::checkout::build_path(ZARP_CAPTURE_MODULE_BUILT));
  } catch (const std::runtime_error&) {
    // Installed: only the file beside the library counts.
  }
  opened.failure = "cannot open " + beside.string();
  for (const auto& file : candidates) {
    // RTLD_NODELETE: recordings and windows made there must never outlive their code.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      const char* reason = dlerror();
      // Only the installed file's reason is added, so the text stays about that file when the
      // build tree's cannot be opened either.
      if (file == beside && reason != nullptr) opened.failure += std::string(": ") + reason;
      continue;
    }
    using Entry = void* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kRecordingModuleEntry));
    if (entry == nullptr) {
      opened.failure = file.string() + " has no " + kRecordingModuleEntry;
      continue;
    }
    // The void pointer must have been made from a RecordingModule*, as the module's entry does,
    // for this cast to hold.
    opened.module = static_cast<RecordingModule*>(entry());
    if (opened.module != nullptr) return opened;
    opened.failure = file.string() + " made no recording module";
  }
#else
  opened.failure = "this build has no recording module";
#endif
  return opened;
}

RecordingModule* recording_module_or_say(const char* what) {
  std::string failure;
  RecordingModule* module = recording_module(&failure);
  if (module == nullptr) std::fprintf(stderr, "capture: no %s: %s\n", what, failure.c_str());
  return module;
}

}  // namespace

// A failure is kept too: a module installed later is found only after a restart, and until then
// calls report the same reason.
RecordingModule* recording_module(std::string* failure) {
  // Opened once: the module stays for the process's life anyway.
  static const OpenedRecordingModule opened = open_recording_module();
  if (opened.module == nullptr && failure != nullptr) *failure = opened.failure;
  // Set on each call, so a language changed since the last use reaches the module's own copy.
  if (opened.module != nullptr) opened.module->setEnglish(native_island::islandEnglish());
  return opened.module;
}

CaptureServices desktop_services_with_recording_module() {
  // Starts from the current defaults so that only quickLook is replaced.
  OverlayServices cards = default_overlay_services();
  cards.quickLook = [](const CaptureResult& result) {
    if (RecordingModule* module = recording_module_or_say("Quick Look")) module->quickLook(result);
  };
  set_default_overlay_services(std::move(cards));
  CaptureServices services = CaptureServices::desktop();
  services.makeRecording = [](QRect area, const CaptureFrozen& screen, CaptureRecording::Hooks hooks) {
    RecordingModule* module = recording_module_or_say("recorder");
    // An empty pointer stands for no recorder; the reason has already gone to stderr.
    return module != nullptr ? module->makeRecording(area, screen, std::move(hooks))
                             : std::unique_ptr<CaptureRecording>();
  };
  return services;
}

}  // namespace zarp::capture
