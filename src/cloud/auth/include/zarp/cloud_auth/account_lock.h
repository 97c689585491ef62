// The cloud account lock: one per process, serialising the work on stored
// cloud accounts and sessions. A command waiting for it parks (it holds no
// thread); see zarp/runtime/async_lock.h.
#pragma once

#include "zarp/runtime/async_lock.h"

namespace zarp::cloud_auth {

runtime::AsyncLock& cloud_account_lock();

}  // namespace zarp::cloud_auth
