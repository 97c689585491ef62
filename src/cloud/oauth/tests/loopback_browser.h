// Plays the browser's side of a loopback sign-in in tests: raw requests to
// the listener on 127.0.0.1, the answer read back whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarp::cloud_oauth::testing {

// Connects, sends `bytes`, then reads until the listener closes (or `limit`
// passes); the answer as received, "" when nothing came.
std::string loopback_exchange(std::uint16_t port, std::string_view bytes,
                              std::chrono::milliseconds limit = std::chrono::seconds(10));
// "GET <target> HTTP/1.1" with a Host line and the blank line.
std::string get_request(std::string_view target);
// The status line's code ("200", "400"), or "" without one.
std::string status_of(std::string_view answer);
// The value of the form query key in an address, percent-decoded.
std::string query_value(std::string_view address, std::string_view key);
// The port of "http://127.0.0.1:<port>/...".
std::uint16_t port_of(std::string_view address);
// The path of such an address.
std::string path_of(std::string_view address);

}  // namespace zarp::cloud_oauth::testing
