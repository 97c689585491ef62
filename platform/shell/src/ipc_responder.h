// The answer to one `ipc` request.
#pragma once

#include "zarp/shell/shell.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace zarp::shell {

// Takes a reference on `request`. `cors_origin` is the calling local origin
// ("" for remote pages: they get no CORS header). An answer given from another
// thread is finished on the main thread; a responder dropped unanswered rejects.
std::shared_ptr<Responder> make_ipc_responder(WebKitURISchemeRequest* request, std::string cors_origin,
                                              std::string command);

// CORS headers of the `ipc` answers for a local origin.
std::vector<std::pair<std::string, std::string>> ipc_cors_headers(const std::string& cors_origin);

}  // namespace zarp::shell
