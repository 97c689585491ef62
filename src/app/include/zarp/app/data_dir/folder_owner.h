// One program owns the data folder at a time. The owner holds an exclusive
// lock (flock) on a file in the folder for as long as it runs, taken before
// any database opens, and listens on a Unix socket beside it; a second start
// finds the lock held, connects to that socket and asks the owner to reopen
// (show, restore and focus `main`, as the desktop's reopen does), then ends.
// The folder is private (0700), so only this user reaches the socket; each
// side checks the other's user id on the connection (SO_PEERCRED).
//
// Both descriptors are close-on-exec: nothing the program starts (web
// processes, agents, the restarted program itself) keeps the lock, and a
// program that ends, however, releases it with its descriptors.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::data_dir {

namespace errors {
// {} the data folder, {} the reason
inline constexpr std::string_view kCannotOwnFolder = "cannot take the data folder {}: {}";
// {} the data folder, {} the reason
inline constexpr std::string_view kOwnerDidNotAnswer =
    "another start of the program owns the data folder {} and did not answer: {}";
inline constexpr std::string_view kOwnerOfOtherUser = "its owner is another user";
inline constexpr std::string_view kOwnerClosed = "it closed the connection";
inline constexpr std::string_view kOwnerTimedOut = "no answer in time";
}  // namespace errors

inline constexpr const char* kOwnerLockFile = "instance.lock";
inline constexpr const char* kReopenSocketFile = "instance.sock";

// The owner's two descriptors, kept open for the life of the process.
struct FolderOwnership {
  int lock = -1;
  int reopen_listener = -1;  // listening, non-blocking; accept and answer with one byte
};

// Takes the folder for this process: nothing when another process holds it,
// after waiting up to `wait` for it to let go (an owner that is ending).
Result<std::optional<FolderOwnership>> own_data_folder(const std::filesystem::path& folder,
                                                       std::chrono::milliseconds wait = {});

// The second start's side: asks the owner of `folder` to reopen and waits
// for its answer at most `limit` (an owner still starting answers once its
// event loop runs). Failure: one of the reasons above, or the system's.
Status ask_owner_to_reopen(const std::filesystem::path& folder, std::chrono::milliseconds limit);

}  // namespace zarp::data_dir
