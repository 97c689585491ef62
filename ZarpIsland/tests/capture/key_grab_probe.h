// Whether Escape on the root window is free for another X client to grab.
#pragma once

namespace capture_tests {
bool escape_grab_free();
}
