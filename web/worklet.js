// The engine on the audio thread: one engine, events from the page between render quanta, and a
// render call per quantum into buffers made before playing (nothing allocated while it plays).
import { Blorbs } from "./engine.js";

class BlorbsProcessor extends AudioWorkletProcessor
{
    constructor()
    {
        super();
        this.engine = null;
        this.held = new Set();    // keys down now
        this.latched = new Set(); // notes sounding only because Hold keeps them
        this.hold = false;
        this.port.onmessage = (event) =>
        {
            try
            {
                this.receive (event.data);
            }
            catch (e)
            {
                this.port.postMessage ({ type: "error", message: String (e) });
            }
        };
    }

    receive (m)
    {
        if (m.type === "module")
        {
            this.blorbs = new Blorbs (m.module);
            this.engine = this.blorbs.createEngine (sampleRate, m.seed);
            this.engine.ensureFrames (128);
            this.port.postMessage ({ type: "ready", sampleRate });
            this.reportValues();
            return;
        }

        if (this.engine === null)
            return;

        switch (m.type)
        {
            case "note-on":
                this.held.add (m.note);
                this.latched.delete (m.note);
                this.engine.noteOn (0, m.note, m.velocity);
                break;
            case "note-off":
                this.held.delete (m.note);

                if (this.hold)
                    this.latched.add (m.note);
                else
                    this.engine.noteOff (0, m.note);
                break;
            case "hold":
                this.hold = m.on;

                if (! m.on)
                {
                    for (const note of this.latched)
                        this.engine.noteOff (0, note);

                    this.latched.clear();
                }
                break;
            case "panic":
                this.hold = false;
                this.held.clear();
                this.latched.clear();
                this.engine.allNotesOff (0);
                break;
            case "set":
                this.engine.set (m.id, m.value);
                this.reportValues();
                break;
            case "preset":
                this.engine.loadPreset (m.slug);
                this.reportValues();
                break;
            case "state":
                this.port.postMessage ({ type: "state", status: this.engine.loadState (m.bytes) });
                this.reportValues();
                break;
            case "values":
                this.reportValues();
                break;
        }
    }

    // What the engine now holds, read back from it.
    reportValues() { this.port.postMessage ({ type: "values", values: this.engine.values() }); }

    process (inputs, outputs)
    {
        const out = outputs[0];

        if (this.engine !== null && out.length > 0)
        {
            // In quanta of at most the engine's buffers (the Web Audio quantum: 128 frames).
            for (let at = 0; at < out[0].length; at += this.engine.capacity)
            {
                const [left, right] = this.engine.render (Math.min (this.engine.capacity, out[0].length - at));
                out[0].set (left, at);

                if (out.length > 1)
                    out[1].set (right, at);
            }
        }

        return true;
    }
}

registerProcessor ("blorbs", BlorbsProcessor);
