// The Blorbs engine in WebAssembly, for the page, its audio worklet and node alike: the C library's
// interface (library/blorbs.h) over the module's memory. Calls that may allocate (making an engine,
// a state, a value's text) can grow the memory, so every view of it is taken afresh after them.

const statusTexts = ["ok", "bad argument", "unknown parameter", "out of range", "unknown preset",
                     "not a Blorbs state, or one refused", "queue full", "out of memory"];

// What the module asks of its host: no files, no environment, no clock; it never calls them to make sound.
function systemStubs (memory)
{
    const zeroTwo = (a, b) => { const m = new Uint32Array (memory().buffer); m[a >> 2] = 0; m[b >> 2] = 0; return 0; };
    return {
        wasi_snapshot_preview1: {
            clock_time_get: (id, precision, out) => { new BigUint64Array (memory().buffer, out, 1)[0] = 0n; return 0; },
            proc_exit: (code) => { throw new Error ("the engine stopped (" + code + ")"); },
            fd_close: () => 0,
            environ_sizes_get: zeroTwo,
            environ_get: () => 0,
            fd_read: () => 8,
            fd_write: (fd, iovs, count, written) => { new Uint32Array (memory().buffer)[written >> 2] = 0; return 0; },
            fd_seek: () => 8,
        },
        env: { emscripten_notify_memory_growth: () => {} },
    };
}

// UTF-8 of our own: an audio worklet's scope has no TextEncoder or TextDecoder.
function utf8Encode (text)
{
    const bytes = [];

    for (const c of text)
    {
        const u = c.codePointAt (0);

        if (u < 0x80)
            bytes.push (u);
        else if (u < 0x800)
            bytes.push (0xc0 | (u >> 6), 0x80 | (u & 63));
        else if (u < 0x10000)
            bytes.push (0xe0 | (u >> 12), 0x80 | ((u >> 6) & 63), 0x80 | (u & 63));
        else
            bytes.push (0xf0 | (u >> 18), 0x80 | ((u >> 12) & 63), 0x80 | ((u >> 6) & 63), 0x80 | (u & 63));
    }

    return new Uint8Array (bytes);
}

// Text the library wrote, which is UTF-8 it has checked.
function utf8Decode (bytes)
{
    let text = "";

    for (let i = 0; i < bytes.length;)
    {
        const b = bytes[i];
        const length = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        let u = length === 1 ? b : b & (0xff >> (length + 1));

        for (let k = 1; k < length; ++k)
            u = (u << 6) | (bytes[i + k] & 63);

        text += String.fromCodePoint (u);
        i += length;
    }

    return text;
}

// A small test module: whether this WebAssembly has SIMD (v128.const, i32x4.add).
const simdProbe = new Uint8Array ([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
                                   65, 0, 253, 15, 253, 98, 11]);

export function hasSimd()
{
    return typeof WebAssembly === "object" && WebAssembly.validate (simdProbe);
}

// The module file to load here: the SIMD build where WebAssembly has SIMD.
export function moduleFileName() { return hasSimd() ? "blorbs-simd.wasm" : "blorbs-plain.wasm"; }

export class Blorbs
{
    // From a compiled WebAssembly.Module, synchronously (as the worklet must).
    constructor (module)
    {
        let exports = null;
        const instance = new WebAssembly.Instance (module, systemStubs (() => exports.memory));
        exports = instance.exports;
        this.x = exports;

        if (exports._initialize)
            exports._initialize();

        this.parameters = this.readParameters();
        this.presets = [];

        for (let i = 0; i < this.x.blorbs_preset_count(); ++i)
            this.presets.push ({ name: this.string (this.x.blorbs_preset_name (i)),
                                 slug: this.string (this.x.blorbs_preset_slug (i)) });

        this.version = this.string (this.x.blorbs_version());
    }

    static statusText (status) { return statusTexts[status] || "error " + status; }

    bytes() { return new Uint8Array (this.x.memory.buffer); }

    string (pointer)
    {
        const bytes = this.bytes();
        let end = pointer;

        while (bytes[end] !== 0)
            ++end;

        return utf8Decode (bytes.subarray (pointer, end));
    }

    // Text copied into the module's memory, NUL-terminated; free it after use.
    copyIn (text)
    {
        const encoded = utf8Encode (text);
        const pointer = this.x.malloc (encoded.length + 1);
        const bytes = this.bytes();
        bytes.set (encoded, pointer);
        bytes[pointer + encoded.length] = 0;
        return pointer;
    }

    withText (text, use)
    {
        const pointer = this.copyIn (text);

        try { return use (pointer); }
        finally { this.x.free (pointer); }
    }

    readParameters()
    {
        const info = this.x.malloc (64), list = [];
        const kinds = ["float", "int", "switch"];

        for (let i = 0; i < this.x.blorbs_parameter_count(); ++i)
        {
            this.x.blorbs_parameter_info_at (i, info);
            const words = new Uint32Array (this.x.memory.buffer, info, 9);
            const numbers = new Float32Array (this.x.memory.buffer, info, 9);
            list.push ({ id: this.string (words[0]), name: this.string (words[1]), panelName: this.string (words[2]),
                         unit: this.string (words[3]), kind: kinds[words[4]], minimum: numbers[5], maximum: numbers[6],
                         defaultValue: numbers[7], decimals: new Int32Array (this.x.memory.buffer, info, 9)[8] });
        }

        this.x.free (info);
        return list;
    }

    // A value as the panel writes it ("5.0 mm", "100 ms").
    valueText (id, value)
    {
        return this.withText (id, (idPointer) =>
        {
            const out = this.x.malloc (64);
            this.x.blorbs_value_text (idPointer, value, out, 64);
            const text = this.string (out);
            this.x.free (out);
            return text;
        });
    }

    // A value typed as the panel reads one, or null for text that is none.
    readValue (id, typed)
    {
        return this.withText (id, (idPointer) => this.withText (typed, (textPointer) =>
        {
            const out = this.x.malloc (4);
            const status = this.x.blorbs_read_value (idPointer, textPointer, out);
            const value = new Float32Array (this.x.memory.buffer, out, 1)[0];
            this.x.free (out);
            return status === 0 ? value : null;
        }));
    }

    createEngine (sampleRate, seed) { return new Engine (this, sampleRate, seed); }

    // The file blorbs-render writes for a take (the values its state gave, its seed, hold, length, rate
    // and block size) from the take's two channels; null for one that cannot be a file.
    takeFile (take, left, right)
    {
        const count = this.parameters.length, frames = left.length;
        const values = this.x.malloc (count * 4), l = this.x.malloc (frames * 4), r = this.x.malloc (frames * 4);
        const out = this.x.malloc (4);

        if (! (values && l && r && out))
        {
            for (const p of [values, l, r, out])
                this.x.free (p);

            return null;
        }

        new Float32Array (this.x.memory.buffer, values, count).set (take.values);
        new Float32Array (this.x.memory.buffer, l, frames).set (left);
        new Float32Array (this.x.memory.buffer, r, frames).set (right);
        const size = this.x.blorbs_web_take_file (values, BigInt (take.seed), take.hold, take.length, take.rate,
                                                  take.block, l, r, BigInt (frames), out) >>> 0;
        const file = new Uint32Array (this.x.memory.buffer, out, 1)[0];
        const bytes = size > 0 ? this.bytes().slice (file, file + size) : null;

        for (const p of [values, l, r, out, file])
            this.x.free (p);

        return bytes;
    }
}

export class Engine
{
    constructor (blorbs, sampleRate, seed)
    {
        this.b = blorbs;
        this.x = blorbs.x;
        this.handle = this.x.blorbs_create (sampleRate, BigInt (seed));

        if (this.handle === 0)
            throw new Error ("the engine takes sample rates from 8000 to 192000 Hz, not " + sampleRate);

        this.capacity = 0;
        this.ensureFrames (128);
    }

    // The output buffers, made before playing: rendering itself never allocates.
    ensureFrames (frames)
    {
        if (frames <= this.capacity)
            return;

        if (this.capacity > 0)
        {
            this.x.free (this.left);
            this.x.free (this.right);
        }

        this.left = this.x.malloc (frames * 4);
        this.right = this.x.malloc (frames * 4);
        this.capacity = frames;
    }

    destroy()
    {
        this.x.free (this.left);
        this.x.free (this.right);
        this.x.blorbs_destroy (this.handle);
        this.handle = 0;
    }

    set (id, value) { return this.b.withText (id, (p) => this.x.blorbs_set_parameter (this.handle, p, value)); }

    get (id)
    {
        return this.b.withText (id, (p) =>
        {
            const out = this.x.malloc (4);
            this.x.blorbs_get_parameter (this.handle, p, out);
            const value = new Float32Array (this.x.memory.buffer, out, 1)[0];
            this.x.free (out);
            return value;
        });
    }

    values()
    {
        const values = {};

        for (const p of this.b.parameters)
            values[p.id] = this.get (p.id);

        return values;
    }

    loadPreset (nameOrSlug) { return this.b.withText (nameOrSlug, (p) => this.x.blorbs_load_preset (this.handle, p)); }

    loadState (bytes)
    {
        const pointer = this.x.malloc (Math.max (1, bytes.length));
        this.b.bytes().set (bytes, pointer);
        const status = this.x.blorbs_load_state (this.handle, pointer, bytes.length);
        this.x.free (pointer);
        return status;
    }

    saveState()
    {
        const size = this.x.blorbs_save_state (this.handle, 0, 0);
        const pointer = this.x.malloc (size);
        this.x.blorbs_save_state (this.handle, pointer, size);
        const state = this.b.bytes().slice (pointer, pointer + size);
        this.x.free (pointer);
        return state;
    }

    setSeed (seed) { return this.x.blorbs_set_seed (this.handle, BigInt (seed)); }
    noteOn (frame, note, velocity) { return this.x.blorbs_note_on (this.handle, frame, note, velocity); }
    noteOff (frame, note) { return this.x.blorbs_note_off (this.handle, frame, note); }
    allNotesOff (frame) { return this.x.blorbs_all_notes_off (this.handle, frame); }

    midi (frame, bytes)
    {
        const pointer = this.x.malloc (4);
        this.b.bytes().set (bytes, pointer);
        const status = this.x.blorbs_midi (this.handle, frame, pointer, bytes.length);
        this.x.free (pointer);
        return status;
    }

    // The next frames, into the engine's own buffers: views of them, kept while the memory stays
    // where it is, so that rendering the same number of frames again makes nothing new.
    render (frames)
    {
        this.x.blorbs_render (this.handle, this.left, this.right, frames);

        if (this.views === undefined || this.viewsOf !== this.x.memory.buffer || this.views[0].length !== frames)
        {
            this.views = [new Float32Array (this.x.memory.buffer, this.left, frames),
                          new Float32Array (this.x.memory.buffer, this.right, frames)];
            this.viewsOf = this.x.memory.buffer;
        }

        return this.views;
    }
}
