/*
 * Runs an update in three separate steps that the caller chains: find a newer release, download
 * and unpack it, install it. The Release from the check feeds the download, and the program bytes
 * from the download feed the install. No state is kept between the steps, so each one checks again
 * that the settings are configured. Signature verification happens in the download step, which
 * means a Release returned by the check is still unverified.
 */
#include "zarp/updater/updater.h"

#include "gunzip.h"
#include "https_get.h"
#include "install_program.h"
#include "zarp/base/errors.h"
#include "zarp/updater/errors.h"
#include "zarp/updater/minisign.h"

namespace zarp::updater {

const char* platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<std::optional<Release>> check_for_update(const Settings& settings, const RequestOptions& options) {
  if (!configured(settings)) return fail(std::string(errors::kUnconfigured));
  // The key is checked up front: a release that could never be verified is no update.
  ZARP_TRY(decode_public_key_setting(settings.pubkey));
  const Version current = ZARP_TRY(parse_version(settings.current_version));
  // Remembers the latest fetch failure, which is reported if no endpoint answers. Dereferencing it
  // after the loop relies on configured() having refused an empty endpoint list.
  std::optional<Failure> last;
  for (const auto& endpoint : settings.endpoints) {
    GetOptions get;
    get.timeout_ms = options.timeout_ms;
    get.max_bytes = kMaxManifestBytes;
    get.headers = options.headers;
    get.ca_file = settings.ca_file;
    auto body = https_get(endpoint, get);
    // Just a failed fetch moves on to the next endpoint. Once a manifest arrives it settles the
    // result, even if it is malformed or offers nothing newer.
    if (!body) {
      last = body.failure();
      continue;
    }
    auto release = parse_manifest(*body, platform_key());
    if (!release) return release.failure();
    if (!is_https_address(release->url)) return fail(format_text(errors::kInsecureAddress, {release->url}));
    if (compare_versions(release->parsed_version, current) <= 0) return std::optional<Release>{};
    return std::optional<Release>(std::move(release).value());
  }
  return *last;
}

Result<std::string> download_update(const Settings& settings, const Release& release, const RequestOptions& options,
                                    const DownloadProgress& progress) {
  if (!configured(settings)) return fail(std::string(errors::kUnconfigured));
  const PublicKey key = ZARP_TRY(decode_public_key_setting(settings.pubkey));
  // Parsed before the transfer, so a malformed signature fails without fetching the archive.
  const Signature signature = ZARP_TRY(parse_signature(release.signature));
  GetOptions get;
  get.timeout_ms = options.timeout_ms;
  get.max_bytes = kMaxArchiveBytes;
  get.headers = options.headers;
  get.ca_file = settings.ca_file;
  get.on_start = progress.on_start;
  get.on_chunk = progress.on_chunk;
  const std::string archive = ZARP_TRY(https_get(release.url, get));
  if (progress.on_finish) progress.on_finish();
  // Nothing of the download is looked at before its signature holds.
  ZARP_TRY_STATUS(verify_signature(key, signature, archive));
  // The signature covers the compressed archive, so unpacking comes after verification;
  // kMaxProgramBytes bounds the unpacked size.
  return gunzip(archive, kMaxProgramBytes);
}

Status install_update(const Settings& settings, std::string_view program) {
  if (!configured(settings)) return fail(std::string(errors::kUnconfigured));
  return install_program(settings.install_path.empty() ? running_program_path() : settings.install_path, program);
}

}  // namespace zarp::updater
