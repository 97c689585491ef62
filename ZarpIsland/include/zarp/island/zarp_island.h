/* The C interface of the native UI module (ZarpIsland): the only way the core
 * reaches the island, the tray panel and the permission guide. Texts are
 * NUL-terminated UTF-8 JSON; a text passed in belongs to the caller and is
 * read during the call only; a text the module returns is released with
 * zarp_island_free_string. Every function runs on the main thread except
 * zarp_island_agent_session (a blocking worker; it waits for the module's
 * answer), zarp_tray_update (copies its text and continues on the module's
 * main queue), zarp_permission_status (any thread) and the recorder's reply
 * to a stop (made on the thread that mixed the tracks).
 *
 * The program opens the module (ZarpIsland, Qt Quick) with the first call that
 * needs it (src/native/module); the core's unit tests link the stand-in of
 * ZarpIsland/fake (docs/native-bridge.md). */
#ifndef ZARP_ISLAND_ZARP_ISLAND_H
#define ZARP_ISLAND_ZARP_ISLAND_H

#include <stdbool.h>
#include <stdint.h>

/* The module is built with hidden symbols; these are the ones it exports. */
#if defined(__GNUC__)
#define ZARP_NATIVE_EXPORT __attribute__((visibility("default")))
#else
#define ZARP_NATIVE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A callback the core installs: one JSON text, read during the call only. */
typedef void (*ZarpHostCallback)(const char* json);

/* Island. */
ZARP_NATIVE_EXPORT void zarp_island_install(ZarpHostCallback callback);
ZARP_NATIVE_EXPORT void zarp_island_update(const char* snapshot_json);
ZARP_NATIVE_EXPORT void zarp_island_ack(const char* ack_json);
ZARP_NATIVE_EXPORT char* zarp_island_preferences(const char* request_json); /* null: unavailable */
ZARP_NATIVE_EXPORT void zarp_island_free_string(char* text);
ZARP_NATIVE_EXPORT void zarp_island_open_agent(const char* json);
ZARP_NATIVE_EXPORT char* zarp_island_agent_session(const char* request_json); /* blocks; null: unavailable */
ZARP_NATIVE_EXPORT void zarp_island_destroy(void);

/* Tray panel. The panel hangs under (or, in the lower half of the screen,
 * above) its anchor: the status item's place on screen, in the desktop's
 * pixels. The shell passes the tray host's geometry of the icon when the
 * host gives one, else a 1x1 rectangle at the pointer of the click. */
typedef struct ZarpScreenRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} ZarpScreenRect;

ZARP_NATIVE_EXPORT void zarp_tray_install(ZarpHostCallback callback);
ZARP_NATIVE_EXPORT void zarp_tray_update(const char* tray_data_json);
/* Shows the panel at `anchor`, or hides it when it shows; null does nothing.
 * Main thread; the rectangle is read during the call only. */
ZARP_NATIVE_EXPORT void zarp_tray_toggle(const ZarpScreenRect* anchor);
ZARP_NATIVE_EXPORT void zarp_tray_hide(void);

/* Permissions: 0 not determined, 1 granted, 2 denied, anything else unknown.
 * The kinds: "accessibility", "screen-recording", "system-audio",
 * "microphone", "location", "reminders", "notifications". The callback hears
 * a later change as {"kind":"location","status":1}. */
ZARP_NATIVE_EXPORT void zarp_permission_install(ZarpHostCallback callback);
ZARP_NATIVE_EXPORT int32_t zarp_permission_status(const char* kind);
/* Asks for the permission where this desktop can and calls `completion`
 * exactly once, on the main thread, with `context` and the status: for
 * "location" when GeoClue's agent has answered, or after 10 s with the
 * status as it stands (a later answer then comes as a change); for
 * "microphone" once the status is read; for every other kind with 3 before
 * returning. A location prompt started while another waits completes the
 * older one first, with the status as it stands. Main thread. */
typedef void (*ZarpPermissionCompletion)(void* context, int32_t status);
ZARP_NATIVE_EXPORT void zarp_permission_prompt(const char* kind, void* context, ZarpPermissionCompletion completion);
/* Opens GNOME's settings at the kind's page ("location", "microphone",
 * "notifications") and a panel under their window with the caller's texts
 * (JSON: title, hint, appName, permission?, done, granted, close); when it
 * ends it reports the status once through the permission callback. False,
 * with nothing shown, for bad texts, another kind, or without
 * gnome-control-center on PATH. A guide already open ends first. Main
 * thread. */
ZARP_NATIVE_EXPORT bool zarp_permission_guide(const char* kind, const char* texts_json);

/* Plugin power: `callback(true)` when the machine is going to sleep,
 * `callback(false)` when it has woken (logind's PrepareForSleep, whose flag
 * means the same). One meaning everywhere: true = going to sleep. Only the
 * first install takes effect; the install itself calls nothing. Main thread;
 * the callback runs there. */
typedef void (*ZarpPowerCallback)(bool going_to_sleep);
ZARP_NATIVE_EXPORT void zarp_plugin_power_install(ZarpPowerCallback callback);

/* The host's own windows (the shell's GTK windows: main, onboarding,
 * plugin windows) leave a full-screen capture as the module's own do. The
 * module calls `callback(true)` on the main thread before it grabs the
 * screens: the host hides its shown windows through its toolkit and answers
 * how many it hid; `callback(false)` after the grab shows them again as they
 * were. X11 cannot leave a client's windows out of a grab of the root
 * window, and windows unmapped behind their toolkit's back lose its state. */
typedef int32_t (*ZarpOwnWindowsCallback)(bool hide);
ZARP_NATIVE_EXPORT void zarp_capture_own_windows_install(ZarpOwnWindowsCallback callback);

/* Plugin cards: the core pushes its whole list of cards (a JSON array of
 * {id, instance, workspaceEpoch, revision, projection: {surface, title, text,
 * deadline?, actions: [{command, label}]}}); one bad card refuses the update.
 * The tray panel draws the cards of "tray", the island those of "island". A
 * pressed button goes to the surfaces callback as {"id", "instance",
 * "workspaceEpoch", "revision", "surface", "command"}. Main thread. */
ZARP_NATIVE_EXPORT void zarp_plugin_surfaces_install(ZarpHostCallback callback);
ZARP_NATIVE_EXPORT void zarp_plugin_surfaces_update(const char* cards_json);

/* Recorder: at most one recording. Each start and stop is answered exactly
 * once through the reply function with the request's identifier and one
 * compact JSON text, read during the call only: {"systemAudio":bool} for a
 * start, {"path":text,"durationMs":int,"systemAudio":bool,"incomplete":bool}
 * for a stop, {"error":text} for every failure. A start and a refused stop
 * answer on the main thread; a stop's answer comes after the mix, from the
 * mixing thread. The tracks go beside the output as "<stem>.microphone.caf"
 * and "<stem>.system.caf"; the mix is 16 kHz mono AAC at 32 kbit/s in the
 * container of the output's extension. */
typedef void (*ZarpRecorderReply)(uint64_t request_id, const char* json);
ZARP_NATIVE_EXPORT void zarp_recorder_start(uint64_t request_id, const char* output_path, bool system_audio,
                                            ZarpRecorderReply reply);
ZARP_NATIVE_EXPORT bool zarp_recorder_set_paused(bool paused); /* false: nothing records */
ZARP_NATIVE_EXPORT void zarp_recorder_stop(uint64_t request_id, ZarpRecorderReply reply);
ZARP_NATIVE_EXPORT void zarp_recorder_cancel(void);

/* Dictation: one at a time. command "start", "stop", "cancel" (any other
 * text only reads), the caller's session and, for a start, the locale. The
 * answer is the status {"session","state","text","error","level"}, released
 * with zarp_chat_speech_free. */
ZARP_NATIVE_EXPORT char* zarp_chat_speech(const char* command, const char* session, const char* locale);
ZARP_NATIVE_EXPORT void zarp_chat_speech_free(char* text);

/* Clipboard history. Both copy their text at once, queue the work on the
 * module's main thread and return; any thread may call them, and they run in
 * the order of the calls. configure takes {"active":bool,"dir":text|null}:
 * recording into the absolute folder `dir` while active (a new folder stops
 * the old history first), stopped otherwise; text that does not decode is
 * ignored. clear takes the history folder's absolute path as plain text (not
 * JSON) and clears that folder only when it is the one last configured. */
ZARP_NATIVE_EXPORT void zarp_clipboard_configure(const char* config_json);
ZARP_NATIVE_EXPORT void zarp_clipboard_clear(const char* folder);

/* Float box. install (main thread, once; later calls change nothing) creates
 * the float box with the callback that takes every request (one compact JSON
 * object, read during the call only, made on the main thread). update takes
 * one update object from any thread, copies it and applies it on the main
 * thread in the order of the calls; updates before the install are dropped. */
ZARP_NATIVE_EXPORT void zarp_floatbox_install(ZarpHostCallback callback);
ZARP_NATIVE_EXPORT void zarp_floatbox_update(const char* update_json);

#ifdef __cplusplus
}
#endif

#endif
