// A take as blorbs-render makes one: a fresh engine at the take's rate and seed given the settings as a
// state, note 60 at velocity 100 from the first frame, released at the hold time, rendered in blocks
// of the renderer's default size, then written as 32-bit float WAV samples.
export function renderTake (blorbs, { state, seed, hold = 2, length = hold + 3, rate = 48000, block = 512,
                                      velocity = 100 })
{
    const engine = blorbs.createEngine (rate, seed);
    engine.ensureFrames (block);

    try
    {
        if (state !== undefined && engine.loadState (state) !== 0)
            throw new Error ("the settings are not a state this engine reads");

        const total = Math.round (length * rate), release = Math.round (hold * rate);
        const samples = new Float32Array (total * 2);
        engine.noteOn (0, 60, velocity);

        for (let start = 0; start < total; start += block)
        {
            const frames = Math.min (block, total - start);

            if (release >= start && release < start + frames)
                engine.noteOff (release - start, 60);

            const [left, right] = engine.render (frames);

            for (let i = 0; i < frames; ++i)
            {
                samples[(start + i) * 2] = left[i];
                samples[(start + i) * 2 + 1] = right[i];
            }
        }

        return samples;
    }
    finally
    {
        engine.destroy();
    }
}

// Interleaved stereo samples as a 32-bit float WAV file.
export function wavFile (samples, rate)
{
    const dataBytes = samples.length * 4;
    const out = new DataView (new ArrayBuffer (58 + dataBytes));
    const text = (at, s) => { for (let i = 0; i < s.length; ++i) out.setUint8 (at + i, s.charCodeAt (i)); };
    text (0, "RIFF");
    out.setUint32 (4, 50 + dataBytes, true);
    text (8, "WAVE");
    text (12, "fmt ");
    out.setUint32 (16, 18, true);
    out.setUint16 (20, 3, true);
    out.setUint16 (22, 2, true);
    out.setUint32 (24, rate, true);
    out.setUint32 (28, rate * 8, true);
    out.setUint16 (32, 8, true);
    out.setUint16 (34, 32, true);
    out.setUint16 (36, 0, true);
    text (38, "fact");
    out.setUint32 (42, 4, true);
    out.setUint32 (46, samples.length / 2, true);
    text (50, "data");
    out.setUint32 (54, dataBytes, true);

    for (let i = 0; i < samples.length; ++i)
        out.setFloat32 (58 + i * 4, samples[i], true);

    return new Uint8Array (out.buffer);
}
