/* The headset library's C entry: what a headset's platform glue (an
 * Android activity's native side) calls to run obl in the headset's OpenXR
 * runtime. The library is the whole app: the scenes, the content sync, the
 * video and sound, the OpenXR host; the glue gives it a data folder, where
 * its log lines and sound blocks go, and the Android calls it may make.
 *
 * Life cycle: obl_headset_create, then obl_headset_run on the thread that
 * owns the OpenXR session (it returns when the runtime ends the session or
 * after obl_headset_request_exit), then obl_headset_destroy. Every call but
 * obl_headset_request_exit and obl_headset_version belongs on that thread.
 * A handle that was destroyed, or never made, is refused with
 * OBL_HEADSET_UNKNOWN_HANDLE instead of being used.
 *
 * Strings are UTF-8 and copied during the call; callbacks receive strings
 * that live for the call only. The API token is a secret: it is never
 * logged. */
#ifndef OBL_HEADSET_H
#define OBL_HEADSET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define OBL_HEADSET_API __attribute__((visibility("default")))
#else
#define OBL_HEADSET_API
#endif

/* Results of the calls. */
#define OBL_HEADSET_OK 0
/* A required argument is null or a field is out of range; nothing changed. */
#define OBL_HEADSET_BAD_ARGUMENT 1
/* The handle is not a live one (destroyed already, or never created). */
#define OBL_HEADSET_UNKNOWN_HANDLE 2
/* The call does not fit the handle's state (run while running, destroy
 * while running, run after the run). */
#define OBL_HEADSET_WRONG_STATE 3
/* No OpenXR runtime, or it refused the instance or session; the reason went
 * to the log sink. */
#define OBL_HEADSET_NO_RUNTIME 4
/* The runtime went away during the run (the reason went to the log sink). */
#define OBL_HEADSET_RUNTIME_LOST 5

typedef struct obl_headset obl_headset;

/* Levels of the log sink. */
#define OBL_HEADSET_LOG_INFO 0
#define OBL_HEADSET_LOG_WARNING 1
#define OBL_HEADSET_LOG_ERROR 2

/* One log line; may be called from any of the library's threads, one call
 * at a time. */
typedef void (*obl_headset_log_fn)(void* user, int level, const char* line);

/* One block of the sound mix: `frames` interleaved frames of `channels`
 * 32-bit floats at `sample_rate` (48000 Hz stereo, 480 frames). Called on the
 * library's audio thread; a sink that stands for a device blocks until the
 * device wants the next block, which paces the mix. */
typedef void (*obl_headset_sound_fn)(void* user, const float* samples, size_t frames, int channels, int sample_rate);

/* An argument of a Java call: a text or an int. */
typedef struct obl_java_arg {
    int is_text;
    const char* text;
    int32_t number;
} obl_java_arg;

/* The Android calls the app makes (wake lock, foreground service, build
 * version, storage permission), in JNI's terms: a reference is a nonzero
 * handle of the glue's own (0 is Java's null), given back once through
 * release. Each call returns 0, or nonzero when Java threw, with the
 * exception's text in `error` (at most `error_size` bytes with its NUL).
 * Called on the run's thread. */
typedef struct obl_android_bridge {
    void* user;
    int (*find_class)(void* user, const char* class_name, uint64_t* out, char* error, size_t error_size);
    int (*get_static_object_field)(void* user, uint64_t cls, const char* name, uint64_t* out, char* error,
                                   size_t error_size);
    int (*get_static_int_field)(void* user, uint64_t cls, const char* name, int32_t* out, char* error,
                                size_t error_size);
    /* `kind`: 0 void, 1 bool (into *out_int), 2 int (into *out_int), 3
     * object (into *out_object). `is_static`: `target` is a class. */
    int (*call_method)(void* user, uint64_t target, int is_static, const char* name, const obl_java_arg* args,
                       size_t arg_count, int kind, int32_t* out_int, uint64_t* out_object, char* error,
                       size_t error_size);
    int (*check_self_permission)(void* user, const char* permission, int32_t* granted, char* error, size_t error_size);
    int (*request_permission)(void* user, const char* permission, char* error, size_t error_size);
    void (*release)(void* user, uint64_t reference);
} obl_android_bridge;

typedef struct obl_headset_config {
    /* sizeof(obl_headset_config), so that later fields can be added. */
    size_t size;
    /* The app's persistent data folder (the videos, the local manifest). */
    const char* data_dir;
    /* The content server, e.g. "https://inhalte.example:8443". */
    const char* base_url;
    /* The API token; may be null or empty where the server needs none. */
    const char* api_token;
    /* Trust anchors for a server with its own certificate authority, or null. */
    const char* ca_file;
    /* The spoken clips' folder (DIR/oefen/lob.wav …), or null. */
    const char* sounds_dir;
    obl_headset_log_fn log;
    void* log_user;
    /* Null: the mix is paced to real time and goes nowhere. */
    obl_headset_sound_fn sound;
    void* sound_user;
    /* Null: every Android call fails as "no Android bridge". */
    const obl_android_bridge* android;
} obl_headset_config;

/* "MAJOR.MINOR.PATCH". */
OBL_HEADSET_API const char* obl_headset_version(void);

/* Makes a handle; the runtime is not touched until obl_headset_run. */
OBL_HEADSET_API int obl_headset_create(const obl_headset_config* config, obl_headset** out);

/* Runs the app in the system's OpenXR runtime from the start scene until the
 * runtime ends the session or an exit was requested and the session ended.
 * Once per handle. */
OBL_HEADSET_API int obl_headset_run(obl_headset* headset);

/* Asks a run to end: the session is asked to end, and the sync's clean-up
 * runs. Any thread; before the run it makes the run end at once. */
OBL_HEADSET_API int obl_headset_request_exit(obl_headset* headset);

/* Frees the handle; refused while it runs. */
OBL_HEADSET_API int obl_headset_destroy(obl_headset* headset);

#ifdef __cplusplus
}
#endif

#endif /* OBL_HEADSET_H */
