// Test support: a copied "group.com.apple.notes" folder made at test time by
// Python's sqlite3 (tests/fixtures/make_notes_store.py) from a description,
// and a private scratch folder beside it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "proto_writer.h"
#include "zarp/base/child_process.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

namespace zarp::apple_notes::testing {

// Entity numbers of the fixture schema.
inline constexpr int kNoteEntity = 9;
inline constexpr int kFolderEntity = 14;
inline constexpr int kAccountEntity = 3;
inline constexpr int kAttachmentEntity = 5;
inline constexpr int kMediaEntity = 11;

// Why the schema-compiled encoder cannot run here, or empty when it can: Debian's protoc and python3-protobuf.
inline std::string protoc_missing() {
  if (std::system("command -v protoc >/dev/null 2>&1") != 0)
    return "protoc is not installed (Debian protobuf-compiler; scripts/bootstrap installs it)";
  if (std::system("/usr/bin/python3 -c 'import google.protobuf' 2>/dev/null") != 0)
    return "python3-protobuf is not installed (scripts/bootstrap installs it)";
  return {};
}

// A note body or table blob (see tests/fixtures/encode_note_body.py for `description`), gzipped, encoded by
// protoc's descriptors of the test-only note_body.proto, so that the reader is checked against the format as the
// schema compiler writes it rather than against our own idea of it.
inline std::string encode_through_protoc(const Json& description) {
  const std::filesystem::path fixtures = zarp::checkout::source_path(ZARP_APPLE_NOTES_FIXTURES);
  auto child = ChildProcess::start(
      "/usr/bin/python3", {(fixtures / "encode_note_body.py").string(), (fixtures / "note_body.proto").string()});
  if (!child.ok()) throw std::runtime_error(child.error());
  if (!child->write_input_and_close(description.dump()).ok()) throw std::runtime_error("encoder input");
  auto done = child->finish();
  if (!done.ok()) throw std::runtime_error(done.error());
  if (!done->succeeded()) throw std::runtime_error(done->err);
  auto bytes = from_hex(done->out);
  if (!bytes.ok()) throw std::runtime_error(bytes.error());
  return std::move(bytes).value();
}

class NotesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarp-apple-notes-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = std::filesystem::canonical(pattern);
    folder_ = base_ / "group.com.apple.notes";
    scratch_ = base_ / "scratch";
    std::filesystem::create_directory(scratch_);
    std::filesystem::permissions(scratch_, std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }

  static Json entities() {
    return Json{{"ICNote", kNoteEntity},
                {"ICFolder", kFolderEntity},
                {"ICAccount", kAccountEntity},
                {"ICAttachment", kAttachmentEntity},
                {"ICMedia", kMediaEntity}};
  }

  // Runs the generator on `spec` (its "folder" and, when absent, "entities" filled in).
  void make(Json spec) {
    spec["folder"] = folder_.string();
    if (!spec.contains("entities")) spec["entities"] = entities();
    const std::filesystem::path script = zarp::checkout::source_path(ZARP_APPLE_NOTES_FIXTURES) / "make_notes_store.py";
    auto child = ChildProcess::start("/usr/bin/python3", {script.string()});
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(child->write_input_and_close(spec.dump()).ok());
    auto done = child->finish();
    ASSERT_TRUE(done.ok()) << done.error();
    ASSERT_TRUE(done->succeeded()) << done->err;
  }

  static std::string hex(std::string_view bytes) { return to_hex(bytes); }

  // Every entry below the folder with its kind, size and modification time, to show a read changed nothing.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    auto record = [&](const std::filesystem::path& p) {
      struct stat st {};
      ::lstat(p.c_str(), &st);
      out[p.lexically_relative(base_).string()] =
          std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
          "." + std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_nsec);
    };
    record(folder_);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_)) record(e.path());
    return out;
  }

  std::filesystem::path base_, folder_, scratch_;
};

}  // namespace zarp::apple_notes::testing
