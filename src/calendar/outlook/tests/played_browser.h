// Plays the user's browser in a sign-in test: the opener receives the
// consent address, and a thread then sends the given requests to the
// redirect address's listener, one connection each, keeping the answers.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zarp/net/http.h"
#include "zarp/oauth/browser.h"

namespace zarp::calendar::outlook::testing {

struct PlayedBrowser {
  // The addresses to request, given the state of the consent address and
  // the listener's base ("http://localhost:<port>").
  std::function<std::vector<std::string>(const std::string& state, const std::string& base)> addresses;
  std::string consent;
  std::vector<net::Reply> answers;
  std::thread thread;

  oauth::BrowserOpener opener();
  void join();
  ~PlayedBrowser();
};

}  // namespace zarp::calendar::outlook::testing
