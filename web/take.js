// A take as blorbs-render makes one: a fresh engine at the take's rate and seed given the settings as a
// state, note 60 at velocity 100 from the first frame, released at the hold time, rendered in blocks
// of the renderer's default size. Its two channels, and the values the state gave.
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
        const left = new Float32Array (total), right = new Float32Array (total);
        engine.noteOn (0, 60, velocity);

        for (let start = 0; start < total; start += block)
        {
            const frames = Math.min (block, total - start);

            if (release >= start && release < start + frames)
                engine.noteOff (release - start, 60);

            const [l, r] = engine.render (frames);
            left.set (l, start);
            right.set (r, start);
        }

        return { left, right, values: blorbs.parameters.map ((p) => engine.get (p.id)) };
    }
    finally
    {
        engine.destroy();
    }
}

// The take as the file `blorbs-render --state FILE --seed S --hold H --length L --rate R --block B`
// writes for the same state, byte for byte: its provenance, library fields and loudness too.
export function takeFile (blorbs, { state, seed, hold = 2, length = hold + 3, rate = 48000, block = 512 })
{
    const { left, right, values } = renderTake (blorbs, { state, seed, hold, length, rate, block });
    const file = blorbs.takeFile ({ values, seed, hold, length, rate, block }, left, right);

    if (file === null)
        throw new Error ("a take of " + length + " s does not fit in this page's memory");

    return file;
}
