/* The calendar library's C interface: five pure JSON-in, JSON-out functions
 * (search chunking, rank fusion, the local planner, the island timer
 * projection, decision scoring) with library-owned buffers and a call status.
 *
 * Contract:
 * - Texts are UTF-8 JSON without a terminating zero byte.
 * - A function takes over its request buffer, whether it succeeds or not.
 *   On success it returns the answer in a new buffer (release it with
 *   zarp_calendar_core_buffer_free) and leaves the status at code 0. On
 *   failure it returns an empty buffer and fills the status; the caller
 *   releases status->errorBuf after reading it.
 * - Code 1: the function refused the request. errorBuf holds the error:
 *   the case number 1 (InvalidInput) as 4 big-endian bytes, the byte length
 *   of the detail text as 4 big-endian bytes, then the detail's UTF-8 bytes.
 *   Code 2: an unexpected failure inside the library; errorBuf holds its
 *   message as plain UTF-8 ("Unknown panic!" when it had none). Code 3
 *   (cancelled) is never produced.
 * - Bindings call zarp_calendar_core_contract_version and the five checksum
 *   functions once before the first call and refuse to go on unless they
 *   read ZARP_CALENDAR_CORE_CONTRACT_VERSION and the checksums below.
 * - The functions keep no state and may run on several threads at once. */
#ifndef ZARP_CALENDAR_CORE_H
#define ZARP_CALENDAR_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A byte buffer owned by the library; data is null only when capacity and
 * len are both 0, and len never exceeds capacity. */
typedef struct CoreBuffer {
  uint64_t capacity;
  uint64_t len;
  uint8_t* data;
} CoreBuffer;

/* Bytes lent by the caller for one call; len is not negative and data may
 * be null only when len is 0. */
typedef struct BorrowedBytes {
  int32_t len;
  const uint8_t* data;
} BorrowedBytes;

/* Set code to 0 and errorBuf to empty before a call. */
typedef struct CallStatus {
  int8_t code;
  CoreBuffer errorBuf;
} CallStatus;

enum { ZARP_CALL_SUCCESS = 0, ZARP_CALL_ERROR = 1, ZARP_CALL_UNEXPECTED_ERROR = 2, ZARP_CALL_CANCELLED = 3 };

#define ZARP_CALENDAR_CORE_CONTRACT_VERSION 30u
/* Derived from each function's name and signature (FNV-1a of
 * "<symbol>(CoreBuffer request)->CoreBuffer", its halves folded into 16
 * bits); the library checks its own values against these at compile time. */
#define ZARP_CALENDAR_CORE_CHECKSUM_CHUNK_SEARCH_ITEMS_JSON 0x8ea5u
#define ZARP_CALENDAR_CORE_CHECKSUM_FUSE_RANKINGS_JSON 0x22f5u
#define ZARP_CALENDAR_CORE_CHECKSUM_PLAN_LOCAL_JSON 0xefb0u
#define ZARP_CALENDAR_CORE_CHECKSUM_PROJECT_ISLAND_JSON 0xb920u
#define ZARP_CALENDAR_CORE_CHECKSUM_SCORE_DECISION_JSON 0x665cu

CoreBuffer zarp_calendar_core_fn_chunk_search_items_json(CoreBuffer request, CallStatus* status);
CoreBuffer zarp_calendar_core_fn_fuse_rankings_json(CoreBuffer request, CallStatus* status);
CoreBuffer zarp_calendar_core_fn_plan_local_json(CoreBuffer request, CallStatus* status);
CoreBuffer zarp_calendar_core_fn_project_island_json(CoreBuffer request, CallStatus* status);
CoreBuffer zarp_calendar_core_fn_score_decision_json(CoreBuffer request, CallStatus* status);

/* Releases a buffer the library handed out; does not write the status. */
void zarp_calendar_core_buffer_free(CoreBuffer buffer, CallStatus* status);
/* A new buffer holding a copy of the bytes; does not write the status. */
CoreBuffer zarp_calendar_core_buffer_from_bytes(BorrowedBytes bytes, CallStatus* status);

uint32_t zarp_calendar_core_contract_version(void);
uint16_t zarp_calendar_core_checksum_chunk_search_items_json(void);
uint16_t zarp_calendar_core_checksum_fuse_rankings_json(void);
uint16_t zarp_calendar_core_checksum_plan_local_json(void);
uint16_t zarp_calendar_core_checksum_project_island_json(void);
uint16_t zarp_calendar_core_checksum_score_decision_json(void);

#ifdef __cplusplus
}
#endif

#endif /* ZARP_CALENDAR_CORE_H */
