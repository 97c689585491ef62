/*
 * Hands out one process-wide async lock, created on the first call.
 */
#include "zarp/cloud_auth/account_lock.h"

namespace zarp::cloud_auth {

runtime::AsyncLock& cloud_account_lock() {
  static runtime::AsyncLock lock;
  return lock;
}

}  // namespace zarp::cloud_auth
