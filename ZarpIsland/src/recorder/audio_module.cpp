#include "recorder/audio_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace zarp::recorder {

#ifdef ZARP_AUDIO_MODULE_FILE

Result<std::shared_ptr<RecorderBackend>> open_audio_module(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / ZARP_AUDIO_MODULE_FILE;
  // RTLD_NODELETE: backends made here must never outlive their code.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) {
    const char* reason = dlerror();
    return fail("cannot open " + file.string() + ": " + (reason != nullptr ? reason : "unknown error"));
  }
  using Entry = void* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(module, kAudioModuleEntry));
  if (entry == nullptr) return fail(file.string() + " has no " + kAudioModuleEntry);
  std::unique_ptr<std::shared_ptr<RecorderBackend>> made(static_cast<std::shared_ptr<RecorderBackend>*>(entry()));
  if (made == nullptr || *made == nullptr) return fail(file.string() + " made no recorder backend");
  return *made;
}

void* audio_module_symbol(const char* name, std::string* failure) {
  // Opened once: the module stays for the process's life anyway.
  static void* module = [] {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&audio_module_symbol), &self) == 0 || self.dli_fname == nullptr)
      return static_cast<void*>(nullptr);
    const std::filesystem::path file = std::filesystem::path(self.dli_fname).parent_path() / ZARP_AUDIO_MODULE_FILE;
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }();
  if (module == nullptr) {
    if (failure) *failure = std::string("cannot open ") + ZARP_AUDIO_MODULE_FILE;
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (symbol == nullptr && failure) *failure = std::string(ZARP_AUDIO_MODULE_FILE) + " has no " + name;
  return symbol;
}

std::shared_ptr<RecorderBackend> system_recorder_backend() {
  // The module is installed beside the library this code is part of.
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&system_recorder_backend), &self) == 0 || self.dli_fname == nullptr) {
    std::fprintf(stderr, "recorder: no audio system: cannot find the island's own file\n");
    return unavailable_recorder_backend();
  }
  auto opened = open_audio_module(std::filesystem::path(self.dli_fname).parent_path());
  if (opened) return std::move(opened).value();
  std::fprintf(stderr, "recorder: no audio system: %s\n", opened.error().c_str());
  return unavailable_recorder_backend();
}

#else  // a build without the audio libraries

Result<std::shared_ptr<RecorderBackend>> open_audio_module(const std::filesystem::path&) {
  return fail(std::string("this build has no audio module"));
}

std::shared_ptr<RecorderBackend> system_recorder_backend() { return unavailable_recorder_backend(); }

void* audio_module_symbol(const char*, std::string* failure) {
  if (failure) *failure = "this build has no audio module";
  return nullptr;
}

#endif

}  // namespace zarp::recorder
