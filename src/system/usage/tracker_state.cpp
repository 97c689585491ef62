#include "zarp/usage/tracker_state.h"

namespace zarp::usage {

Tracker& process_tracker() {
  static Tracker tracker;
  return tracker;
}

}  // namespace zarp::usage
