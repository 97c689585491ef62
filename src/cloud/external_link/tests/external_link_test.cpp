#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "zarp/external_link/external_link.h"

namespace zarp::external_link {
namespace {

namespace fs = std::filesystem;

struct LinkCase {
  std::string url;
  bool allowed;
};

LinkSettings deployment() {
  return LinkSettings{"https://zarp.example/", "https://zarp.example", " https://app.zarp.example ",
                      "https://chat.example/invite/AbC123"};
}

TEST(CheckExternalLink, TheRowsOfThePolicy) {
  const std::string many = [] {
    std::string list = "mailto:";
    for (int i = 0; i < 101; ++i) list += (i == 0 ? "" : ",") + std::string("p") + std::to_string(i) + "@example.com";
    return list;
  }();
  const std::string hundred = many.substr(0, many.rfind(','));
  const LinkCase cases[] = {
      // Google Cloud console and Google account pages: the origin and "/".
      {"https://console.cloud.google.com/apis/credentials", true},
      {"https://console.cloud.google.com/", true},
      {"https://console.cloud.google.com", false},
      {"https://console.cloud.google.com.evil.example/", false},
      {"https://myaccount.google.com/permissions", true},
      {"https://myaccount.google.com/", true},
      {"https://myaccount.google.com", false},
      {"https://myaccount.google.com@evil.example/", false},
      // Online meetings.
      {"https://meet.google.com/abc-defg-hij", true},
      {"https://us02web.zoom.us/j/123456?pwd=abc", true},
      {"https://zoom.com/j/1", true},
      {"https://agency.zoomgov.com/j/1", true},
      {"https://teams.cloud.microsoft/l/meetup-join/1", true},
      {"https://facetime.apple.com/join#v=1", true},
      {"http://meet.google.com/abc", false},
      {"https://user@meet.google.com/abc", false},
      {"https://user:pass@meet.google.com/abc", false},
      {"https://evilzoom.us/j/1", false},
      {"https://zoom.us.evil.example/j/1", false},
      {"https://acme.webex.com/meet/room", false},
      // Mail compose windows: recipients only.
      {"mailto:someone@example.com", true},
      {"mailto:a@example.com,b@example.com", true},
      {hundred, true},
      {many, false},
      {"mailto:a@example.com?subject=Hi", false},
      {"mailto:a@example.com?attach=/etc/passwd", false},
      {"mailto:a@example.com?", false},
      {"mailto:a@example.com#x", false},
      {"mailto:", false},
      {"mailto:a@example.com,", false},
      {"mailto://a@example.com", false},
      {"mailto:%61@example.com", true},     // decoded before the check
      {"mailto:a%25b@example.com", false},  // decodes to "%"
      {"mailto:a%0Ab@example.com", false},
      {"mailto:a%C2%85b@example.com", false},  // a C1 control
      {"mailto:a%FFb@example.com", false},     // not UTF-8
      {"mailto:a&b@example.com", false},
      {"mailto:a|b@example.com", false},
      {"mailto:a%22b@example.com", false},
      {"mailto:a+tag@example.com", true},
      {"mailto:j%C3%BCrgen@example.com", true},
      {"mailto:a@b@example.com", false},
      {"mailto:a@.example.com", false},
      {"mailto:a@example.com.", false},
      {"mailto:a%20b@example.com", false},
      {"mailto:a%0Bb@example.com", false},
      {"MAILTO:a@example.com", true},
      // Apple account pages: the origin alone or with "/".
      {"https://account.apple.com", true},
      {"https://account.apple.com/account/manage", true},
      {"https://appleid.apple.com", true},
      {"https://appleid.apple.com/", true},
      {"https://account.apple.com.evil.example", false},
      {"https://appleid.apple.comx", false},
      // The deployment's site and web application.
      {"https://zarp.example/pricing?plan=pro#faq", true},
      {"https://zarp.example:443/", true},
      {"http://zarp.example/", false},
      {"https://zarp.example:8443/", false},
      {"https://me:pw@zarp.example/", false},
      {"https://me@zarp.example/", false},
      {"https://app.zarp.example/login?next=/", true},
      {"https://evil.example/https://zarp.example/", false},
      // The community invitation, exactly.
      {"https://chat.example/invite/AbC123", true},
      {"https://chat.example/invite/AbC123x", false},
      {"https://chat.example/invite/AbC123/", false},
      // Anything else.
      {"", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https://accounts.google.com/", false},
      {"https://help.dida365.com/articles/subscribe", false},
      {"https://mail.google.com/mail/?view=cm&to=a@example.com", false},
  };
  for (const auto& c : cases) {
    const Status result = check_external_link(c.url, deployment());
    EXPECT_EQ(result.ok(), c.allowed) << c.url;
    if (!result.ok()) {
      EXPECT_EQ(result.error(), "只能打开账号页面、会议链接或邮件编辑窗口") << c.url;
    }
  }
}

TEST(CheckExternalLink, UnsetDeploymentValuesMatchNothing) {
  const LinkSettings none{};
  for (const char* url : {"https://zarp.example/", "https://app.zarp.example/", "https://chat.example/invite/AbC123"})
    EXPECT_FALSE(check_external_link(url, none).ok()) << url;
  const LinkSettings blank{"", "", "   ", ""};
  EXPECT_FALSE(check_external_link("https://app.zarp.example/", blank).ok());
  EXPECT_TRUE(check_external_link("https://meet.google.com/abc", none).ok());
}

TEST(SameOriginAs, TheBaseMustBeABareSecureOrigin) {
  struct Case {
    const char* link;
    const char* base;
    bool same;
  } cases[] = {
      {"https://zarp.example/a?b", "https://zarp.example/", true},
      {"https://zarp.example/a", "  https://zarp.example  ", true},
      {"http://localhost:5173/x", "http://localhost:5173/", true},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080", true},
      {"http://zarp.example/x", "http://zarp.example/", false},
      {"https://zarp.example/x", "https://zarp.example/app", false},
      {"https://zarp.example/x", "https://zarp.example/?q", false},
      {"https://zarp.example/x", "https://zarp.example/#f", false},
      {"https://zarp.example/x", "https://u@zarp.example/", false},
      {"https://zarp.example:444/x", "https://zarp.example/", false},
      {"not a url", "https://zarp.example/", false},
      {"https://zarp.example/", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_origin_as(c.link, c.base), c.same) << c.link << " / " << c.base;
}

// A stand-in opener that writes how many arguments it got and each on a line.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-opener-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    opener_ = dir_ / "opener";
    std::ofstream script(opener_);
    // The record appears whole and last.
    script << "#!/bin/sh\n"
           << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << (dir_ / "tmp").string()
           << "'\n"
           << "/bin/mv '" << (dir_ / "tmp").string() << "' '" << (dir_ / "record").string() << "'\n";
    script.close();
    fs::permissions(opener_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Waits for the opener's record (the opener runs detached).
  std::string record() {
    for (int i = 0; i < 1000 && !fs::exists(dir_ / "record"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ / "record");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  fs::path opener_;
};

TEST_F(FakeOpener, GetsTheLinkAsOneArgumentWithoutAShell) {
  // Shell syntax in an allowed link stays text: no shell reads it.
  const std::string allowed = "https://zoom.us/j/1?pwd=$(touch${IFS}x);echo&y=`id`|z";
  ASSERT_TRUE(open_external(allowed, opener_.string()).ok());
  EXPECT_EQ(record(), "1\n" + allowed + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(FakeOpener, RefusedLinksNeverReachTheOpener) {
  for (const char* url : {"file:///etc/passwd", "mailto:a@example.com?attach=/etc/passwd"}) {
    const Status result = open_external(url, opener_.string());
    ASSERT_FALSE(result.ok()) << url;
    EXPECT_EQ(result.error(), errors::kLinkRefused) << url;
  }
  EXPECT_FALSE(fs::exists(dir_ / "record"));
  EXPECT_FALSE(fs::exists(dir_ / "tmp"));
}

TEST_F(FakeOpener, AMissingOpenerIsAFailure) {
  const Status result = open_external("https://meet.google.com/abc", (dir_ / "no-such-opener").string());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error(), errors::kLinkRefused);
}

}  // namespace
}  // namespace zarp::external_link
