// The page's engine under node: both WebAssembly builds make the renderer's take files byte for byte
// (the samples bit for bit, the provenance, library fields and loudness), at several rates and block
// sizes, from settings the page saves as a state (a preset, typed values).
//   node check-engine.mjs SITE_DIR BLORBS_RENDER
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [site, renderer] = process.argv.slice (2).map ((p) => resolve (p));
const { Blorbs } = await import (pathToFileURL (join (site, "engine.js")));
const { takeFile: pageTake } = await import (pathToFileURL (join (site, "take.js")));
const work = mkdtempSync (join (tmpdir(), "blorbs-web-"));

// The audio of a take, as words, found by walking its chunks.
function dataChunk (wav)
{
    for (let i = 12; i + 8 <= wav.length;)
    {
        const id = Buffer.from (wav.buffer, wav.byteOffset + i, 4).toString ("latin1");
        const size = new DataView (wav.buffer, wav.byteOffset + i + 4, 4).getUint32 (0, true);

        if (id === "data")
            return new Uint32Array (wav.buffer.slice (wav.byteOffset + i + 8, wav.byteOffset + i + 8 + size));

        i += 8 + size + (size & 1);
    }

    return new Uint32Array (0);
}

const cases = [
    { name: "defaults", seed: 3, rate: 48000, block: 512, hold: 1, length: 2 },
    { name: "Heavy Rain", preset: "heavy-rain", seed: 11, rate: 44100, block: 128, hold: 1.5, length: 2.5 },
    { name: "Fizz, typed values", preset: "fizz-in-a-glass", typed: { rate: "53.7 ms", radius: "10.8mm", volRelease: "1.583 s" },
      seed: 18, rate: 96000, block: 1000, hold: 0.5, length: 1.5 },
    { name: "Boiling Pot at 8 kHz, one frame a block", preset: "boiling-pot", seed: 5, rate: 8000, block: 1, hold: 1, length: 2 },
];

let failures = 0;

for (const file of ["blorbs-simd.wasm", "blorbs-plain.wasm"])
{
    const blorbs = new Blorbs (new WebAssembly.Module (readFileSync (join (site, file))));

    for (const c of cases)
    {
        // The page's settings: a preset, values typed as the panel reads them, saved as a state.
        const settings = blorbs.createEngine (48000, 1);

        if (c.preset && settings.loadPreset (c.preset) !== 0)
            throw new Error ("no preset " + c.preset);

        for (const [id, typed] of Object.entries (c.typed || {}))
        {
            const value = blorbs.readValue (id, typed);

            if (value === null || settings.set (id, value) !== 0)
                throw new Error (id + ": " + typed + " is not a value");
        }

        const state = settings.saveState();
        settings.destroy();
        const stateFile = join (work, "settings.state"), takeFile = join (work, "take.wav");
        writeFileSync (stateFile, state);
        execFileSync (renderer, ["-q", "--state", stateFile, "--seed", String (c.seed), "--rate", String (c.rate),
                                 "--block", String (c.block), "--hold", String (c.hold), "--length", String (c.length),
                                 "-o", takeFile]);
        const expected = new Uint8Array (readFileSync (takeFile));
        const got = pageTake (blorbs, { state, seed: c.seed, rate: c.rate, block: c.block, hold: c.hold,
                                        length: c.length });
        let first = -1;

        for (let i = 0; i < Math.max (got.length, expected.length) && first < 0; ++i)
            if (got[i] !== expected[i])
                first = i;

        let loud = 0;

        for (const sample of new Float32Array (dataChunk (got).buffer))
            loud = Math.max (loud, Math.abs (sample));

        const ok = first < 0 && loud > 1e-4;
        failures += ok ? 0 : 1;
        console.log ((ok ? "same     " : "DIFFERENT") + " " + file + ", " + c.name + ": " + got.length + " bytes"
                     + (ok ? "" : ", of " + expected.length + ", from byte " + first + ", peak " + loud));
    }
}

process.exit (failures === 0 ? 0 : 1);
