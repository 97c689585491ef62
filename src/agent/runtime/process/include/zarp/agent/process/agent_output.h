// Small helpers every road that shows agent output uses: the cleaner that
// digs the readable message out of an agent's error text, cutting texts by
// characters, and the unique names of temporary folders and files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarp::agent {

// The human-readable message in an agent's output or error text: the
// "message", "detail" or "error" member of a JSON object (nested up to six
// levels, JSON strings holding JSON unwrapped), of the whole text or of the
// part of a line from its first "{"; else the text trimmed. Never fails.
std::string agent_output_json_extract(std::string_view text);

// The text trimmed of white space at both ends, then cut to its first (or
// last) `count` Unicode characters.
std::string text_cut_first(std::string_view text, std::size_t count);
std::string text_cut_last(std::string_view text, std::size_t count);

// A unique name: the wall-clock time in milliseconds and a 32-bit random
// number, both lower-case hexadecimal without leading zeros, one after the
// other.
std::string temp_name_new();

}  // namespace zarp::agent
