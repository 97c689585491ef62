/* Drives the calendar library's C interface as the native module's bindings
 * do: the handshake, then requests copied into library buffers, answers and
 * errors read and released. Built with AddressSanitizer: a buffer not
 * released, released twice or read past its end fails the run. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarp/calendar/ffi/calendar_core.h"

/* Failed checks are counted rather than ending the run, so one run reports them all; main turns
   the count into the exit code. */
static int failures = 0;

/* The do/while wrapper makes the macro a single statement, which lets it stand as the body of the
   unbraced loops in handshake. */
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

typedef CoreBuffer (*JsonFunction)(CoreBuffer, CallStatus*);

/* Whoever receives an Outcome owns text and must free it; the library's own buffers are already
   released by then. */
typedef struct Outcome {
  int code;
  char* text;         /* answer (code 0), detail (code 1) or message (code 2); malloc'ed, NUL-terminated */
  uint64_t error_len; /* byte length of errorBuf as the library gave it */
} Outcome;

/* The called function frees its request, so a string literal must be copied into a library buffer
   first. Lengths in these tests stay at or below 65537, well within int32_t. */
static CoreBuffer to_buffer(const char* bytes, size_t len) {
  BorrowedBytes borrowed = {(int32_t)len, (const uint8_t*)bytes};
  CallStatus ignored = {0, {0, 0, NULL}};
  return zarp_calendar_core_buffer_from_bytes(borrowed, &ignored);
}

static char* copy_text(const uint8_t* data, size_t len) {
  char* out = malloc(len + 1);
  /* An empty buffer has null data, and memcpy must not be given a null pointer even for zero
     bytes. */
  if (len) memcpy(out, data, len);
  out[len] = '\0';
  return out;
}

/* Each byte is widened before the shift: a uint8_t would be promoted to int, and 0x80 shifted left
   by 24 does not fit a signed 32-bit int. */
static uint32_t be32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

/* Calls a function with the bytes and reads its outcome, releasing every
 * buffer the library handed out. */
static Outcome call_bytes(JsonFunction function, const char* bytes, size_t len) {
  /* Success does not write the status, so it has to start at code 0 with an empty error buffer. */
  CallStatus status = {0, {0, 0, NULL}};
  /* The request is not freed here, because the function takes it over on success and failure
     alike. */
  CoreBuffer answer = function(to_buffer(bytes, len), &status);
  Outcome out = {status.code, NULL, status.errorBuf.len};
  CallStatus ignored = {0, {0, 0, NULL}};
  if (status.code == ZARP_CALL_SUCCESS) {
    CHECK(status.errorBuf.data == NULL && status.errorBuf.len == 0);
    out.text = copy_text(answer.data, answer.len);
  } else {
    /* A failed call must hand back no answer, so the error buffer is the only one holding memory. */
    CHECK(answer.capacity == 0 && answer.len == 0 && answer.data == NULL);
    if (status.code == ZARP_CALL_ERROR) {
      CHECK(status.errorBuf.len >= 8);
      CHECK(be32(status.errorBuf.data) == 1);
      /* The second number counts the detail alone, without the 8 bytes in front: 27 bytes in total
         mean a detail of 19. */
      CHECK(be32(status.errorBuf.data + 4) == status.errorBuf.len - 8);
      out.text = copy_text(status.errorBuf.data + 8, status.errorBuf.len - 8);
    } else {
      /* Code 2 carries its message without the 8-byte head, so the copy starts at the first byte. */
      out.text = copy_text(status.errorBuf.data, status.errorBuf.len);
    }
    /* Released only after the text has been copied out of it. */
    zarp_calendar_core_buffer_free(status.errorBuf, &ignored);
  }
  /* Runs for both outcomes; after a failure the data is null and the release does nothing. */
  zarp_calendar_core_buffer_free(answer, &ignored);
  return out;
}

/* Length comes from strlen, so a request with an embedded zero byte or without a terminator needs
   call_bytes. */
static Outcome call_text(JsonFunction function, const char* text) { return call_bytes(function, text, strlen(text)); }

/* Code and text must both match exactly, so key order and number formatting in the answers are
   pinned as well. */
static void expect(JsonFunction function, const char* request, int code, const char* text) {
  Outcome out = call_text(function, request);
  if (out.code != code || strcmp(out.text, text) != 0) {
    fprintf(stderr, "request %s\n  gave %d \"%s\"\n  want %d \"%s\"\n", request, out.code, out.text, code, text);
    ++failures;
  }
  free(out.text);
}

static void handshake(void) {
  /* The literal is deliberate in effect: comparing with the header's macro would still pass if the
     macro changed. */
  CHECK(zarp_calendar_core_contract_version() == 30);
  CHECK(zarp_calendar_core_checksum_chunk_search_items_json() == ZARP_CALENDAR_CORE_CHECKSUM_CHUNK_SEARCH_ITEMS_JSON);
  CHECK(zarp_calendar_core_checksum_fuse_rankings_json() == ZARP_CALENDAR_CORE_CHECKSUM_FUSE_RANKINGS_JSON);
  CHECK(zarp_calendar_core_checksum_plan_local_json() == ZARP_CALENDAR_CORE_CHECKSUM_PLAN_LOCAL_JSON);
  CHECK(zarp_calendar_core_checksum_project_island_json() == ZARP_CALENDAR_CORE_CHECKSUM_PROJECT_ISLAND_JSON);
  CHECK(zarp_calendar_core_checksum_score_decision_json() == ZARP_CALENDAR_CORE_CHECKSUM_SCORE_DECISION_JSON);
  /* Five different signatures, five different values. */
  uint16_t values[5] = {ZARP_CALENDAR_CORE_CHECKSUM_CHUNK_SEARCH_ITEMS_JSON,
                        ZARP_CALENDAR_CORE_CHECKSUM_FUSE_RANKINGS_JSON, ZARP_CALENDAR_CORE_CHECKSUM_PLAN_LOCAL_JSON,
                        ZARP_CALENDAR_CORE_CHECKSUM_PROJECT_ISLAND_JSON,
                        ZARP_CALENDAR_CORE_CHECKSUM_SCORE_DECISION_JSON};
  /* Starting j at i + 1 compares each of the 10 pairs once. */
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) CHECK(values[i] != values[j]);
}

static void buffers(void) {
  CallStatus status = {0, {0, 0, NULL}};
  CoreBuffer empty = zarp_calendar_core_buffer_from_bytes((BorrowedBytes){0, NULL}, &status);
  CHECK(empty.capacity == 0 && empty.len == 0 && empty.data == NULL);
  CoreBuffer copy = to_buffer("abc", 3);
  /* Capacity is only required to cover the length, so the check does not demand equality. */
  CHECK(copy.len == 3 && copy.capacity >= 3 && memcmp(copy.data, "abc", 3) == 0);
  zarp_calendar_core_buffer_free(copy, &status);
  zarp_calendar_core_buffer_free(empty, &status);
  /* Neither making nor releasing a buffer may write the status. */
  CHECK(status.code == 0 && status.errorBuf.data == NULL);
}

/* A timer with nothing remaining, whose answer below has the phase ready and progress 1.0. */
#define ISLAND_OK "{\"nowMs\":0,\"remainingMs\":0,\"durationMs\":60000,\"status\":\"idle\"}"
#define ISLAND_ANSWER                                                                                                 \
  "{\"phase\":\"ready\",\"remainingMs\":0,\"progress\":1.0,\"clock\":\"00:00\",\"meetingInMs\":null,\"meetingSoon\":" \
  "false}"

static void size_limit(void) {
  /* Repeats the limit in kIslandTexts, which sits in a C++ header that C cannot include; change
     both together. */
  const size_t limit = 65536;
  char* request = malloc(limit + 1);
  /* Exactly the limit: a valid request padded with white space is read. */
  memset(request, ' ', limit);
  /* Copied without its terminating zero, which would otherwise sit among the padding and spoil the
     JSON. */
  memcpy(request, ISLAND_OK, strlen(ISLAND_OK));
  Outcome at_limit = call_bytes(zarp_calendar_core_fn_project_island_json, request, limit);
  CHECK(at_limit.code == 0 && strcmp(at_limit.text, ISLAND_ANSWER) == 0);
  free(at_limit.text);
  /* One byte more is refused before parsing, JSON or not. */
  Outcome over = call_bytes(zarp_calendar_core_fn_project_island_json, request, limit + 1);
  CHECK(over.code == 1 && strcmp(over.text, "Island request is too large") == 0);
  free(over.text);
  /* Text that is not JSON still gets the size refusal, which shows that the size is checked before
     parsing. */
  memset(request, 'x', limit + 1);
  over = call_bytes(zarp_calendar_core_fn_project_island_json, request, limit + 1);
  CHECK(over.code == 1 && strcmp(over.text, "Island request is too large") == 0);
  free(over.text);
  /* The decision function has the same limit. */
  memset(request, ' ', limit + 1);
  over = call_bytes(zarp_calendar_core_fn_score_decision_json, request, limit + 1);
  CHECK(over.code == 1 && strcmp(over.text, "Decision scores are too large") == 0);
  free(over.text);
  free(request);
}

static void reading(void) {
  JsonFunction island = zarp_calendar_core_fn_project_island_json;
  /* An empty request reaches the function as a null buffer and counts as a reading fault. */
  expect(island, "", 1, "Invalid island JSON");
  expect(island, "{", 1, "Invalid island JSON");
  expect(island, ISLAND_OK " \n\t", 0, ISLAND_ANSWER);
  /* White space may follow the object, as in the case above, but no other character may. */
  expect(island, ISLAND_OK "x", 1, "Invalid island JSON");
  expect(island, "{\"extra\":[1,2],\"nowMs\":0,\"remainingMs\":0,\"durationMs\":60000,\"status\":\"idle\"}", 0,
         ISLAND_ANSWER);
  /* A repeated known key is refused rather than resolved to its first or last value. */
  expect(island, "{\"nowMs\":0,\"nowMs\":1,\"remainingMs\":0,\"durationMs\":60000,\"status\":\"idle\"}", 1,
         "Invalid island JSON");
  /* A repeated key the record does not know is as harmless as the key itself. */
  expect(island, "{\"x\":1,\"x\":2,\"nowMs\":0,\"remainingMs\":0,\"durationMs\":60000,\"status\":\"idle\"}", 0,
         ISLAND_ANSWER);
  /* The time must be a whole number, so 1.5 is already a reading fault. */
  expect(island, "{\"nowMs\":1.5,\"remainingMs\":0,\"durationMs\":60000,\"status\":\"idle\"}", 1,
         "Invalid island JSON");
  /* Zero reads correctly as a number and fails only in the timer's own check, hence the different
     text. */
  expect(island, "{\"nowMs\":0,\"remainingMs\":0,\"durationMs\":0,\"status\":\"idle\"}", 1,
         "Invalid island timer snapshot");

  /* The encoded error of "Invalid island JSON" is exactly 27 bytes. */
  CallStatus status = {0, {0, 0, NULL}};
  CoreBuffer answer = island(to_buffer("nope", 4), &status);
  CHECK(status.code == 1 && status.errorBuf.len == 27);
  /* Case number 1, then the detail length 19; with the 8 bytes of the head that makes 27. */
  static const uint8_t head[8] = {0, 0, 0, 1, 0, 0, 0, 19};
  CHECK(memcmp(status.errorBuf.data, head, 8) == 0 && memcmp(status.errorBuf.data + 8, "Invalid island JSON", 19) == 0);
  zarp_calendar_core_buffer_free(status.errorBuf, &status);
  zarp_calendar_core_buffer_free(answer, &status);

  /* These requests are well-formed JSON of the wrong shape: an array in place of the object, a
     number as an id, missing fields, and null for a list. */
  expect(zarp_calendar_core_fn_chunk_search_items_json, "[]", 1, "Invalid search items JSON");
  expect(zarp_calendar_core_fn_fuse_rankings_json, "{\"lists\":[[1]]}", 1, "Invalid rankings JSON");
  expect(zarp_calendar_core_fn_plan_local_json, "{\"schemaVersion\":1}", 1, "Invalid planner JSON");
  expect(zarp_calendar_core_fn_score_decision_json, "{\"type\":\"choice\",\"options\":null}", 1,
         "Invalid decision JSON");
}

static void answers(void) {
  expect(zarp_calendar_core_fn_chunk_search_items_json,
         "{\"items\":[{\"kind\":\"note\",\"id\":\"n\",\"title\":\"T\"}]}", 0,
         "[{\"kind\":\"note\",\"itemId\":\"n\",\"index\":0,\"text\":\"T\",\"hash\":"
         "\"0638d166ffd31e5c5c2e43ad9a10585d468ec908d848cf3c169c6d395e38ada4\"}]");
  expect(zarp_calendar_core_fn_chunk_search_items_json, "{\"items\":[{\"kind\":\"event\",\"id\":\"n\"}]}", 1,
         "Invalid search item");
  /* Both ids come first once and second once, so each scores 1/61 + 1/62 = 0.0325224748...; the
     tie is listed with a before b. */
  expect(zarp_calendar_core_fn_fuse_rankings_json, "{\"lists\":[[\"a\",\"b\"],[\"b\",\"a\"]]}", 0,
         "[{\"id\":\"a\",\"score\":0.03252247488101534},{\"id\":\"b\",\"score\":0.03252247488101534}]");
  /* The scores are a softmax of the logits 0 and 1: 1 / (1 + e) is about 0.2689 and e / (1 + e)
     about 0.7311, so b is selected. */
  expect(zarp_calendar_core_fn_score_decision_json,
         "{\"type\":\"choice\",\"options\":[{\"id\":\"a\",\"logit\":0},{\"id\":\"b\",\"logit\":1}]}", 0,
         "{\"type\":\"choice\",\"selected\":\"b\",\"scores\":[{\"id\":\"a\",\"score\":0.26894143},{\"id\":\"b\","
         "\"score\":0.7310586}]}");
  /* The literal is split after the dash's last byte because a hex escape takes in all following
     hex digits: \x93 joined to 10 would be read as one escape. */
  expect(zarp_calendar_core_fn_score_decision_json, "{\"type\":\"noul\",\"options\":[{\"id\":\"a\",\"logit\":0}]}", 1,
         "Need 2\xE2\x80\x93"
         "10 scores");
  expect(zarp_calendar_core_fn_plan_local_json,
         "{\"schemaVersion\":1,\"message\":\"\xE5\x86\x99\xE6\x96\xB9\xE6\xA1\x88 1 \xE5\xB0\x8F\xE6\x97\xB6\","
         "\"today\":\"2026-03-14\",\"blocks\":[],\"tasks\":[],\"projects\":[],"
         "\"labels\":{\"workout\":\"W\",\"share\":\"S\",\"timebox\":\"B\",\"part\":\"P\",\"wrapUp\":\"U\"}}",
         0,
         "{\"schemaVersion\":1,\"outcome\":\"noWorkdays\",\"nextWeek\":false,\"blocks\":[],\"notes\":[],"
         "\"totalHours\":0.0,\"projectName\":null}");
  /* All fields are present and readable, so the refusal comes from the planner's check and not
     from the reader. */
  expect(zarp_calendar_core_fn_plan_local_json,
         "{\"schemaVersion\":2,\"message\":\"\",\"today\":\"2026-03-14\",\"blocks\":[],\"tasks\":[],\"projects\":[],"
         "\"labels\":{\"workout\":\"W\",\"share\":\"S\",\"timebox\":\"B\",\"part\":\"P\",\"wrapUp\":\"U\"}}",
         1, "Unsupported or oversized planner request");
}

int main(void) {
  handshake();
  buffers();
  size_limit();
  reading();
  answers();
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  /* Returns 1 rather than the count, since an exit status commonly keeps only 8 bits and 256
     failures would look like success. */
  return failures ? 1 : 0;
}
