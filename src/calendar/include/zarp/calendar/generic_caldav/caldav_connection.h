// The stored CalDAV connection (credential record "caldav") and its account
// label "user @ server", under which the event cache keeps its rows.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kCaldavNotConnected = "还没有连接 CalDAV";
inline constexpr const char* kCaldavCredentialsUnreadable = "无法读取 CalDAV 凭据，请重试连接";
inline constexpr const char* kCaldavConnectionDamaged = "CalDAV 连接信息损坏，请重新连接";
inline constexpr const char* kCaldavAccountSwitched = "日历账号已切换，请重新同步后重试";
inline constexpr const char* kCaldavSaveFailed = "无法保存 CalDAV 连接";
}  // namespace errors

inline constexpr const char* kCaldavCredentialAccount = "caldav";

struct CaldavConnection {
  std::string server;    // normalised server address
  std::string username;  // trimmed
  std::string password;
  std::string home;     // the calendar home (the server itself when it is a calendar)
  bool direct = false;  // the server address is the calendar: list with depth 0
  bool operator==(const CaldavConnection&) const = default;
};

std::string caldav_account_label(const CaldavConnection& connection);

std::string caldav_connection_to_json(const CaldavConnection& connection);
// All five members (others ignored), or the array of the five values.
Result<CaldavConnection> caldav_connection_from_json(std::string_view text);

Result<CaldavConnection> caldav_load_connection();

// kCaldavAccountSwitched when the stored connection has another label now.
Status caldav_check_account(std::string_view label);

}  // namespace zarp::calendar
