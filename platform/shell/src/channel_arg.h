// Recognising the channel placeholders of command arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarp::shell {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The channel id of an argument value "__CHANNEL__:<decimal id>", else nullopt.
std::optional<std::uint64_t> channel_id_of(std::string_view arg_value);

}  // namespace zarp::shell
