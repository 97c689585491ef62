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
  const char* url;
  bool allowed;
};

TEST(CheckExternalLink, AllowsMeetingComposeAndAccountLinksOnly) {
  const LinkCase cases[] = {
      // Meeting links.
      {"https://meet.google.com/abc-defg-hij", true},
      {"https://MEET.google.com/abc-defg-hij", true},
      {"https://us02web.zoom.us/j/123456?pwd=abc", true},
      {"https://zoom.us/j/1", true},
      {"https://teams.microsoft.com/l/meetup-join/19%3ameeting", true},
      {"https://acme.webex.com/meet/room", true},
      {"https://meeting.tencent.com/dm/abc", true},
      {"https://meet.google.com:443/abc", true},
      // Mail compose windows.
      {"mailto:someone@example.com?subject=Hi", true},
      {"MAILTO:someone@example.com", true},
      {"mailto:a@example.com,b@example.com?cc=c@example.com&bcc=d@example.com&subject=Hi&body=Line%0Atwo", true},
      {"mailto:?to=a@example.com&SUBJECT=Hi", true},
      {"mailto:a@example.com?body=a%26attach%3D%2Fetc%2Fpasswd", true},  // text of the body, not a field
      // Compose links with fields other than the message's own.
      {"mailto:a@example.com?attach=/etc/passwd", false},
      {"mailto:a@example.com?subject=Hi&attach=/etc/passwd", false},
      {"mailto:a@example.com?attachment=file:///etc/passwd", false},
      {"mailto:a@example.com?%61ttach=/etc/passwd", false},
      {"mailto:a@example.com?subject=Hi&&attach", false},
      {"mailto:a@example.com?in-reply-to=%3Cid%3E", false},
      {"mailto:a@example.com?subject=Hi#&attach=/etc/passwd", false},
      {"mailto:a@example.com?", false},
      {"mailto:?", false},
      {"https://mail.google.com/mail/?view=cm&to=a@example.com", true},
      {"https://outlook.office.com/mail/deeplink/compose?to=a@example.com", true},
      {"https://outlook.live.com/mail/0/deeplink/compose", true},
      // Account and service pages.
      {"https://account.apple.com/", true},
      {"https://account.apple.com/account/manage/section/security", true},
      {"https://myaccount.google.com/permissions", true},
      {"https://account.microsoft.com/privacy", true},
      {"https://help.dida365.com/articles/subscribe", true},

      // Other schemes.
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>hi</b>", false},
      {"zarp://day/2026-01-01", false},
      {"ftp://zoom.us/j/1", false},
      {"mailto:", false},
      // Plain http, even to an account page.
      {"http://accounts.google.com/", false},
      {"http://meet.google.com/abc", false},
      // User info that makes the real host another one.
      {"https://accounts.google.com@evil.example/", false},
      {"https://meet.google.com:443@evil.example/", false},
      {"https://user:pass@meet.google.com/abc", false},
      // Hosts that only look like allowed ones.
      {"https://evil.example/meet.google.com", false},
      {"https://meet.google.com.evil.example/abc", false},
      {"https://evilzoom.us/j/1", false},
      {"https://zoom.us.evil.example/j/1", false},
      {"https://meet.google.com./abc", false},
      {"https://example.com/?next=https://meet.google.com/", false},
      // Other ports, odd characters, empty hosts.
      {"https://meet.google.com:8443/abc", false},
      {"https://meet.google.com:/abc", false},
      {"https://meet.google.com\\@evil.example/", false},
      {"https://meet.google.com/a b", false},
      {"https://meet.google.com/abc\n", false},
      {" https://meet.google.com/abc", false},
      {"https://meet.goo%67le.com/abc", false},
      {"https:///abc", false},
      {"https://", false},
      {"", false},
      {"-https://meet.google.com/", false},
      // A web mail page that is not a compose window.
      {"https://mail.google.com/mail/u/0/#inbox", false},
      {"https://mail.google.com/mail/u/0/#inbox?view=cm", false},
      {"https://outlook.office.com/mail/inbox", false},
  };
  for (const auto& c : cases) {
    const Status result = check_external_link(c.url);
    EXPECT_EQ(result.ok(), c.allowed) << c.url;
    if (!c.allowed && !result.ok()) {
      EXPECT_EQ(result.error(), "只能打开账号页面、会议链接或邮件编辑窗口") << c.url;
    }
  }
}

TEST(CheckExternalLink, RefusesOverlongLinks) {
  EXPECT_TRUE(check_external_link("https://meet.google.com/" + std::string(100, 'a')).ok());
  EXPECT_FALSE(check_external_link("https://meet.google.com/" + std::string(9000, 'a')).ok());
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
