-- A new session: the instrument on a MIDI track, its values and presets as Ardour sees them, a take of
-- two notes, then a factory preset and three values set through Ardour; saved.
local blorbs = dofile (os.getenv ("BLORBS_LUA_DIR") .. "/common.lua")

blorbs.newSession ()
local info = blorbs.pluginInfo ()
local track = blorbs.newInstrumentTrack ("Blorbs", info)
local proc = track:the_instrument ()
blorbs.report ("io", track:n_inputs ():n_midi (), track:n_outputs ():n_audio ())
blorbs.wait (0.3) -- a few cycles, so that the LV2 has reported its values
blorbs.reportValues (proc, "value")
blorbs.save ("fresh")

for preset in info:get_presets (false):iter () do
	blorbs.report ("preset", preset.label, preset.uri)
end

-- At the session's 120 bpm: 0.5 s to 2.5 s, and 5.5 s to 7.5 s, in a take of 10 s.
local region = blorbs.recordTakes ({ track })[1]
blorbs.setNotes (region, { { 1, 4, 60, 100 }, { 11, 4, 62, 100 } }, 10)

local plugin = blorbs.plugin (proc)
local preset = plugin:preset_by_label ("Heavy Rain")
blorbs.check (preset and preset.valid, "find the preset Heavy Rain")
blorbs.check (plugin:load_preset (preset), "load the preset Heavy Rain")
blorbs.wait (0.3)
blorbs.save ("preset")

-- BLORBS_SET: "index id value" triples, separated by ";" (normalised values for the VST3).
for index, id, value in string.gmatch (os.getenv ("BLORBS_SET") or "", "(%d+) (%w+) ([%d.e-]+)") do
	blorbs.setValue (proc, tonumber (index), id, tonumber (value))
end
blorbs.wait (0.3)
blorbs.reportValues (proc, "set")
blorbs.save ()
blorbs.done ()
