// A data folder in a temporary directory and image bytes of each type.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "zarp/note_images/note_image_store.h"

namespace zarp::note_images::testing {

inline const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png body";
inline const std::string kJpeg = std::string("\xff\xd8\xff", 3) + "jpeg body";
inline const std::string kGif = "GIF89a gif body";
// The explicit length of 16 keeps the zero bytes of the size field; without it the text would end
// after "\x04".
inline const std::string kWebp = std::string("RIFF\x04\x00\x00\x00WEBPVP8 ", 16);
inline constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Gives each test a data folder of its own, so files of one test cannot be seen by another.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so it needs a writable string, and
    // the path is taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarp-note-images-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    data_ = pattern;
  }
  void TearDown() override {
    // With an error code a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }
  NoteImageStore store(const std::string& owner) const { return note_image_store_for(data_, owner); }
  static void put(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string slurp(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path data_;
};

}  // namespace zarp::note_images::testing
