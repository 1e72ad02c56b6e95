// libblorbs through its C interface: the renderer's takes sample for sample, the parameter table, and
// every refusal leaving the engine as it was.
#include <blorbs.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct EngineDeleter
{
    void operator() (blorbs_engine* e) const { blorbs_destroy (e); }
};
using Engine = std::unique_ptr<blorbs_engine, EngineDeleter>;

std::string temporaryFolder()
{
    static const std::string folder = []
    {
        char name[] = "/tmp/blorbs-library-tests-XXXXXX";
        return std::string (mkdtemp (name));
    }();
    return folder;
}

std::vector<char> readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Interleaved float samples of a take, as libsndfile reads them.
std::vector<float> readTake (const std::string& path, int& channels)
{
    SF_INFO info {};
    auto* file = sf_open (path.c_str(), SFM_READ, &info);

    if (file == nullptr)
        return {};

    std::vector<float> samples ((size_t) (info.frames * info.channels));
    sf_readf_float (file, samples.data(), info.frames);
    sf_close (file);
    channels = info.channels;
    return samples;
}

struct Note
{
    int frame, note, velocity; // velocity 0: a note-off
};

// A Standard MIDI File of the notes at 960 ticks a second (480 a beat at 120 a minute), so that at
// 48 kHz a tick is exactly 50 samples.
void writeMidi (const std::string& path, const std::vector<Note>& notes, int ticksPerFrame)
{
    std::string track;
    auto last = 0;

    for (const auto& n : notes)
    {
        auto delta = (unsigned) (n.frame / ticksPerFrame - last);
        last = n.frame / ticksPerFrame;
        std::string vlq (1, (char) (delta & 0x7f));

        while ((delta >>= 7) != 0)
            vlq.insert (vlq.begin(), (char) (0x80 | (delta & 0x7f)));

        track += vlq;
        track += n.velocity > 0 ? '\x90' : '\x80';
        track += (char) n.note;
        track += (char) n.velocity;
    }

    track += std::string ("\x00\xff\x2f\x00", 4);
    std::string file ("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk", 18);
    const auto size = (uint32_t) track.size();

    for (int shift = 24; shift >= 0; shift -= 8)
        file += (char) ((size >> shift) & 0xff);

    std::ofstream (path, std::ios::binary) << file << track;
}

int run (const std::string& command) { return std::system ((command + " > /dev/null 2>&1").c_str()); }

uint32_t bitsOf (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}
} // namespace

TEST (Library, RendersTheRenderersTakeSampleForSample)
{
    const struct
    {
        const char* what;
        const char* preset;
        int rate, block, channels;
        double seconds;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Note> notes; // empty: the renderer's held note
        bool throughState;
    } cases[] = {
        { "defaults, the held note, 512-frame calls", nullptr, 48000, 512, 2, 3.0, {}, {}, false },
        { "a preset in 64-frame calls at 44.1 kHz", "heavy-rain", 44100, 64, 2, 2.0, {}, {}, false },
        { "typed values in 100-frame calls",
          "brook-over-stones",
          48000,
          100,
          2,
          2.0,
          { { "rate", 0.0537f }, { "radius", 0.0108f }, { "volRelease", 1.583f }, { "maxBlorbs", 7.0f } },
          {},
          false },
        { "notes between the calls' edges, more than the voices",
          "boiling-pot",
          48000,
          256,
          2,
          3.0,
          {},
          { { 350, 60, 100 },
            { 1050, 64, 80 },
            { 1100, 67, 127 },
            { 9950, 60, 0 },
            { 12000, 48, 90 },
            { 12050, 50, 90 },
            { 12100, 52, 90 },
            { 12150, 53, 90 },
            { 12200, 55, 90 },
            { 12250, 57, 90 },
            { 12300, 59, 90 },
            { 60000, 64, 0 },
            { 70000, 67, 0 } },
          false },
        { "a state file and a mono take at 96 kHz, frame by frame",
          "dripping-in-a-cave",
          96000,
          1,
          1,
          1.0,
          { { "width", 1.5f } },
          {},
          true },
        { "1024-frame calls at 22.05 kHz",
          "rain-on-a-pond",
          22050,
          1024,
          2,
          4.0,
          { { "modAmount", 0.8f } },
          {},
          false },
    };

    const auto folder = temporaryFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto take = folder + "/take.wav", midi = folder + "/notes.mid", state = folder + "/take.state";
        std::string command = std::string (BLORBS_RENDER_PATH) + " -q --seed 41 --format wav32f --rate "
                              + std::to_string (c.rate) + " --block " + std::to_string (c.block)
                              + " --channels " + std::to_string (c.channels) + " --length "
                              + std::to_string (c.seconds);

        if (c.preset != nullptr)
            command += std::string (" --preset ") + c.preset;

        std::string settings;

        for (const auto& [id, value] : c.settings)
        {
            char text[64];
            std::snprintf (text, sizeof (text), " --set %s=%.9g", id, (double) value);
            settings += text;
        }

        if (c.throughState)
        {
            // The state made first, then the take from it alone.
            ASSERT_EQ (run (command + settings + " --save-state " + state + " -o " + folder + "/first.wav"),
                       0);
            command += " --state " + state;
        }
        else
        {
            command += settings;
        }

        if (! c.notes.empty())
        {
            writeMidi (midi, c.notes, c.rate / 960);
            command += " --midi " + midi;
        }

        std::remove (take.c_str());
        ASSERT_EQ (run (command + " -o " + take), 0) << command;
        int channels = 0;
        const auto theirs = readTake (take, channels);
        ASSERT_EQ (channels, c.channels);

        Engine engine (blorbs_create (c.rate, 41));
        ASSERT_NE (engine, nullptr);

        if (c.preset != nullptr)
            ASSERT_EQ (blorbs_load_preset (engine.get(), c.preset), BLORBS_OK);

        if (c.throughState)
        {
            const auto block = readBytes (state);
            ASSERT_EQ (blorbs_load_state (engine.get(), block.data(), block.size()), BLORBS_OK);
        }
        else
        {
            for (const auto& [id, value] : c.settings)
                ASSERT_EQ (blorbs_set_parameter (engine.get(), id, value), BLORBS_OK);
        }

        if (c.notes.empty())
        {
            ASSERT_EQ (blorbs_note_on (engine.get(), 0, 60, 100), BLORBS_OK);
            ASSERT_EQ (blorbs_note_off (engine.get(), 2 * c.rate, 60), BLORBS_OK);
        }

        for (const auto& n : c.notes)
            ASSERT_EQ (n.velocity > 0 ? blorbs_note_on (engine.get(), n.frame, n.note, n.velocity)
                                      : blorbs_note_off (engine.get(), n.frame, n.note),
                       BLORBS_OK);

        const auto frames = (int) std::llround (c.seconds * c.rate);
        ASSERT_EQ (theirs.size(), (size_t) frames * (size_t) c.channels);
        std::vector<float> left ((size_t) c.block), right ((size_t) c.block);
        auto silent = true;

        for (int done = 0; done < frames; done += c.block)
        {
            const auto n = std::min (c.block, frames - done);
            ASSERT_EQ (blorbs_render (engine.get(), left.data(), c.channels > 1 ? right.data() : nullptr, n),
                       BLORBS_OK);

            for (int i = 0; i < n; ++i)
            {
                const auto at = (size_t) (done + i) * (size_t) c.channels;
                ASSERT_EQ (bitsOf (left[(size_t) i]), bitsOf (theirs[at])) << "left, frame " << done + i;

                if (c.channels > 1)
                    ASSERT_EQ (bitsOf (right[(size_t) i]), bitsOf (theirs[at + 1]))
                        << "right, frame " << done + i;

                silent = silent && left[(size_t) i] == 0.0f;
            }
        }

        EXPECT_FALSE (silent);
    }
}

TEST (Library, DescribesItsParametersAndPresets)
{
    EXPECT_EQ (blorbs_abi_version(), BLORBS_ABI_VERSION);
    EXPECT_STREQ (blorbs_version(), "1.0.0");
    ASSERT_EQ (blorbs_parameter_count(), 26);

    const struct
    {
        int index;
        const char *id, *name, *panel, *unit;
        blorbs_parameter_kind kind;
        float minimum, maximum, defaultValue;
        int decimals; // a tenth of a millimetre, a millisecond, a hundredth, a whole bubble
    } expected[] = {
        { 0, "radius", "Radius", "Size", "m", BLORBS_PARAMETER_FLOAT, 0.00015f, 0.02f, 0.005f, 4 },
        { 5, "rate", "Rate", "Rate", "s", BLORBS_PARAMETER_FLOAT, 0.002f, 2.0f, 0.1f, 3 },
        { 10, "secondaryEvent", "Secondary", "Sync", "", BLORBS_PARAMETER_SWITCH, 0.0f, 1.0f, 1.0f, 2 },
        { 11, "modAttack", "Mod Attack", "Mod A", "s", BLORBS_PARAMETER_FLOAT, 0.001f, 5.0f, 0.01f, 3 },
        { 16, "maxBlorbs", "CPU", "CPU", "bubbles", BLORBS_PARAMETER_INT, 1.0f, 128.0f, 32.0f, 0 },
        { 17, "masterVol", "Volume", "Amp", "", BLORBS_PARAMETER_FLOAT, 0.0f, 1.0f, 0.5f, 2 },
        { 25, "phaseOffset", "Phase Offset", "Phase", "", BLORBS_PARAMETER_FLOAT, 0.0f, 1.0f, 1.0f, 2 },
    };

    for (const auto& e : expected)
    {
        blorbs_parameter_info info {};
        ASSERT_EQ (blorbs_parameter_info_at (e.index, &info), BLORBS_OK);
        EXPECT_STREQ (info.id, e.id);
        EXPECT_STREQ (info.name, e.name);
        EXPECT_STREQ (info.panel_name, e.panel);
        EXPECT_STREQ (info.unit, e.unit);
        EXPECT_EQ (info.kind, e.kind);
        EXPECT_EQ (info.minimum, e.minimum);
        EXPECT_EQ (info.maximum, e.maximum);
        EXPECT_EQ (info.default_value, e.defaultValue);
        EXPECT_EQ (info.decimals, e.decimals) << e.id;
        EXPECT_EQ (blorbs_parameter_index (e.id), e.index);
    }

    blorbs_parameter_info info {};
    EXPECT_EQ (blorbs_parameter_info_at (26, &info), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_parameter_info_at (-1, &info), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_parameter_info_at (0, nullptr), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_parameter_index ("Radius"), -1);
    EXPECT_EQ (blorbs_parameter_index (nullptr), -1);

    // A fresh engine holds every default.
    Engine engine (blorbs_create (48000, 1));

    for (int i = 0; i < blorbs_parameter_count(); ++i)
    {
        ASSERT_EQ (blorbs_parameter_info_at (i, &info), BLORBS_OK);
        float value = -1.0f;
        ASSERT_EQ (blorbs_get_parameter (engine.get(), info.id, &value), BLORBS_OK);
        EXPECT_NEAR (value, info.default_value, 1e-6f * (info.maximum - info.minimum)) << info.id;
    }

    ASSERT_EQ (blorbs_preset_count(), 12);
    EXPECT_EQ (blorbs_preset_name (12), nullptr);
    EXPECT_EQ (blorbs_preset_name (-1), nullptr);

    for (int i = 0; i < blorbs_preset_count(); ++i)
    {
        EXPECT_EQ (blorbs_load_preset (engine.get(), blorbs_preset_name (i)), BLORBS_OK);
        EXPECT_EQ (blorbs_load_preset (engine.get(), blorbs_preset_slug (i)), BLORBS_OK);
    }

    EXPECT_STREQ (blorbs_preset_name (0), "Rain on a Pond");
    EXPECT_STREQ (blorbs_preset_slug (0), "rain-on-a-pond");
    EXPECT_EQ (blorbs_load_preset (engine.get(), "RAIN-ON-A-POND"), BLORBS_OK);
}

TEST (Library, RefusalsChangeNothing)
{
    for (const auto rate : { 0.0, 7999.0, 192001.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity() })
        EXPECT_EQ (blorbs_create (rate, 1), nullptr) << rate;

    Engine engine (blorbs_create (48000, 3));
    ASSERT_NE (engine, nullptr);
    ASSERT_EQ (blorbs_load_preset (engine.get(), "heavy-rain"), BLORBS_OK);
    ASSERT_EQ (blorbs_set_parameter (engine.get(), "rate", 0.25f), BLORBS_OK);

    const auto values = [&]
    {
        std::vector<float> all;

        for (int i = 0; i < blorbs_parameter_count(); ++i)
        {
            blorbs_parameter_info info {};
            blorbs_parameter_info_at (i, &info);
            float v = 0.0f;
            blorbs_get_parameter (engine.get(), info.id, &v);
            all.push_back (v);
        }

        return all;
    };
    const auto before = values();
    auto* e = engine.get();
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    EXPECT_EQ (blorbs_set_parameter (e, "nope", 0.5f), BLORBS_ERROR_UNKNOWN_PARAMETER);
    EXPECT_EQ (blorbs_set_parameter (e, nullptr, 0.5f), BLORBS_ERROR_UNKNOWN_PARAMETER);
    EXPECT_EQ (blorbs_set_parameter (nullptr, "rate", 0.5f), BLORBS_ERROR_ARGUMENT);

    for (const auto& [id, value] : std::vector<std::pair<const char*, float>> { { "rate", 0.0019f },
                                                                                { "rate", 2.0001f },
                                                                                { "rate", nan },
                                                                                { "rate", inf },
                                                                                { "rate", -inf },
                                                                                { "maxBlorbs", 0.0f },
                                                                                { "maxBlorbs", 129.0f },
                                                                                { "secondaryEvent", 2.0f },
                                                                                { "width", 1.51f },
                                                                                { "radius", 0.0f },
                                                                                { "ampScale", 0.5f } })
        EXPECT_EQ (blorbs_set_parameter (e, id, value), BLORBS_ERROR_OUT_OF_RANGE) << id << " " << value;

    EXPECT_EQ (blorbs_load_preset (e, "no such preset"), BLORBS_ERROR_UNKNOWN_PRESET);
    EXPECT_EQ (blorbs_load_preset (e, ""), BLORBS_ERROR_UNKNOWN_PRESET);
    EXPECT_EQ (blorbs_load_preset (e, nullptr), BLORBS_ERROR_ARGUMENT);

    const auto block = [] (const std::string& text)
    {
        std::string b ("VC2!", 4);
        const auto n = (uint32_t) text.size() + 1;
        b += std::string (reinterpret_cast<const char*> (&n), 4) + text + '\0';
        return b;
    };
    std::string billion = "<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY l0 \"lol\">";

    for (auto i = 1; i < 10; ++i)
    {
        billion += "<!ENTITY l" + std::to_string (i) + " \"";

        for (auto j = 0; j < 10; ++j)
            billion += "&l" + std::to_string (i - 1) + ";";

        billion += "\">";
    }

    billion += "]><Parameters><PARAM id=\"rate\" value=\"&l9;\"/></Parameters>";
    std::string deep = "<Parameters>";

    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    for (const auto& hostile : std::vector<std::string> {
             block (billion),
             block (deep),
             block ("<!DOCTYPE Parameters><Parameters><PARAM id=\"rate\" value=\"0.5\"/></Parameters>"),
             block ("<Other><PARAM id=\"rate\" value=\"0.5\"/></Other>"),
             block ("<Parameters><PARAM id=\"rate\" value=\"0.5\"/>"),
             block ("<Parameters><PARAM id=\"rate\" value=\"0.5\xc0\xae\"/></Parameters>"),
             block ("<Parameters><PARAM id=\"rate\" base64:value=\"2000000000.AAAA\"/></Parameters>"),
             block ("<Parameters><PARAM id=\"rate\" value=\"0.5\" value=\"0.6\"/></Parameters>"),
             block (""),
             std::string ("VC2!"),
             std::string ("VC2!\xff\xff\xff\xff<Parameters/>", 21),
             std::string ("<Parameters><PARAM id=\"rate\" value=\"0.5\"/></Parameters>"),
             std::string (4096, '\xff'),
         })
        EXPECT_EQ (blorbs_load_state (e, hostile.data(), hostile.size()), BLORBS_ERROR_BAD_STATE)
            << hostile.substr (0, 60);

    EXPECT_EQ (blorbs_load_state (e, nullptr, 0), BLORBS_ERROR_BAD_STATE);
    EXPECT_EQ (blorbs_load_state (e, nullptr, 10), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (values(), before);

    // A good state after all that is taken.
    const auto good = block ("<Parameters><PARAM id=\"rate\" value=\"0.5\"/></Parameters>");
    EXPECT_EQ (blorbs_load_state (e, good.data(), good.size()), BLORBS_OK);
    float rate = 0.0f;
    blorbs_get_parameter (e, "rate", &rate);
    EXPECT_EQ (rate, 0.5f);

    float left[8], right[8];
    EXPECT_EQ (blorbs_render (e, left, right, -1), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_render (e, nullptr, right, 8), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_render (nullptr, left, right, 8), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_render (e, left, right, 0), BLORBS_OK);
    EXPECT_EQ (blorbs_note_on (e, 0, 128, 100), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_note_on (e, 0, 60, 128), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_note_on (e, -1, 60, 100), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_note_off (e, 0, -1), BLORBS_ERROR_ARGUMENT);
    const uint8_t runningStatus[] = { 60, 100 }, tooLong[] = { 0x90, 60, 100, 0 },
                  badData[] = { 0x90, 200, 1 };
    EXPECT_EQ (blorbs_midi (e, 0, runningStatus, 2), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_midi (e, 0, tooLong, 4), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_midi (e, 0, badData, 3), BLORBS_ERROR_ARGUMENT);
    EXPECT_EQ (blorbs_midi (e, 0, nullptr, 3), BLORBS_ERROR_ARGUMENT);
    EXPECT_STREQ (blorbs_status_text (BLORBS_ERROR_OUT_OF_RANGE), "value outside the parameter's range");
}

TEST (Library, EventsWaitForTheirFrameAndAFullQueueSaysSo)
{
    // A note at frame 700 of 512-frame calls sounds from the second call, as the same note in one
    // 1024-frame call does; nothing sounds before it.
    Engine split (blorbs_create (48000, 5)), whole (blorbs_create (48000, 5));
    ASSERT_EQ (blorbs_note_on (split.get(), 700, 60, 127), BLORBS_OK);
    ASSERT_EQ (blorbs_note_on (whole.get(), 700, 60, 127), BLORBS_OK);
    std::vector<float> a (48000), b (48000), r (48000);

    for (int done = 0; done < 48000; done += 512)
        blorbs_render (split.get(), a.data() + done, r.data() + done, std::min (512, 48000 - done));

    for (int done = 0; done < 48000; done += 1024)
        blorbs_render (whole.get(), b.data() + done, r.data() + done, std::min (1024, 48000 - done));

    for (int i = 0; i < 700; ++i)
        ASSERT_EQ (a[(size_t) i], 0.0f) << i;

    EXPECT_NE (std::vector<float> (a.begin() + 700, a.end()), std::vector<float> (48000 - 700, 0.0f));

    // Where no part of either render is split by an event, the two give the same samples.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (bitsOf (a[i]), bitsOf (b[i])) << i;

    Engine full (blorbs_create (48000, 5));
    auto queued = 0;

    while (blorbs_note_on (full.get(), 100000 + queued, 60, 100) == BLORBS_OK)
        ++queued;

    EXPECT_EQ (queued, 1024);
    EXPECT_EQ (blorbs_note_off (full.get(), 5, 60), BLORBS_ERROR_QUEUE_FULL);
    EXPECT_EQ (blorbs_all_notes_off (full.get(), 5), BLORBS_ERROR_QUEUE_FULL);
}

// A value as the panel writes it and reads it typed, through the C interface: the unit that reads
// best, the table's resolution, and snprintf's contract for a short buffer.
TEST (Library, WritesAndReadsValuesAsThePanelDoes)
{
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } written[] = {
        { "radius", 0.005f, "5.0 mm" },       { "radius", 0.02f, "20.0 mm" },
        { "rate", 0.1f, "100 ms" },           { "rate", 1.5f, "1.50 s" },
        { "rate", 0.9996f, "1.00 s" },        { "radiusBW", 0.3f, "0.30" },
        { "maxBlorbs", 32.0f, "32 bubbles" }, { "secondaryEvent", 1.0f, "on" },
        { "secondaryEvent", 0.0f, "off" },
    };

    for (const auto& w : written)
    {
        char text[64];
        EXPECT_EQ (blorbs_value_text (w.id, w.value, text, sizeof (text)), (int) std::strlen (w.text))
            << w.id;
        EXPECT_STREQ (text, w.text) << w.id << " " << w.value;
    }

    char shortText[4] = { 'x', 'x', 'x', 'x' };
    EXPECT_EQ (blorbs_value_text ("radius", 0.005f, shortText, sizeof (shortText)), 6);
    EXPECT_STREQ (shortText, "5.0");
    EXPECT_EQ (blorbs_value_text ("radius", 0.005f, nullptr, 0), 6) << "the length alone";
    EXPECT_EQ (blorbs_value_text ("Radius", 0.005f, shortText, sizeof (shortText)), -1);
    EXPECT_EQ (blorbs_value_text ("radius", 0.005f, nullptr, 8), -1);

    const struct
    {
        const char* id;
        const char* typed;
        float value;
    } typed[] = {
        { "radius", "5mm", 0.005f }, { "radius", "0.012", 0.012f }, { "rate", "100 ms", 0.1f },
        { "rate", "0.75 s", 0.75f }, { "rate", "20 s", 2.0f },      { "secondaryEvent", "off", 0.0f },
    };

    for (const auto& t : typed)
    {
        auto value = -1.0f;
        EXPECT_EQ (blorbs_read_value (t.id, t.typed, &value), BLORBS_OK) << t.typed;
        EXPECT_EQ (value, t.value) << t.typed;
    }

    for (const auto* bad : { "abc", "5 kg", "", "0x10", "5 m m" })
    {
        auto value = -1.0f;
        EXPECT_EQ (blorbs_read_value ("radius", bad, &value), BLORBS_ERROR_ARGUMENT) << bad;
        EXPECT_EQ (value, -1.0f) << bad;
    }

    auto value = -1.0f;
    EXPECT_EQ (blorbs_read_value ("nosuch", "1", &value), BLORBS_ERROR_UNKNOWN_PARAMETER);
    EXPECT_EQ (blorbs_read_value ("rate", nullptr, &value), BLORBS_ERROR_ARGUMENT);
}

// A host may set a locale whose numbers have a decimal comma (many programs call setlocale): the state
// the library saves still writes points, so that every face reads it back.
TEST (Library, SavesAStateWithPointsWhateverTheLocale)
{
    const auto locales = temporaryFolder() + "/locales";

    // de_DE built from the system's locale sources for this test alone.
    if (run ("mkdir -p " + locales + " && localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8") != 0)
        GTEST_SKIP() << "no de_DE locale source to build one from (Debian's locales package)";

    setenv ("LOCPATH", locales.c_str(), 1);
    ASSERT_NE (setlocale (LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char text[16];
    std::snprintf (text, sizeof (text), "%.1f", 0.5);
    EXPECT_STREQ (text, "0,5") << "the locale writes a comma";

    Engine engine (blorbs_create (48000, 7));
    ASSERT_EQ (blorbs_set_parameter (engine.get(), "rate", 0.0537f), BLORBS_OK);
    std::vector<char> state (blorbs_save_state (engine.get(), nullptr, 0));
    ASSERT_EQ (blorbs_save_state (engine.get(), state.data(), state.size()), state.size());
    Engine reloaded (blorbs_create (48000, 7));
    const auto status = blorbs_load_state (reloaded.get(), state.data(), state.size());
    setlocale (LC_NUMERIC, "C");
    unsetenv ("LOCPATH");

    EXPECT_EQ (std::string (state.begin(), state.end()).find (','), std::string::npos);
    ASSERT_EQ (status, BLORBS_OK);
    float saved = 0.0f, read = 0.0f;
    blorbs_get_parameter (engine.get(), "rate", &saved);
    blorbs_get_parameter (reloaded.get(), "rate", &read);
    EXPECT_EQ (bitsOf (read), bitsOf (saved));
}

// A saved state is the plug-in's own form: another engine and blorbs-render --state read it back to
// the same values, so the same take comes out.
TEST (Library, SavesAStateEveryFaceReadsBack)
{
    Engine engine (blorbs_create (48000, 7));
    ASSERT_EQ (blorbs_load_preset (engine.get(), "heavy-rain"), BLORBS_OK);
    ASSERT_EQ (blorbs_set_parameter (engine.get(), "rate", 0.0537f), BLORBS_OK);
    ASSERT_EQ (blorbs_set_parameter (engine.get(), "radius", 0.00015237f), BLORBS_OK);
    ASSERT_EQ (blorbs_set_parameter (engine.get(), "volRelease", 1.583f), BLORBS_OK);
    ASSERT_EQ (blorbs_set_parameter (engine.get(), "secondaryEvent", 0.0f), BLORBS_OK);

    const auto size = blorbs_save_state (engine.get(), nullptr, 0);
    ASSERT_GT (size, 8u);
    std::vector<char> state (size);
    EXPECT_EQ (blorbs_save_state (engine.get(), state.data(), state.size() - 1), size)
        << "too small: nothing written";
    EXPECT_EQ (state[0], 0);
    ASSERT_EQ (blorbs_save_state (engine.get(), state.data(), state.size()), size);
    EXPECT_EQ (std::string (state.data(), 4), "VC2!");
    EXPECT_EQ (blorbs_save_state (nullptr, state.data(), state.size()), 0u);

    Engine reloaded (blorbs_create (48000, 7));
    ASSERT_EQ (blorbs_load_state (reloaded.get(), state.data(), state.size()), BLORBS_OK);
    blorbs_parameter_info info {};

    for (int i = 0; i < blorbs_parameter_count(); ++i)
    {
        ASSERT_EQ (blorbs_parameter_info_at (i, &info), BLORBS_OK);
        float a = 0.0f, b = 0.0f;
        blorbs_get_parameter (engine.get(), info.id, &a);
        blorbs_get_parameter (reloaded.get(), info.id, &b);
        EXPECT_EQ (bitsOf (a), bitsOf (b)) << info.id;
    }

    // The renderer's take from the saved state is the engine's own, sample for sample.
    const auto path = temporaryFolder() + "/saved.state", take = temporaryFolder() + "/saved.wav";
    std::ofstream (path, std::ios::binary).write (state.data(), (std::streamsize) state.size());
    ASSERT_EQ (run (std::string (BLORBS_RENDER_PATH) + " -q --state " + path
                    + " --seed 7 --hold 0.5 --length 1 --block 256 -o " + take),
               0);
    auto channels = 0;
    const auto rendered = readTake (take, channels);
    ASSERT_EQ (rendered.size(), 96000u);
    std::vector<float> left (256), right (256);
    ASSERT_EQ (blorbs_note_on (engine.get(), 0, 60, 100), BLORBS_OK);

    for (int start = 0; start < 48000; start += 256)
    {
        if (start <= 24000 && 24000 < start + 256)
            ASSERT_EQ (blorbs_note_off (engine.get(), 24000 - start, 60), BLORBS_OK);

        ASSERT_EQ (blorbs_render (engine.get(), left.data(), right.data(), 256), BLORBS_OK);

        for (int i = 0; i < 256 && start + i < 48000; ++i)
        {
            ASSERT_EQ (bitsOf (left[(size_t) i]), bitsOf (rendered[(size_t) (start + i) * 2])) << start + i;
            ASSERT_EQ (bitsOf (right[(size_t) i]), bitsOf (rendered[(size_t) (start + i) * 2 + 1]))
                << start + i;
        }
    }
}
