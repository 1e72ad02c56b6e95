-- Loads a factory .vstpreset through Ardour's preset call. Ardour 7.3 holds its plug-in lock across
-- the load while the framework's wrapper asks it to re-read the values, which takes the same lock:
-- the call never returns there, and the test bounds this step by a short timeout.
local blorbs = dofile (os.getenv ("BLORBS_LUA_DIR") .. "/common.lua")

blorbs.newSession ()
local proc = blorbs.newInstrumentTrack ("Blorbs", blorbs.pluginInfo ()):the_instrument ()
local plugin = blorbs.plugin (proc)
local preset = plugin:preset_by_label ("Heavy Rain")
blorbs.check (preset and preset.valid, "find the preset Heavy Rain")
blorbs.report ("loading", preset.uri)
blorbs.check (plugin:load_preset (preset), "load the preset Heavy Rain")
blorbs.report ("loaded")
blorbs.wait (0.3)
blorbs.reportValues (proc, "value")
blorbs.save ()
blorbs.done ()
