// The set-up step that tells the credential store where its folder is: the
// data folder joined with "credentials" (created by the store on first write).
#pragma once

#include "zarp/app/setup/setup_hook.h"

namespace zarp::setup {

inline constexpr const char* kCredentialFolderName = "credentials";

SetupStep credential_folder_step();

}  // namespace zarp::setup
