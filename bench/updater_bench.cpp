// The updater's local work on a downloaded release: checking the minisign
// signature (prehashed BLAKE2b-512 + Ed25519, and legacy Ed25519 over the
// whole file) and inflating the gzip archive.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "gunzip.h"  // the updater's own (private) header
#include "zarp/updater/minisign.h"

namespace {

using zarp::updater::PublicKey;
using zarp::updater::Signature;

// Times signature checks and decompression on generated input, with the preparation done before
// the timed loops. The same index-based byte pattern feeds both benchmarks, so input does not vary
// between runs. For signatures, a new key pair signs the pattern and the public half goes to the
// verifier with the result; for decompression, zlib first packs the pattern into a gzip archive in
// memory.
std::string release_bytes(std::size_t n) {
  std::string s(n, '\0');
  // Keeps bits 13 to 20 of the product: index 1 gives 2654435761 >> 13 = 324027, whose low byte is
  // 187.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

void ed25519_sign(EVP_PKEY* key, std::string_view message, std::array<std::uint8_t, 64>& out) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t size = out.size();
  // No digest is named because Ed25519 hashes internally, and it signs the whole message in one
  // call.
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key);
  EVP_DigestSign(ctx.get(), out.data(), &size, reinterpret_cast<const unsigned char*>(message.data()), message.size());
}

struct Signed {
  PublicKey key;
  Signature signature;
};

Signed sign(const std::string& data, bool prehashed) {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> gen(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
  EVP_PKEY_keygen_init(gen.get());
  EVP_PKEY_keygen(gen.get(), &raw);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(raw, EVP_PKEY_free);
  Signed s;
  std::size_t len = s.key.key.size();
  EVP_PKEY_get_raw_public_key(pkey.get(), s.key.key.data(), &len);
  s.signature.prehashed = prehashed;
  std::string message = data;
  // In this mode the signature covers the 64-byte digest instead of the data itself.
  if (prehashed) {
    unsigned char digest[64];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_blake2b512(), nullptr);
    message.assign(reinterpret_cast<char*>(digest), n);
  }
  ed25519_sign(pkey.get(), message, s.signature.signature);
  s.signature.trusted_comment = "timestamp:0";
  // The second signature covers the first one's 64 bytes followed by the 11-byte comment, 75 bytes
  // in all, so both must be final before this point.
  std::string global(s.signature.signature.begin(), s.signature.signature.end());
  ed25519_sign(pkey.get(), global + s.signature.trusted_comment, s.signature.global_signature);
  return s;
}

void BM_VerifySignature(benchmark::State& state) {
  const bool prehashed = state.range(1) != 0;
  const std::string data = release_bytes(static_cast<std::size_t>(state.range(0)));
  const Signed s = sign(data, prehashed);
  for (auto _ : state) {
    auto verified = zarp::updater::verify_signature(s.key, s.signature, data);
    if (!verified.ok()) state.SkipWithError(verified.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetLabel(prehashed ? "prehashed ED" : "legacy Ed");
}
BENCHMARK(BM_VerifySignature)->Args({64 << 20, 1})->Args({64 << 20, 0})->Unit(benchmark::kMillisecond);

void BM_Gunzip(benchmark::State& state) {
  const std::string program = release_bytes(static_cast<std::size_t>(state.range(0)));
  // The bound is for zlib's smaller wrapper; the extra 64 bytes leave room for the gzip header and
  // trailer, so the single Z_FINISH call can complete.
  uLongf size = compressBound(program.size()) + 64;
  std::string archive(size, '\0');
  z_stream z{};
  // Adding 16 to the window bits selects a gzip wrapper.
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(program.data()));
  z.avail_in = static_cast<uInt>(program.size());
  z.next_out = reinterpret_cast<Bytef*>(archive.data());
  z.avail_out = static_cast<uInt>(archive.size());
  deflate(&z, Z_FINISH);
  archive.resize(z.total_out);
  deflateEnd(&z);
  for (auto _ : state) {
    auto out = zarp::updater::gunzip(archive, program.size());
    if (!out.ok()) state.SkipWithError(out.error().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Gunzip)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
