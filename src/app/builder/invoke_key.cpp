#include "zarp/app/builder/invoke_key.h"

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"

namespace zarp::builder {

Result<std::string> make_invoke_key() {
  std::string bytes = ZARP_TRY(random_bytes(16));
  return z85_encode(bytes);
}

}  // namespace zarp::builder
