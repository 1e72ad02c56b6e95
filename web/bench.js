// The engine's cost here, for bench/web: eight held notes of a scenario, the stream settled for two
// seconds first, then microseconds per block of rendering, as the native faces benchmark measures it.
export const scenarios = {
    "densest": { rate: 0.002, rateBW: 1, maxBlorbs: 128, secondaryEvent: 1, secondaryProb: 1, radius: 0.02,
                 brightness: 1, ampScale: 500 },
    "default-8-notes": {},
};

export function microsecondsPerBlock (blorbs, name, block = 512, seconds = 2)
{
    const engine = blorbs.createEngine (48000, 1);
    engine.ensureFrames (block);

    for (const [id, value] of Object.entries (scenarios[name]))
        engine.set (id, value);

    for (let n = 0; n < 8; ++n)
        engine.noteOn (0, 60 + n, 127);

    for (let i = 0; i < (2 * 48000) / block; ++i)
        engine.render (block);

    let blocks = 0;
    const started = performance.now();

    while (performance.now() - started < seconds * 1000)
    {
        for (let i = 0; i < 16; ++i)
            engine.render (block);

        blocks += 16;
    }

    const elapsed = performance.now() - started;
    engine.destroy();
    return (elapsed * 1000) / blocks;
}
