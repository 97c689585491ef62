/*
 * Gets its decoder by name from the audio module and moves the heap result it returns into a plain
 * value.
 */
#include "sound/sound_file.h"

#include <memory>

#include "recorder/audio_module.h"

namespace zarp::native_island {

std::optional<DecodedSound> decodeSoundFile(const std::filesystem::path& file) {
  using Entry = void* (*)(const char*);
  // Looked up once per process; a null result is kept too.
  static const auto entry = reinterpret_cast<Entry>(zarp::recorder::audio_module_symbol(kDecodeSoundEntry));
  if (entry == nullptr) return std::nullopt;
  std::unique_ptr<DecodedSound> decoded(static_cast<DecodedSound*>(entry(file.c_str())));
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace zarp::native_island
