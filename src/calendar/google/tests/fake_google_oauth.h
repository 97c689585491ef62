// Google's two OAuth steps for fakes: the consent page approves at once by
// redirecting to the caller's redirect_uri with a code, and the token
// endpoint answers those codes and the refresh token it handed out. Every
// other request goes to the Calendar API fake.
#pragma once

#include <atomic>

#include "fake_google_calendar.h"

namespace zarp::calendar::google::testing {

class FakeGoogle {
 public:
  explicit FakeGoogle(FakeGoogleCalendar& api) : api_(api) {}
  FakeResponse operator()(const FakeRequest& request);

 private:
  FakeResponse consent(const std::string& query);
  FakeResponse token(const std::string& body);

  FakeGoogleCalendar& api_;
  std::atomic<int> codes_{0};
  std::atomic<int> tokens_{0};
};

}  // namespace zarp::calendar::google::testing
