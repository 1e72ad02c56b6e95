// The page's engine under node: both WebAssembly builds play the renderer's takes bit for bit, at
// several rates and block sizes, from settings the page saves as a state (a preset, typed values).
//   node check-engine.mjs SITE_DIR BLORBS_RENDER
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [site, renderer] = process.argv.slice (2).map ((p) => resolve (p));
const { Blorbs } = await import (pathToFileURL (join (site, "engine.js")));
const { renderTake } = await import (pathToFileURL (join (site, "take.js")));
const work = mkdtempSync (join (tmpdir(), "blorbs-web-"));

function dataChunk (file)
{
    const wav = readFileSync (file);

    for (let i = 12; i + 8 <= wav.length;)
    {
        const id = wav.toString ("latin1", i, i + 4), size = wav.readUInt32LE (i + 4);

        if (id === "data")
            return new Uint32Array (wav.buffer.slice (wav.byteOffset + i + 8, wav.byteOffset + i + 8 + size));

        i += 8 + size + (size & 1);
    }

    throw new Error ("no data chunk in " + file);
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
        const expected = dataChunk (takeFile);
        const samples = renderTake (blorbs, { state, seed: c.seed, rate: c.rate, block: c.block, hold: c.hold,
                                              length: c.length });
        const got = new Uint32Array (samples.buffer);
        let differing = got.length === expected.length ? 0 : Math.max (got.length, expected.length), first = -1;

        for (let i = 0; i < Math.min (got.length, expected.length); ++i)
            if (got[i] !== expected[i] && differing++ === 0)
                first = i;

        let loud = 0;

        for (const s of samples)
            loud = Math.max (loud, Math.abs (s));

        const ok = differing === 0 && loud > 1e-4;
        failures += ok ? 0 : 1;
        console.log ((ok ? "same     " : "DIFFERENT") + " " + file + ", " + c.name + ": " + got.length / 2 + " frames"
                     + (ok ? "" : ", " + differing + " samples differ from " + first + ", peak " + loud));
    }
}

process.exit (failures === 0 ? 0 : 1);
