// The C interface of calendar_core.h over the JSON functions: buffers, the
// call status, the encoded error and the containment of unexpected failures.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "zarp/calendar/ffi/calendar_core.h"
#include "zarp/calendar/ffi/json_functions.h"

namespace zarp::calendar::ffi {
namespace {

// Both the C test and the fuzz target compare the first four error bytes with 1, so this number is
// part of the encoded form.
constexpr uint32_t kInvalidInputCase = 1;
// Stands in when an exception has an empty message and when the thrown object is not a
// std::exception at all.
constexpr const char* kUnknownPanic = "Unknown panic!";

// Hashes prefix, symbol and signature one after another, which equals hashing the joined text, so
// callers pass only the part after the prefix. Unsigned arithmetic wraps modulo 2^32 as the hash
// needs. The last step folds the halves: a hash of 0x12345678 would give 0x1234 ^ 0x5678 = 0x444c.
constexpr uint16_t checksum(std::string_view symbol) {
  uint32_t hash = 0x811c9dc5u;
  for (char c : std::string_view("zarp_calendar_core_fn_")) hash = (hash ^ static_cast<uint8_t>(c)) * 0x01000193u;
  for (char c : symbol) hash = (hash ^ static_cast<uint8_t>(c)) * 0x01000193u;
  for (char c : std::string_view("(CoreBuffer request)->CoreBuffer"))
    hash = (hash ^ static_cast<uint8_t>(c)) * 0x01000193u;
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xffffu));
}
// A changed name or hashed text without a matching header constant stops the build here. The
// signature is hashed as fixed text, so editing a function's real parameters does not change the
// value by itself.
static_assert(checksum("chunk_search_items_json") == ZARP_CALENDAR_CORE_CHECKSUM_CHUNK_SEARCH_ITEMS_JSON);
static_assert(checksum("fuse_rankings_json") == ZARP_CALENDAR_CORE_CHECKSUM_FUSE_RANKINGS_JSON);
static_assert(checksum("plan_local_json") == ZARP_CALENDAR_CORE_CHECKSUM_PLAN_LOCAL_JSON);
static_assert(checksum("project_island_json") == ZARP_CALENDAR_CORE_CHECKSUM_PROJECT_ISLAND_JSON);
static_assert(checksum("score_decision_json") == ZARP_CALENDAR_CORE_CHECKSUM_SCORE_DECISION_JSON);

CoreBuffer empty_buffer() { return CoreBuffer{0, 0, nullptr}; }

// Allocation failure is fatal, as everywhere in the library.
CoreBuffer buffer_of(std::string_view bytes) {
  // malloc(0) may return null, which the next check would treat as exhausted memory; returning
  // early also keeps null data tied to a zero length.
  if (bytes.empty()) return empty_buffer();
  auto* data = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr) std::abort();
  std::memcpy(data, bytes.data(), bytes.size());
  return CoreBuffer{bytes.size(), bytes.size(), data};
}

// Highest byte first, whatever the machine's byte order: 19 is written as 00 00 00 13 in hex.
void append_be32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xffu));
}

// The request buffer is released when the call ends, whatever its outcome.
struct TakenRequest {
  CoreBuffer buffer;
  ~TakenRequest() { std::free(buffer.data); }
  // The view borrows the buffer, so it must not outlive this object.
  std::string_view text() const {
    return buffer.data ? std::string_view(reinterpret_cast<const char*>(buffer.data), buffer.len) : std::string_view();
  }
};

using JsonFunction = Result<std::string> (*)(std::string_view);

// Ownership of the request moves into a local whose destructor also runs during unwinding. The
// answer is a separate string, copied into a malloc'ed buffer before the request is freed. Success
// leaves the status unwritten, so the caller's initial code 0 is what reports it.
CoreBuffer call(JsonFunction function, CoreBuffer request, CallStatus* status) {
  TakenRequest taken{request};
  // Building the error text lies inside the try too, so a std::bad_alloc there becomes code 2
  // instead of crossing the C boundary.
  try {
    Result<std::string> answer = function(taken.text());
    if (answer.ok()) return buffer_of(*answer);
    std::string error;
    append_be32(error, kInvalidInputCase);
    append_be32(error, static_cast<uint32_t>(answer.error().size()));
    error += answer.error();
    status->code = ZARP_CALL_ERROR;
    status->errorBuf = buffer_of(error);
  } catch (const std::exception& e) {
    // The text belongs to the exception, so it must be copied before this handler ends.
    const std::string_view message = e.what();
    status->code = ZARP_CALL_UNEXPECTED_ERROR;
    status->errorBuf = buffer_of(message.empty() ? kUnknownPanic : message);
  } catch (...) {
    status->code = ZARP_CALL_UNEXPECTED_ERROR;
    status->errorBuf = buffer_of(kUnknownPanic);
  }
  return empty_buffer();
}

}  // namespace
}  // namespace zarp::calendar::ffi

using namespace zarp::calendar::ffi;

extern "C" {

CoreBuffer zarp_calendar_core_fn_chunk_search_items_json(CoreBuffer request, CallStatus* status) {
  return call(chunk_search_items_json, request, status);
}
CoreBuffer zarp_calendar_core_fn_fuse_rankings_json(CoreBuffer request, CallStatus* status) {
  return call(fuse_rankings_json, request, status);
}
CoreBuffer zarp_calendar_core_fn_plan_local_json(CoreBuffer request, CallStatus* status) {
  return call(plan_local_json, request, status);
}
CoreBuffer zarp_calendar_core_fn_project_island_json(CoreBuffer request, CallStatus* status) {
  return call(project_island_json, request, status);
}
CoreBuffer zarp_calendar_core_fn_score_decision_json(CoreBuffer request, CallStatus* status) {
  return call(score_decision_json, request, status);
}

// Pairs with the malloc in buffer_of. Only the pointer counts, and free ignores null, so empty
// buffers may be passed.
void zarp_calendar_core_buffer_free(CoreBuffer buffer, CallStatus*) { std::free(buffer.data); }

CoreBuffer zarp_calendar_core_buffer_from_bytes(BorrowedBytes bytes, CallStatus*) {
  // The sign is tested before the cast to size_t, which would turn -1 into the largest possible
  // size.
  if (bytes.len <= 0 || bytes.data == nullptr) return empty_buffer();
  return buffer_of(std::string_view(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.len)));
}

uint32_t zarp_calendar_core_contract_version(void) { return ZARP_CALENDAR_CORE_CONTRACT_VERSION; }
uint16_t zarp_calendar_core_checksum_chunk_search_items_json(void) { return checksum("chunk_search_items_json"); }
uint16_t zarp_calendar_core_checksum_fuse_rankings_json(void) { return checksum("fuse_rankings_json"); }
uint16_t zarp_calendar_core_checksum_plan_local_json(void) { return checksum("plan_local_json"); }
uint16_t zarp_calendar_core_checksum_project_island_json(void) { return checksum("project_island_json"); }
uint16_t zarp_calendar_core_checksum_score_decision_json(void) { return checksum("score_decision_json"); }

}  // extern "C"
