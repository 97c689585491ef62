/*
 * Makes an Ed25519 key and signs with it by running openssl, exchanging data through files in one
 * folder. The constructor writes the key files, and envelope signs prefix plus payload through
 * sign, then wraps payload and signature as JSON. Each signature reuses the same file names, so
 * calls sharing a folder must not overlap.
 */
#include "official_signer.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "zarp/base/encoding.h"
#include "zarp/base/json.h"

namespace zarp::plugin_webview::testing {
namespace {

void run(const std::string& command) {
  // The parentheses make the redirection cover the whole command.
  if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("openssl failed: " + command);
}

// A missing file reads as an empty string, not an error.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps spaces in a path from splitting the argument; the path itself must hold no single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

OfficialSigner::OfficialSigner(const std::filesystem::path& folder) : folder_(folder) {
  std::filesystem::create_directories(folder_);
  run("openssl genpkey -algorithm ed25519 -out " + quoted(folder_ / "key.pem"));
  run("openssl pkey -in " + quoted(folder_ / "key.pem") + " -pubout -outform DER -out " +
      quoted(folder_ / "public.der"));
  const std::string der = read_all(folder_ / "public.der");
  if (der.size() < 32) throw std::runtime_error("openssl wrote no public key");
  // From a 44-byte file this takes bytes 12 to 43.
  public_key_ = der.substr(der.size() - 32);  // the SubjectPublicKeyInfo ends with the raw key
}

std::string OfficialSigner::public_key_base64() const { return base64_encode(public_key_); }

std::string OfficialSigner::sign(std::string_view message) const {
  // The temporary stream closes at the end of this statement, so the message is on disk before
  // openssl reads it.
  std::ofstream(folder_ / "message.bin", std::ios::binary) << message;
  run("openssl pkeyutl -sign -rawin -inkey " + quoted(folder_ / "key.pem") + " -in " + quoted(folder_ / "message.bin") +
      " -out " + quoted(folder_ / "signature.bin"));
  return read_all(folder_ / "signature.bin");
}

std::string OfficialSigner::envelope(std::string_view prefix, std::string_view payload) const {
  std::string message(prefix);
  message += payload;
  Json envelope = Json::object();
  envelope["payload"] = std::string(payload);
  envelope["signature"] = base64_encode(sign(message));
  return dump_json(envelope);
}

std::string countdown_package_text(std::string_view version, std::string_view entry_text) {
  // The entry text goes through dump_json for escaping, while the version is inserted raw and must
  // need none.
  Json entry = std::string(entry_text);
  return std::string(R"({"manifest":{"id":"zarp.countdown","version":")") + std::string(version) +
         R"(","apiVersion":2,"runtime":{"kind":"webview","entry":"main.js"},"permissions":["storage","ui.desktop"],)"
         R"("commands":["reset"],"hostApi":{"min":2,"max":2},)"
         R"("contributions":[{"id":"countdown","surface":"page","component":"card","permission":"ui.desktop",)"
         R"("commands":["reset"]}]},"files":{"main.js":)" +
         dump_json(entry) + "}}";
}

}  // namespace zarp::plugin_webview::testing
