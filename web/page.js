// The page: the engine in an audio worklet, the panel's controls from the library's parameter table,
// the factory presets, a keyboard for mouse, touch, computer keys and Web MIDI, Hold and Panic, a
// level meter, a bounce that is blorbs-render's take, and states loaded and saved.
import { Blorbs, moduleFileName } from "./engine.js";
import { takeFile } from "./take.js";

const $ = (id) => document.getElementById (id);
const page = { values: {}, ready: false, level: -Infinity, errors: [] };
window.blorbsPage = page;

function say (text, isError = false)
{
    $("status").textContent = text;
    $("status").classList.toggle ("error", isError);
}

// The computer keys as the stand-alone maps them: A is middle C, the row above the black keys.
const computerKeys = "awsedftgyhujkolp;'";
const lowestKey = 48, keyCount = 36;

async function main()
{
    if (typeof WebAssembly !== "object" || typeof AudioWorkletNode !== "function" || ! window.isSecureContext)
    {
        say ("This browser cannot run Blorbs: it needs WebAssembly and the Web Audio API's AudioWorklet "
             + "(served from https:// or from this machine).", true);
        return;
    }

    const file = moduleFileName();
    const module = await WebAssembly.compile (await (await fetch (file)).arrayBuffer());
    const blorbs = new Blorbs (module);
    page.blorbs = blorbs;
    page.moduleFile = file;

    // The page's own copy of the settings, for the value text, checking states and bouncing.
    const settings = blorbs.createEngine (48000, 1);
    page.settings = settings;

    const context = new AudioContext();
    await context.audioWorklet.addModule ("worklet.js");
    const node = new AudioWorkletNode (context, "blorbs", { numberOfInputs: 0, outputChannelCount: [2] });
    node.onprocessorerror = () => { page.errors.push ("the worklet failed"); say ("The engine stopped.", true); };
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    node.connect (analyser);
    analyser.connect (context.destination);
    page.context = context;

    const send = (message) => node.port.postMessage (message);
    const controls = {};

    node.port.onmessage = (event) =>
    {
        const m = event.data;

        if (m.type === "ready")
        {
            page.ready = true;
            say ("Blorbs " + blorbs.version + " is ready (" + (file.includes ("simd") ? "WebAssembly SIMD" : "WebAssembly")
                 + ", " + m.sampleRate + " Hz). Play the keys, or your MIDI keyboard.");
        }
        else if (m.type === "values")
        {
            page.values = m.values;

            for (const [id, value] of Object.entries (m.values))
                controls[id]?.show (value);
        }
        else if (m.type === "error")
        {
            page.errors.push (m.message);
            say ("The engine stopped: " + m.message, true);
        }
        else if (m.type === "state" && m.status !== 0)
        {
            $("state-message").textContent = "The worklet refused the state: " + Blorbs.statusText (m.status);
        }
    };

    send ({ type: "module", module, seed: 1 });

    buildControls (blorbs, settings, controls, send);
    buildPresets (blorbs, settings, send);
    buildKeyboard (send);
    buildMeter (analyser);
    buildFiles (blorbs, settings, send);

    $("hold").addEventListener ("change", () => send ({ type: "hold", on: $("hold").checked }));
    $("panic").addEventListener ("click", () =>
    {
        $("hold").checked = false;
        send ({ type: "panic" });
        document.querySelectorAll (".key.down").forEach ((k) => k.classList.remove ("down"));
    });

    const start = $("start");
    start.disabled = false;
    start.addEventListener ("click", () => context.resume());
    context.onstatechange = () => { start.textContent = context.state === "running" ? "Sound on" : "Start sound"; };
    context.onstatechange();
}

function buildControls (blorbs, settings, controls, send)
{
    for (const p of blorbs.parameters)
    {
        const box = document.createElement ("div");
        box.className = "control";
        const caption = document.createElement ("div");
        caption.className = "caption";
        caption.textContent = p.panelName.toUpperCase() + (p.panelName !== p.name ? " · " + p.name : "");
        const slider = document.createElement ("input");
        slider.type = "range";
        slider.id = "slider-" + p.id;
        slider.min = p.minimum;
        slider.max = p.maximum;
        slider.step = p.kind === "float" ? (p.maximum - p.minimum) / 1000 : 1;
        const text = document.createElement ("input");
        text.type = "text";
        text.id = "value-" + p.id;
        text.title = p.name + (p.unit ? " (" + p.unit + ")" : "");
        box.append (caption, slider, text);
        $("controls").append (box);

        const change = (value) =>
        {
            settings.set (p.id, value);
            send ({ type: "set", id: p.id, value: settings.get (p.id) });
        };

        slider.addEventListener ("input", () => change (Number (slider.value)));
        text.addEventListener ("change", () =>
        {
            const value = blorbs.readValue (p.id, text.value);

            if (value === null)
                text.value = blorbs.valueText (p.id, settings.get (p.id));
            else
                change (value);
        });

        controls[p.id] = {
            show (value)
            {
                slider.value = value;
                text.value = blorbs.valueText (p.id, value);
            },
        };
        controls[p.id].show (p.defaultValue);
    }
}

function buildPresets (blorbs, settings, send)
{
    const select = $("preset");
    select.append (new Option ("(defaults)", ""));

    for (const preset of blorbs.presets)
        select.append (new Option (preset.name, preset.slug));

    select.addEventListener ("change", () =>
    {
        // Defaults: a state of the defaults, from a fresh engine.
        if (select.value === "")
        {
            const fresh = blorbs.createEngine (48000, 1);
            const state = fresh.saveState();
            fresh.destroy();
            settings.loadState (state);
            send ({ type: "state", bytes: state });
        }
        else
        {
            settings.loadPreset (select.value);
            send ({ type: "preset", slug: select.value });
        }
    });
}

function buildKeyboard (send)
{
    const keyboard = $("keyboard");
    const whiteWidth = 100 / 21; // three octaves of seven
    const keys = {};
    let whites = 0;

    for (let note = lowestKey; note < lowestKey + keyCount; ++note)
    {
        const black = [1, 3, 6, 8, 10].includes (note % 12);
        const key = document.createElement ("div");
        key.className = "key " + (black ? "black" : "white");
        key.dataset.note = note;
        key.style.left = (black ? whites * whiteWidth - whiteWidth * 0.3 : whites * whiteWidth) + "%";
        key.style.width = (black ? whiteWidth * 0.6 : whiteWidth) + "%";
        whites += black ? 0 : 1;
        keyboard.append (key);
        keys[note] = key;
    }

    const velocity = () => Math.max (1, Math.min (127, Math.round (Number ($("velocity").value) || 100)));
    const down = (note) =>
    {
        if (keys[note] && ! keys[note].classList.contains ("down"))
        {
            keys[note].classList.add ("down");
            send ({ type: "note-on", note, velocity: velocity() });
        }
    };
    const up = (note) =>
    {
        if (keys[note] && keys[note].classList.contains ("down"))
        {
            keys[note].classList.remove ("down");
            send ({ type: "note-off", note });
        }
    };

    const pointers = new Map();
    keyboard.addEventListener ("pointerdown", (e) =>
    {
        const note = Number (e.target.dataset.note);

        if (! Number.isNaN (note))
        {
            keyboard.setPointerCapture (e.pointerId);
            pointers.set (e.pointerId, note);
            down (note);
        }
    });
    const release = (e) =>
    {
        if (pointers.has (e.pointerId))
        {
            up (pointers.get (e.pointerId));
            pointers.delete (e.pointerId);
        }
    };
    keyboard.addEventListener ("pointerup", release);
    keyboard.addEventListener ("pointercancel", release);

    const typed = (e) =>
    {
        const index = computerKeys.indexOf (e.key.toLowerCase());
        return index < 0 || e.target.tagName === "INPUT" || e.ctrlKey || e.metaKey || e.altKey ? null : 60 + index;
    };
    window.addEventListener ("keydown", (e) => { const n = typed (e); if (n !== null && ! e.repeat) down (n); });
    window.addEventListener ("keyup", (e) => { const n = typed (e); if (n !== null) up (n); });

    // Web MIDI where the browser offers it: notes on any channel, the sustain pedal and the rest as they come.
    if (navigator.requestMIDIAccess)
    {
        navigator.requestMIDIAccess().then ((access) =>
        {
            const listen = (input) => input.onmidimessage = (m) =>
            {
                const [status, data1, data2] = m.data;

                if ((status & 0xf0) === 0x90 && data2 > 0)
                    send ({ type: "note-on", note: data1, velocity: data2 });
                else if ((status & 0xf0) === 0x80 || (status & 0xf0) === 0x90)
                    send ({ type: "note-off", note: data1 });
            };
            access.inputs.forEach (listen);
            access.onstatechange = (e) => { if (e.port.type === "input") listen (e.port); };
        }, () => {});
    }
}

function buildMeter (analyser)
{
    const samples = new Float32Array (analyser.fftSize);
    const tick = () =>
    {
        analyser.getFloatTimeDomainData (samples);
        let peak = 0, finite = true;

        for (const s of samples)
        {
            finite = finite && Number.isFinite (s);
            peak = Math.max (peak, Math.abs (s));
        }

        const db = peak > 0 ? 20 * Math.log10 (peak) : -Infinity;
        page.level = db;
        page.finite = finite;
        $("meter-bar").style.width = Math.max (0, Math.min (100, (db + 60) * 100 / 60)) + "%";
        $("meter-text").textContent = (Number.isFinite (db) ? db.toFixed (1) : "-inf") + " dBFS";
        requestAnimationFrame (tick);
    };
    requestAnimationFrame (tick);
}

function download (link, bytes, name, type)
{
    if (link.href)
        URL.revokeObjectURL (link.href);

    link.href = URL.createObjectURL (new Blob ([bytes], { type }));
    link.download = name;
    link.textContent = "Download " + name;
    link.hidden = false;
}

function buildFiles (blorbs, settings, send)
{
    $("bounce").disabled = false;
    $("save-state").disabled = false;

    $("bounce").addEventListener ("click", () =>
    {
        const seed = Math.round (Number ($("seed").value)), hold = Number ($("hold-seconds").value),
              length = Number ($("length").value);

        if (! (Number.isFinite (seed) && hold > 0 && length > 0 && length <= 600))
        {
            $("bounce-info").textContent = "A bounce needs a whole seed, a hold and a length of up to 600 s.";
            return;
        }

        const state = settings.saveState();
        let wav;

        try
        {
            wav = takeFile (blorbs, { state, seed, hold, length });
        }
        catch (error)
        {
            $("bounce-info").textContent = "The bounce failed: " + error.message + ".";
            return;
        }

        const preset = $("preset").selectedOptions[0]?.text || "(defaults)";
        const name = "blorbs-seed" + seed + ".wav";
        download ($("download"), wav, name, "audio/wav");
        page.bounce = { wav, state, seed, hold, length };
        $("bounce-info").textContent = "Seed " + seed + ", " + length + " s (the note held " + hold + " s), "
                                       + preset + ": blorbs-render --state settings.state --seed " + seed + " --hold "
                                       + hold + " --length " + length + " -o " + name;
    });

    $("save-state").addEventListener ("click", () =>
        download ($("state-download"), settings.saveState(), "settings.state", "application/octet-stream"));

    $("state-file").addEventListener ("change", async () =>
    {
        const file = $("state-file").files[0];

        if (! file)
            return;

        // Read as hostile: past the size any state has, or refused by the engine, it changes nothing.
        if (file.size > 1 << 20)
        {
            $("state-message").textContent = file.name + " is not a Blorbs state: it is larger than any state.";
            return;
        }

        const bytes = new Uint8Array (await file.arrayBuffer());
        const trial = blorbs.createEngine (48000, 1);
        const status = trial.loadState (bytes);
        trial.destroy();

        if (status !== 0)
        {
            $("state-message").textContent = file.name + " is not a Blorbs state (" + Blorbs.statusText (status) + "): nothing changed.";
            return;
        }

        settings.loadState (bytes);
        $("state-message").textContent = "";
        send ({ type: "state", bytes });
    });
}

window.addEventListener ("error", (e) => page.errors.push (String (e.message)));
main().catch ((e) =>
{
    page.errors.push (String (e));
    say ("Blorbs could not start: " + e.message, true);
});
