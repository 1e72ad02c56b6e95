-- A new session: the instrument on a MIDI track, its values and presets as Ardour sees them, a take
-- exported with an automation lane on Volume, then (LV2) a factory preset and three values set, saved.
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

-- A 2 s note from 0.5 s, in a take of 5 s.
local region = blorbs.recordTakes ({ track })[1]
blorbs.setNotes (region, { { 1, 4, 60, 100 } }, 5)

blorbs.export ("take", 5)

-- The same take again with an automation lane on Volume: full until 1.5 s, then off. (Ardour's own
-- synth, played in its place to tell Ardour's crashes from ours, has no Volume: its take stays as it is.)
local volume = blorbs.format ~= "ACE" and blorbs.volumeControl (proc)
if blorbs.format ~= "ACE" then
	blorbs.check (volume and not volume:isnil (), "find the Volume control")
	local lane = volume:alist ()
	local step = blorbs.seconds (1.5)
	lane:add (Temporal.timepos_t (0), 1.0, false, true)
	lane:add (Temporal.timepos_t (step - 1), 1.0, false, true)
	lane:add (Temporal.timepos_t (step), 0.0, false, true)
	volume:set_automation_state (ARDOUR.AutoState.Play)
end
blorbs.export ("volume-lane", 5)
if volume then
	-- Off again, and back at its default (0.5, the same in normalised and plain terms).
	volume:set_automation_state (ARDOUR.AutoState.Off)
	blorbs.setValue (proc, 17, "masterVol", 0.5)
end

-- Ardour 7.3 hangs in a VST3 preset load (see vst3-preset.lua), so here only the LV2 loads one.
if blorbs.format == "LV2" then
	local plugin = blorbs.plugin (proc)
	local preset = plugin:preset_by_label ("Heavy Rain")
	blorbs.check (preset and preset.valid, "find the preset Heavy Rain")
	blorbs.check (plugin:load_preset (preset), "load the preset Heavy Rain")
	blorbs.wait (0.3)
	blorbs.save ("preset")
end

-- BLORBS_SET: "index id value" triples, separated by ";" (normalised values for the VST3).
for index, id, value in string.gmatch (os.getenv ("BLORBS_SET") or "", "(%d+) (%w+) ([%d.e-]+)") do
	blorbs.setValue (proc, tonumber (index), id, tonumber (value))
end
blorbs.wait (0.3)
blorbs.reportValues (proc, "set")
blorbs.save ()
blorbs.done ()
