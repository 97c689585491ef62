/*
 * Gives the tests real keys, signatures and gzip archives by calling the minisign program and
 * zlib, plus a temporary folder to keep them in. Keys and signatures are written to disk by the
 * tool and read back as text, the form in which the updater receives them. Paths and comments go
 * into shell commands between single quotes, so they must not contain that character.
 */
#include "test_keys.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "zarp/base/encoding.h"

namespace zarp::updater::testing {

namespace fs = std::filesystem;

namespace {

// The tool's own output is discarded, so the exception carries the command line as the clue to
// what failed.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TestKeyPair make_key_pair(const fs::path& folder, const std::string& name) {
  TestKeyPair k{folder / (name + ".pub"), folder / (name + ".key"), {}, {}};
  // -W makes a key without a password; otherwise minisign would ask for one and the test would
  // stall.
  run("minisign -G -W -p '" + k.public_file.string() + "' -s '" + k.secret_file.string() + "'");
  k.public_text = read_text(k.public_file);
  k.setting = base64_encode(k.public_text);
  return k;
}

std::string sign_file(const TestKeyPair& key, const fs::path& file, SignatureForm form,
                      const std::string& trusted_comment) {
  const fs::path sig = file.string() + ".minisig";
  // -l asks for the legacy form, which signs the file itself instead of its digest.
  run(std::string("minisign -S -W ") + (form == SignatureForm::legacy ? "-l " : "") + "-s '" +
      key.secret_file.string() + "' -m '" + file.string() + "' -x '" + sig.string() + "' -t '" + trusted_comment + "'");
  return read_text(sig);
}

std::string gzip_text(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
  // the stream.
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "zarp-updater-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name only after
  // the call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path, ec);
}

}  // namespace zarp::updater::testing
