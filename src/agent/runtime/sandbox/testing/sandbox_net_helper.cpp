#include "sandbox_net_helper.h"

#include "zarp/checkout/paths.h"

namespace zarp::agent::sandbox::testing {

std::filesystem::path built_net_helper() { return zarp::checkout::build_path(ZARP_SANDBOX_NET_HELPER); }

}  // namespace zarp::agent::sandbox::testing
