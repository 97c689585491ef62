/*
 * Answers one WebKit request with a JSON or binary body, and a header that tells whether the
 * command resolved or rejected. Both results pass through finish, which builds headers and body on
 * the calling thread and leaves the WebKit call to post_main. The first answer wins, whichever
 * thread gives it. The reference the constructor takes on the request is released once that answer
 * is finished.
 */
#include "ipc_responder.h"

#include "main_thread.h"
#include "scheme_response.h"
#include "shell_errors.h"
#include "zarp/base/json.h"

#include <atomic>

namespace zarp::shell {
namespace {

class IpcResponder final : public Responder {
 public:
  IpcResponder(WebKitURISchemeRequest* request, std::string cors_origin, std::string command)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        cors_origin_(std::move(cors_origin)),
        command_(std::move(command)) {}

  ~IpcResponder() override {
    if (!answered_.load()) finish("reject", Json(format_text(errors::kNoAnswer, {command_})));
  }

  void resolve(Json value) override { finish("resolve", std::move(value)); }
  void reject(Json value) override { finish("reject", std::move(value)); }

 private:
  void finish(const char* result, const Json& value) {
    // exchange returns false to one caller only, so the request is finished once and its reference
    // released once.
    if (answered_.exchange(true)) return;
    auto headers = ipc_cors_headers(cors_origin_);
    headers.emplace_back("Zarp-Ipc-Result", result);
    // A binary value is the command's raw byte reply.
    const bool raw = value.is_binary();
    std::string body = raw ? std::string(value.get_binary().begin(), value.get_binary().end()) : dump_json(value);
    // The closure captures no pointer to the responder, which may be gone before it runs, as when
    // the destructor gives the answer.
    post_main([request = request_, headers = std::move(headers), body = std::move(body), raw]() mutable {
      finish_request(request, 200, raw ? "application/octet-stream" : "application/json", headers, std::move(body));
      g_object_unref(request);
    });
  }

  WebKitURISchemeRequest* request_;
  std::string cors_origin_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::vector<std::pair<std::string, std::string>> ipc_cors_headers(const std::string& cors_origin) {
  if (cors_origin.empty()) return {};
  return {{"Access-Control-Allow-Origin", cors_origin},
          {"Access-Control-Expose-Headers", "Zarp-Ipc-Result"},
          {"Vary", "Origin"}};
}

std::shared_ptr<Responder> make_ipc_responder(WebKitURISchemeRequest* request, std::string cors_origin,
                                              std::string command) {
  return std::make_shared<IpcResponder>(request, std::move(cors_origin), std::move(command));
}

}  // namespace zarp::shell
