ardour {
	["type"]    = "dsp",
	name        = "Blorbs Note Feeder",
	category    = "Utility",
	license     = "GPL",
	author      = "Blorbs tests",
	description = [[Plays one short note once the transport rolls, so that the MIDI tracks it feeds record a take.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

local cycles = 0

function dsp_run (_, _, n_samples)
	if not Session:transport_rolling () then return end
	cycles = cycles + 1
	if cycles == 1 then
		midiout[1] = { time = 1, data = { 0x90, 60, 100 } }
	elseif cycles == 20 then
		midiout[1] = { time = 1, data = { 0x80, 60, 0 } }
	end
end
