// What the task operations reach outside themselves: the credential store,
// the saved workspace document and the browser. The program uses
// process_task_env(); tests build their own over temporary stores.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/credentials/store.h"
#include "zarp/oauth/browser.h"

namespace zarp::tasks {

struct TaskEnv {
  credentials::CredentialStore* store = nullptr;
  std::string credential_service;
  // The workspace document as last saved; nothing when none is saved.
  std::function<Result<std::optional<Json>>()> load_document;
  oauth::BrowserOpener open_browser;  // empty: the fallback opener
  std::chrono::seconds sign_in_time{600};
};

TaskEnv process_task_env();

}  // namespace zarp::tasks
