// [blorbs~]: the engine as a Pure Data object, through the C library's interface. Two signal outlets
// (left, right) and one for replies to "get". Messages take effect at their logical time, to the
// sample, within the next block.
#include <blorbs.h>

#include <m_pd.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
t_class* blorbsClass = nullptr;

// The longest state file taken: a state is a few kilobytes.
constexpr off_t largestState = 16 * 1024 * 1024;

struct Blorbs
{
    t_object object;
    blorbs_engine* engine;
    t_canvas* canvas;
    t_outlet* left;
    t_outlet* right;
    t_outlet* replies;
    double blockStart; // the logical time at which the next block begins
    double rate;
    int64_t seed;
};

// Frames from the start of the next block to now, in logical time.
int frameNow (Blorbs* x)
{
    const auto frames = clock_gettimesincewithunits (x->blockStart, 1.0, 1);
    return frames > 0.0 ? (int) std::floor (frames + 0.5) : 0;
}

void refuse (Blorbs* x, const std::string& what, blorbs_status status)
{
    pd_error (x, "blorbs~: %s: %s", what.c_str(), blorbs_status_text (status));
}

// A new engine at the rate, holding every value and the seed of the one it replaces.
bool makeEngine (Blorbs* x, double rate)
{
    auto* engine = blorbs_create (rate, x->seed);

    if (engine == nullptr)
    {
        pd_error (x, "blorbs~: %g Hz: the sample rate must be 8000 to 192000", rate);
        return false;
    }

    if (x->engine != nullptr)
    {
        for (int i = 0; i < blorbs_parameter_count(); ++i)
        {
            blorbs_parameter_info info;
            float value;
            blorbs_parameter_info_at (i, &info);
            blorbs_get_parameter (x->engine, info.id, &value);
            blorbs_set_parameter (engine, info.id, value);
        }

        blorbs_destroy (x->engine);
    }

    x->engine = engine;
    x->rate = rate;
    return true;
}

bool ready (Blorbs* x)
{
    if (x->engine == nullptr)
        pd_error (x, "blorbs~: no engine (the sample rate must be 8000 to 192000)");

    return x->engine != nullptr;
}

void note (Blorbs* x, t_floatarg pitch, t_floatarg velocity)
{
    if (! ready (x))
        return;

    const auto p = (int) pitch, v = (int) velocity;
    auto status = BLORBS_ERROR_ARGUMENT;

    if (p == pitch && v == velocity)
        status = v > 0 ? blorbs_note_on (x->engine, frameNow (x), p, v)
                       : blorbs_note_off (x->engine, frameNow (x), p);

    if (status != BLORBS_OK)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "note %g %g", (double) pitch, (double) velocity);
        refuse (x, text, status);
    }
}

void list (Blorbs* x, t_symbol*, int argc, t_atom* argv)
{
    if (argc != 2 || argv[0].a_type != A_FLOAT || argv[1].a_type != A_FLOAT)
    {
        pd_error (x, "blorbs~: a list is a note: PITCH VELOCITY");
        return;
    }

    note (x, atom_getfloat (argv), atom_getfloat (argv + 1));
}

void set (Blorbs* x, t_symbol* id, t_floatarg value)
{
    if (! ready (x))
        return;

    if (const auto status = blorbs_set_parameter (x->engine, id->s_name, value); status != BLORBS_OK)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%g", (double) value);
        refuse (x, std::string ("set ") + id->s_name + " " + text, status);
    }
}

void get (Blorbs* x, t_symbol* id)
{
    if (! ready (x))
        return;

    float value;

    if (const auto status = blorbs_get_parameter (x->engine, id->s_name, &value); status != BLORBS_OK)
        return refuse (x, std::string ("get ") + id->s_name, status);

    t_atom reply;
    SETFLOAT (&reply, value);
    outlet_anything (x->replies, id, 1, &reply);
}

void preset (Blorbs* x, t_symbol* name)
{
    if (! ready (x))
        return;

    if (const auto status = blorbs_load_preset (x->engine, name->s_name); status != BLORBS_OK)
        refuse (x, std::string ("preset ") + name->s_name, status);
}

// A state file beside the patch or on Pd's search path: a regular file only, read to its size limit.
void state (Blorbs* x, t_symbol* name)
{
    if (! ready (x))
        return;

    char folder[MAXPDSTRING];
    char* file = nullptr;
    const auto fd = canvas_open (x->canvas, name->s_name, "", folder, &file, MAXPDSTRING, 1);
    const auto what = std::string ("state ") + name->s_name;

    if (fd < 0)
        return (void) pd_error (x, "blorbs~: %s: no such file", what.c_str());

    struct stat info;
    std::vector<char> bytes;

    if (fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > largestState)
    {
        close (fd);
        return (void) pd_error (x, "blorbs~: %s: not a state file", what.c_str());
    }

    bytes.resize ((size_t) info.st_size);
    size_t got = 0;

    while (got < bytes.size())
    {
        const auto n = read (fd, bytes.data() + got, bytes.size() - got);

        if (n <= 0)
            break;

        got += (size_t) n;
    }

    close (fd);

    if (got != bytes.size())
        return (void) pd_error (x, "blorbs~: %s: cannot read it", what.c_str());

    if (const auto status = blorbs_load_state (x->engine, bytes.data(), bytes.size()); status != BLORBS_OK)
        refuse (x, what, status);
}

void seed (Blorbs* x, t_floatarg value)
{
    x->seed = (int64_t) value;

    if (ready (x))
        blorbs_set_seed (x->engine, x->seed);
}

void sustain (Blorbs* x, bool down)
{
    const uint8_t pedal[] = { 0xb0, 0x40, (uint8_t) (down ? 127 : 0) };
    blorbs_midi (x->engine, frameNow (x), pedal, 3);
}

// Hold latches every note (the sustain pedal); letting go releases the notes no longer held.
void hold (Blorbs* x, t_floatarg on)
{
    if (ready (x))
        sustain (x, on != 0);
}

void panic (Blorbs* x)
{
    if (! ready (x))
        return;

    sustain (x, false);
    blorbs_all_notes_off (x->engine, frameNow (x));
}

t_int* perform (t_int* w)
{
    auto* x = reinterpret_cast<Blorbs*> (w[1]);
    auto* left = reinterpret_cast<t_sample*> (w[2]);
    auto* right = reinterpret_cast<t_sample*> (w[3]);
    const auto n = (int) w[4];

    if (x->engine == nullptr || blorbs_render (x->engine, left, right, n) != BLORBS_OK)
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0;

    // Messages from now until the next block fall at their offset from its start.
    x->blockStart = clock_getlogicaltime();
    return w + 5;
}

void dsp (Blorbs* x, t_signal** sp)
{
    if (sp[0]->s_sr != x->rate)
        makeEngine (x, sp[0]->s_sr);

    x->blockStart = clock_getlogicaltime();
    dsp_add (perform, 4, x, sp[0]->s_vec, sp[1]->s_vec, (t_int) sp[0]->s_n);
}

// [blorbs~ PRESET SEED], either or both.
void* create (t_symbol*, int argc, t_atom* argv)
{
    auto* x = reinterpret_cast<Blorbs*> (pd_new (blorbsClass));
    x->engine = nullptr;
    x->canvas = canvas_getcurrent();
    x->left = outlet_new (&x->object, &s_signal);
    x->right = outlet_new (&x->object, &s_signal);
    x->replies = outlet_new (&x->object, nullptr);
    x->blockStart = clock_getlogicaltime();
    x->rate = 0;
    x->seed = (int64_t) std::time (nullptr) ^ (int64_t) (intptr_t) x;
    t_symbol* presetName = nullptr;

    for (int i = 0; i < argc; ++i)
    {
        if (argv[i].a_type == A_SYMBOL)
            presetName = atom_getsymbol (argv + i);
        else if (argv[i].a_type == A_FLOAT)
            x->seed = (int64_t) atom_getfloat (argv + i);
    }

    makeEngine (x, sys_getsr() > 0 ? sys_getsr() : 48000.0);

    if (presetName != nullptr)
        preset (x, presetName);

    return x;
}

void destroy (Blorbs* x) { blorbs_destroy (x->engine); }
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void blorbs_tilde_setup (void)
{
    blorbsClass =
        class_new (gensym ("blorbs~"), reinterpret_cast<t_newmethod> (create),
                   reinterpret_cast<t_method> (destroy), sizeof (Blorbs), CLASS_DEFAULT, A_GIMME, A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (dsp), gensym ("dsp"), A_CANT, A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (note), gensym ("note"), A_FLOAT, A_FLOAT,
                     A_NULL);
    class_addlist (blorbsClass, reinterpret_cast<t_method> (list));
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (set), gensym ("set"), A_SYMBOL, A_FLOAT,
                     A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (get), gensym ("get"), A_SYMBOL, A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (preset), gensym ("preset"), A_SYMBOL, A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (state), gensym ("state"), A_SYMBOL, A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (seed), gensym ("seed"), A_FLOAT, A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (hold), gensym ("hold"), A_FLOAT, A_NULL);
    class_addmethod (blorbsClass, reinterpret_cast<t_method> (panic), gensym ("panic"), A_NULL);
}
