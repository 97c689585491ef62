/* The C interface of the native UI module (ZarpIsland): the only way the core
 * reaches the island, the tray panel and the permission guide. Texts are
 * NUL-terminated UTF-8 JSON; a text passed in belongs to the caller and is
 * read during the call only; a text the module returns is released with
 * zarp_island_free_string. Every function runs on the main thread except
 * zarp_island_agent_session (a blocking worker; it waits for the module's
 * answer), zarp_tray_update (copies its text and continues on the module's
 * main queue) and zarp_permission_status (any thread).
 *
 * The module itself arrives with the island; until then, and in unit tests,
 * the program links the stand-in of ZarpIsland/fake (docs/native-bridge.md). */
#ifndef ZARP_ISLAND_ZARP_ISLAND_H
#define ZARP_ISLAND_ZARP_ISLAND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A callback the core installs: one JSON text, read during the call only. */
typedef void (*ZarpHostCallback)(const char* json);

/* Island. */
void zarp_island_install(ZarpHostCallback callback);
void zarp_island_update(const char* snapshot_json);
void zarp_island_ack(const char* ack_json);
char* zarp_island_preferences(const char* request_json); /* null: unavailable */
void zarp_island_free_string(char* text);
void zarp_island_open_agent(const char* json);
char* zarp_island_agent_session(const char* request_json); /* blocks; null: unavailable */
void zarp_island_destroy(void);

/* Tray panel. */
void zarp_tray_install(ZarpHostCallback callback);
void zarp_tray_update(const char* tray_data_json);
void zarp_tray_hide(void);

/* Permissions: 0 not determined, 1 granted, 2 denied, anything else unknown. */
void zarp_permission_install(ZarpHostCallback callback);
int32_t zarp_permission_status(const char* kind);

#ifdef __cplusplus
}
#endif

#endif
