// The fake backend's conversion of pages to block format 2 (see the .cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::cloud_auth::testing {

inline constexpr int kFakeBlockFormat = 2;
// What a device offers when it can hold pages as blocks.
inline constexpr const char* kFakeBlockCapability = "block_documents";

struct PageAsBlocks {
  Json page;                 // the page record's data, without its text
  std::vector<Json> blocks;  // {entityType, entityId, data} of each block
};

// A live note or daily note whose record still carries its text.
bool is_old_form_page(const Json& entity);
// The page and block records of an old-form page; none when its record holds
// no readable document, text or lines.
std::optional<PageAsBlocks> page_as_blocks(const std::string& kind, const std::string& id, const Json& data);

}  // namespace zarp::cloud_auth::testing
