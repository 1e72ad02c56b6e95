/* Two seconds of a held note from a factory preset, written as a 32-bit float stereo WAV.
 *
 *     cc library-example.c $(pkg-config --cflags --libs blorbs) -o library-example
 *     ./library-example bubbles.wav heavy-rain 7
 *
 * The same take as `blorbs-render --preset heavy-rain --seed 7 --length 2 --hold 1 --block 256
 * --format wav32f -o bubbles.wav`, sample for sample. */
#include <blorbs.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum
{
    rate = 48000,
    block = 256,
    seconds = 2
};

static void put32 (unsigned char* p, unsigned long v)
{
    p[0] = (unsigned char) v;
    p[1] = (unsigned char) (v >> 8);
    p[2] = (unsigned char) (v >> 16);
    p[3] = (unsigned char) (v >> 24);
}

static int writeWav (const char* path, const float* left, const float* right, long frames)
{
    /* RIFF, an 18-byte format chunk of IEEE floats, the frame count that floats need, the data. */
    unsigned char header[58];
    const unsigned long dataBytes = (unsigned long) frames * 8;
    FILE* file = fopen (path, "wb");
    long i;

    if (file == NULL)
        return 0;

    memset (header, 0, sizeof (header));
    memcpy (header, "RIFF", 4);
    put32 (header + 4, 50 + dataBytes);
    memcpy (header + 8, "WAVEfmt ", 8);
    put32 (header + 16, 18);
    header[20] = 3; /* IEEE float */
    header[22] = 2; /* channels */
    put32 (header + 24, rate);
    put32 (header + 28, rate * 8);
    header[32] = 8;
    header[34] = 32;
    memcpy (header + 38, "fact", 4);
    put32 (header + 42, 4);
    put32 (header + 46, (unsigned long) frames);
    memcpy (header + 50, "data", 4);
    put32 (header + 54, dataBytes);
    fwrite (header, 1, sizeof (header), file);

    for (i = 0; i < frames; ++i)
    {
        unsigned char frame[8];
        unsigned long bits;
        memcpy (&bits, &left[i], 4);
        put32 (frame, bits & 0xffffffffUL);
        memcpy (&bits, &right[i], 4);
        put32 (frame + 4, bits & 0xffffffffUL);
        fwrite (frame, 1, 8, file);
    }

    return fclose (file) == 0;
}

int main (int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "bubbles.wav";
    const char* preset = argc > 2 ? argv[2] : "heavy-rain";
    const long long seed = argc > 3 ? atoll (argv[3]) : 7;
    const long frames = (long) rate * seconds;
    float* left = malloc ((size_t) frames * sizeof (float));
    float* right = malloc ((size_t) frames * sizeof (float));
    blorbs_engine* engine;
    blorbs_status status;
    long done;

    if (blorbs_abi_version() != BLORBS_ABI_VERSION)
    {
        fprintf (stderr, "library-example: built for Blorbs ABI %d, running with %d\n", BLORBS_ABI_VERSION,
                 blorbs_abi_version());
        return 1;
    }

    engine = blorbs_create (rate, seed);

    if (engine == NULL || left == NULL || right == NULL)
    {
        fprintf (stderr, "library-example: cannot make an engine\n");
        return 1;
    }

    if ((status = blorbs_load_preset (engine, preset)) != BLORBS_OK)
    {
        fprintf (stderr, "library-example: %s: %s\n", preset, blorbs_status_text (status));
        return 2;
    }

    /* Middle C at velocity 100 from the first frame, released after a second. */
    blorbs_note_on (engine, 0, 60, 100);
    blorbs_note_off (engine, rate, 60);

    for (done = 0; done < frames; done += block)
    {
        const int n = frames - done < block ? (int) (frames - done) : block;
        blorbs_render (engine, left + done, right + done, n);
    }

    blorbs_destroy (engine);

    if (! writeWav (path, left, right, frames))
    {
        fprintf (stderr, "library-example: cannot write %s\n", path);
        return 1;
    }

    free (left);
    free (right);
    return 0;
}
