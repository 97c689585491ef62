// The release manifest at the update endpoint (JSON):
//   {"version": "0.2.0", "notes": "…", "pub_date": "2026-05-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/zarp-calendar.gz",
//                                   "signature": "<the .minisig file in base64>"}}}
// "notes" and "pub_date" may be absent; platforms other than ours are ignored.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/base/semver.h"

namespace zarp::updater {

struct Release {
  std::string version;
  Version parsed_version;
  std::string notes;
  std::string date;       // as the manifest gives it; empty when absent
  std::string url;        // https address of the gzip-compressed program
  std::string signature;  // text of the .minisig file of the compressed download
};

Result<Release> parse_manifest(std::string_view text, std::string_view platform);

}  // namespace zarp::updater
