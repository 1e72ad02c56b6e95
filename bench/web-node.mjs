// The page's engine under node, for bench/web: microseconds per 512-frame block of each scenario, as JSON.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const site = resolve (process.argv[2]);
const { Blorbs } = await import (pathToFileURL (join (site, "engine.js")));
const { microsecondsPerBlock, scenarios } = await import (pathToFileURL (join (site, "bench.js")));
const results = {};

for (const file of ["blorbs-simd.wasm", "blorbs-plain.wasm"])
{
    const blorbs = new Blorbs (new WebAssembly.Module (readFileSync (join (site, file))));

    for (const name of Object.keys (scenarios))
        results[file + "/" + name] = microsecondsPerBlock (blorbs, name);
}

console.log (JSON.stringify (results));
