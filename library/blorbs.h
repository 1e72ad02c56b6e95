/* Blorbs: a stochastic water-bubble synthesiser, as a C library.
 *
 * An engine plays up to eight notes of bubbles at one sample rate. Everything about a take is fixed by
 * the sample rate, the seed, the parameter values, the notes and the number of frames asked for per
 * render call: the same calls give the same samples, bit for bit, on every machine, and the same
 * samples as the plug-in and blorbs-render (with its --block set to the frames per call).
 *
 * One engine belongs to one thread at a time: make every call for it from the same thread, or hold
 * your own lock. blorbs_render, blorbs_set_parameter, blorbs_get_parameter, blorbs_note_on,
 * blorbs_note_off, blorbs_all_notes_off, blorbs_midi and blorbs_set_seed never allocate, lock or
 * wait: they may be called on an audio thread. blorbs_create, blorbs_destroy, blorbs_load_preset,
 * blorbs_load_state, blorbs_save_state, blorbs_value_text and blorbs_read_value may allocate. Nothing
 * here throws, prints or exits. */
#ifndef BLORBS_H
#define BLORBS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* Raised whenever a program built against an older header could break with the new library; the
 * library's file name carries it too (libblorbs.so.1). Compare with blorbs_abi_version(). */
#define BLORBS_ABI_VERSION 1
#define BLORBS_VERSION "1.0.0"

#if defined(_WIN32)
#define BLORBS_API
#else
#define BLORBS_API __attribute__ ((visibility ("default")))
#endif

    typedef struct blorbs_engine blorbs_engine;

    typedef enum blorbs_status
    {
        BLORBS_OK = 0,
        BLORBS_ERROR_ARGUMENT = 1, /* a null pointer, a negative frame count, a note or byte out of range */
        BLORBS_ERROR_UNKNOWN_PARAMETER = 2, /* no parameter has that ID */
        BLORBS_ERROR_OUT_OF_RANGE = 3,      /* the value lies outside the parameter's range */
        BLORBS_ERROR_UNKNOWN_PRESET = 4,    /* no factory preset has that name */
        BLORBS_ERROR_BAD_STATE = 5,         /* not a Blorbs state block, or one refused as hostile */
        BLORBS_ERROR_QUEUE_FULL = 6,        /* too many events waiting for later frames */
        BLORBS_ERROR_NO_MEMORY = 7
    } blorbs_status;

    typedef enum blorbs_parameter_kind
    {
        BLORBS_PARAMETER_FLOAT = 0,
        BLORBS_PARAMETER_INT = 1,
        BLORBS_PARAMETER_SWITCH = 2 /* 0 off, 1 on */
    } blorbs_parameter_kind;

    typedef struct blorbs_parameter_info
    {
        const char* id;         /* "radius": what blorbs_set_parameter takes */
        const char* name;       /* "Radius": what hosts show */
        const char* panel_name; /* "Size": the panel's caption */
        const char* unit; /* "s", "m", "bubbles" or "": times in seconds, radii in metres, gains linear */
        blorbs_parameter_kind kind;
        float minimum, maximum, default_value;
        int decimals; /* digits after the point that the plug-in shows */
    } blorbs_parameter_info;

    BLORBS_API int blorbs_abi_version (void);
    BLORBS_API const char* blorbs_version (void);

    /* A description of a status, for messages. */
    BLORBS_API const char* blorbs_status_text (blorbs_status status);

    /* An engine at a sample rate from 8000 to 192000 Hz, every parameter at its default, voice i seeded
     * with seed + i. NULL when the rate is outside that or memory runs out. */
    BLORBS_API blorbs_engine* blorbs_create (double sample_rate, int64_t seed);
    BLORBS_API void blorbs_destroy (blorbs_engine* engine);

    /* The parameter table: 26 parameters, in the plug-in's host order. */
    BLORBS_API int blorbs_parameter_count (void);
    BLORBS_API blorbs_status blorbs_parameter_info_at (int index, blorbs_parameter_info* info);
    BLORBS_API int blorbs_parameter_index (const char* id); /* -1 when no parameter has the ID */

    /* A value in the parameter's own units, held as the plug-in holds it; outside the range it is
     * refused and nothing changes. It takes effect at the next render call (an envelope's at the next
     * note), as in the plug-in. */
    BLORBS_API blorbs_status blorbs_set_parameter (blorbs_engine* engine, const char* id, float value);
    BLORBS_API blorbs_status blorbs_get_parameter (const blorbs_engine* engine, const char* id, float* value);

    /* The factory bank. A preset sets every parameter: its own values, and the defaults for the rest. */
    BLORBS_API int blorbs_preset_count (void);
    BLORBS_API const char* blorbs_preset_name (int index); /* NULL past the end */
    BLORBS_API const char* blorbs_preset_slug (int index); /* "rain-on-a-pond" */
    BLORBS_API blorbs_status blorbs_load_preset (blorbs_engine* engine, const char* name_or_slug);

    /* A state block as the plug-in saves it (a .state file from the stand-alone or blorbs-render
     * --save-state). Read as hostile input: anything that is not a whole, well-formed Blorbs state within
     * its bounds is refused and nothing changes. */
    BLORBS_API blorbs_status blorbs_load_state (blorbs_engine* engine, const void* data, size_t size);

    /* A parameter's value as the plug-in's panel writes it, in UTF-8 ("5.0 mm", "100 ms", "0.30",
     * "32 bubbles", "on"). Writes at most size - 1 bytes and a NUL (nothing when size is 0) and returns
     * the whole text's length, as snprintf does; -1 when no parameter has the ID. */
    BLORBS_API int blorbs_value_text (const char* id, float value, char* text, size_t size);

    /* A value typed as the panel reads one ("5mm", "0.005", "100 ms", "0.1 s", "on"; a bare number in
     * the parameter's own unit), held to its range. Text that is not such a value is refused. */
    BLORBS_API blorbs_status blorbs_read_value (const char* id, const char* typed, float* value);

    /* The parameters as a state block that the plug-in, the stand-alone, blorbs-render --state and
     * blorbs_load_state read back to the same values: the block the plug-in itself saves holding these
     * values, byte for byte. Writes it to data when it fits in size and
     * returns its size in bytes (call with size 0 to learn it); 0 for a null engine. May allocate. */
    BLORBS_API size_t blorbs_save_state (const blorbs_engine* engine, void* data, size_t size);

    /* Reseeds every voice (voice i with seed + i); the streams go on from their new seeds. */
    BLORBS_API blorbs_status blorbs_set_seed (blorbs_engine* engine, int64_t seed);

    /* Events at a frame of the next render call (0 is its first frame; a later frame waits for later
     * calls). Notes are 0 to 127 on MIDI channel 1; velocity 1 to 127, and 0 releases the note as MIDI
     * does. The note number does not change the sound. */
    BLORBS_API blorbs_status blorbs_note_on (blorbs_engine* engine, int frame, int note, int velocity);
    BLORBS_API blorbs_status blorbs_note_off (blorbs_engine* engine, int frame, int note);

    /* Every note into its release, and the pedals up, on every channel. */
    BLORBS_API blorbs_status blorbs_all_notes_off (blorbs_engine* engine, int frame);

    /* Any MIDI message of one to three bytes (the sustain pedal, other channels, all-notes-off...). */
    BLORBS_API blorbs_status blorbs_midi (blorbs_engine* engine, int frame, const uint8_t* bytes,
                                          size_t size);

    /* Writes the next frames of stereo output into left and right (right may be NULL for mono: the left
     * mix alone), taking the events that fall within them. */
    BLORBS_API blorbs_status blorbs_render (blorbs_engine* engine, float* left, float* right, int frames);

#ifdef __cplusplus
}
#endif

#endif
