// Signing in to Google Antigravity inside the application: its protocol
// server is started in a private folder and asked to authenticate with the
// personal Google account method; the Google sign-in page it prints on its
// error output is opened in the user's browser, and the sign-in waits for
// the server's answers for at most 180 seconds. Nothing is stored here (the
// server keeps its own sign-in); no process and no folder outlive the call.
// Blocking: run on the blocking pool.
#pragma once

#include <string_view>

#include "zarp/agent/acp/probe.h"
#include "zarp/agent/oneshot/once.h"
#include "zarp/base/result.h"

namespace zarp::agent::options {

namespace errors {
inline constexpr std::string_view kAntigravityMissing = "没有找到 Google Antigravity ACP，请先安装官方运行时";
inline constexpr std::string_view kCannotCreateLoginFolder = "无法创建登录目录";
}  // namespace errors

inline constexpr std::string_view kAntigravityAgentId = "antigravity";
inline constexpr std::string_view kAntigravityAuthMethod = "oauth-personal";
inline constexpr std::string_view kLoginFolderPrefix = "zarp-calendar-login-";

struct SignInEnvironment {
  oneshot::OnceEnvironment agents;
  acp::SignInHandle browser{};  // the desktop's opener and the build's sign-in host
  int limit_seconds = acp::kSignInProbeSeconds;
};

// Success once the server answered the sign-in and a new session; else the
// first failure's text ("Google 登录超时，请在浏览器完成认证后重试" after the
// limit).
Status antigravity_sign_in(const SignInEnvironment& env);

}  // namespace zarp::agent::options
