// Whether a transcript line is a Claude Code user record whose content is a
// list of blocks none of which is text or a tool call: the tool results that
// make most of a long turn's bytes and give no item. Read from the line's
// structure without building it (about a memchr pass), so such lines need
// no parse. False whenever it cannot tell (escapes in a name, another
// shape), and then the line is parsed; on a line that is no valid JSON the
// answer does not matter, as such a line gives no item either way.
#pragma once

#include <string_view>

namespace zarp::native_island {

bool isOnlyToolResults(std::string_view line);

}  // namespace zarp::native_island
