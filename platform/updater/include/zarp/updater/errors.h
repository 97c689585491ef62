// Failure texts of the updater, used verbatim. Texts with a placeholder use
// "{}" and are filled with zarp::format_text().
#pragma once

#include <string_view>

namespace zarp::updater::errors {

inline constexpr std::string_view kUnconfigured = "updates are not configured in this build";
// {} reason
inline constexpr std::string_view kBadPublicKey = "the update verification key is invalid: {}";
// {} address
inline constexpr std::string_view kInsecureAddress = "update addresses must use https: {}";
// {} HTTP status, {} address
inline constexpr std::string_view kHttpStatus = "the update server answered {} for {}";
// {} address, {} transfer error
inline constexpr std::string_view kTransferFailed = "could not fetch {}: {}";
// {} address, {} limit in bytes
inline constexpr std::string_view kTooLarge = "{} is larger than {} bytes";
// {} reason
inline constexpr std::string_view kBadManifest = "invalid update manifest: {}";
// {} platform key
inline constexpr std::string_view kNoRelease = "the update manifest has no release for {}";
// {} text
// {} reason
inline constexpr std::string_view kBadSignatureFile = "invalid update signature: {}";
// {} key id of the signature, {} key id of the configured key (16 hex digits each)
inline constexpr std::string_view kWrongKey = "the update was signed with key {}, not with the configured key {}";
inline constexpr std::string_view kSignatureMismatch = "the update signature does not match the downloaded file";
inline constexpr std::string_view kTrustedCommentMismatch = "the trusted comment of the update signature is not signed";
// {} reason
inline constexpr std::string_view kBadArchive = "the update archive is damaged: {}";
// {} path, {} reason
inline constexpr std::string_view kInstallFailed = "could not install the update to {}: {}";
// {} handle id
inline constexpr std::string_view kUnknownHandle = "unknown update handle {}";
inline constexpr std::string_view kNotDownloaded = "the update has not been downloaded yet";
inline constexpr std::string_view kBusy = "the update is already being downloaded";

}  // namespace zarp::updater::errors
