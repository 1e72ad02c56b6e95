-- Loads every factory .vstpreset, back to back, through Ardour's preset call, and reports Ardour's
-- values a few blocks after each. Ardour 7.3 holds its plug-in lock across a load, and the framework's
-- wrapper asks it from within the load to re-read the values, which takes the same lock; the plug-in
-- holds that request until its next audio block. Without that the first load never returns: the test
-- bounds this step by a timeout.
local blorbs = dofile (os.getenv ("BLORBS_LUA_DIR") .. "/common.lua")

blorbs.newSession ()
local info = blorbs.pluginInfo ()
local proc = blorbs.newInstrumentTrack ("Blorbs", info):the_instrument ()
local plugin = blorbs.plugin (proc)

-- Heavy Rain first: the preset the rest of the sessions use.
local presets = { plugin:preset_by_label ("Heavy Rain") }
blorbs.check (presets[1] and presets[1].valid, "find the preset Heavy Rain")
for preset in info:get_presets (false):iter () do
	if preset.label ~= "Heavy Rain" then presets[#presets + 1] = plugin:preset_by_label (preset.label) end
end

for n, preset in ipairs (presets) do
	blorbs.report ("loading", n, preset.label)
	blorbs.check (plugin:load_preset (preset), "load the preset " .. preset.label)
	blorbs.wait (0.1)
	blorbs.reportValues (proc, "value-" .. n)
end
blorbs.save ()
blorbs.done ()
