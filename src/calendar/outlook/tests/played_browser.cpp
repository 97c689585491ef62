/*
 * Stands in for the user's browser in a test: the opener notes the consent address, takes `state`
 * and `redirect_uri` from its query and sends the requests from a thread. That thread fills
 * `answers`, so read them after join().
 */
#include "played_browser.h"

#include <chrono>

#include "zarp/oauth/query_params.h"

namespace zarp::calendar::outlook::testing {

oauth::BrowserOpener PlayedBrowser::opener() {
  return [this](const std::string& address) {
    consent = address;
    const std::string redirect = oauth::query_param_value(address, "redirect_uri").value_or("");
    const std::string base = redirect.substr(0, redirect.rfind('/'));
    const std::string state = oauth::query_param_value(address, "state").value_or("");
    // Assigning over a thread that is still joinable ends the program, so a second opening needs
    // join() first.
    thread = std::thread([this, base, state] {
      for (const auto& url : addresses(state, base)) {
        net::Request r;
        r.url = url;
        r.total_timeout = std::chrono::seconds(5);
        auto outcome = net::send(r);
        if (auto* reply = std::get_if<net::Reply>(&outcome)) answers.push_back(*reply);
      }
    });
    return ok();
  };
}

void PlayedBrowser::join() {
  if (thread.joinable()) thread.join();
}

PlayedBrowser::~PlayedBrowser() { join(); }

}  // namespace zarp::calendar::outlook::testing
