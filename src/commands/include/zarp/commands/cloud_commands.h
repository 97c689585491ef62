// The cloud account's commands: cloud_request, cloud_logout, cloud_sign_in
// and cloud_accounts run their blocking bodies (src/cloud/auth) while they
// hold the cloud account lock, waiting for it without a thread;
// cloud_sign_in_google waits for the browser first, holding only the web
// sign-in permit, and takes the lock for the token exchange.
// credential_import_legacy moves what earlier versions left in the system
// keychain (service secrets and the cloud sessions) into the credential store.
// recording_upload sends a finished recording as a transcription job;
// transcription_request is the job request the recordings' commands call.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/cloud_auth/cloud_http.h"

#include "zarp/commands/dispatch/command.h"
#include "zarp/keychain/keychain.h"
#include "zarp/oauth/browser.h"
#include "zarp/runtime/runtime.h"

namespace zarp::commands {

struct CloudCommandOptions {
  // Opens the web sign-in's login page; empty: the desktop's browser.
  oauth::BrowserOpener browser;
  // Where the legacy import looks; empty: the system keychain.
  std::optional<keychain::Keychain> legacy_keychain;
  // The recordings folder that recording_upload reads; empty: "recordings" in the data folder.
  std::function<Result<std::filesystem::path>()> recordings_folder{};
};

// The answer of a transcription call: the backend's status and JSON body
// (cloud_reply_json makes the front end's {status, body}), or its failure.
using TranscriptionDone = std::function<void(Result<cloud_auth::CloudReply>)>;

// A transcription job request of the recordings' commands: GET polls the job,
// DELETE releases it. Attempted at most twice (a 401 forces a refresh), the
// cloud account lock held only while each attempt's session is checked;
// `done` runs once, on a worker thread.
void transcription_request(runtime::Runtime* rt, std::string method, std::string owner, std::string job,
                           TranscriptionDone done);

void register_cloud_commands(dispatch::CommandRegistry& registry, CloudCommandOptions options = {});

}  // namespace zarp::commands
