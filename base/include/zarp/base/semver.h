// Semantic versions as releases are compared: major.minor.patch, then the
// pre-release identifiers (a release ranks above its pre-releases); build
// metadata takes no part in the order.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp {

namespace semver_errors {
inline constexpr std::string_view kBadVersion = "invalid semantic version: {}";
}

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;
};

// Accepts a leading "v" ("v1.2.3"), as release manifests often carry it.
Result<Version> parse_version(std::string_view text);

std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace zarp
