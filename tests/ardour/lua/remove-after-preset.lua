-- Adds the plug-in to a track, loads a factory preset and removes the plug-in at once, many times:
-- the restart the plug-in holds after a load must never reach a host that has let go of it.
local blorbs = dofile (os.getenv ("BLORBS_LUA_DIR") .. "/common.lua")

blorbs.newSession ()
local info = blorbs.pluginInfo ()
local track = blorbs.newInstrumentTrack ("Blorbs", info)
local rounds = tonumber (os.getenv ("BLORBS_ROUNDS") or "20")
if blorbs.format == "VST3" then
	blorbs.pluginId, blorbs.pluginType = os.getenv ("BLORBS_VST3_ID"), ARDOUR.PluginType.VST3
else
	blorbs.pluginId, blorbs.pluginType = os.getenv ("BLORBS_LV2_URI"), ARDOUR.PluginType.LV2
end

for round = 1, rounds do
	local proc = ARDOUR.LuaAPI.new_plugin (Session, blorbs.pluginId, blorbs.pluginType, "")
	blorbs.check (not proc:isnil (), "make the plug-in, round " .. round)
	blorbs.check (track:add_processor_by_index (proc, 0, nil, true) == 0, "add the plug-in, round " .. round)
	local plugin = blorbs.plugin (proc)
	blorbs.check (plugin:load_preset (plugin:preset_by_label ("Boiling Pot")), "load a preset, round " .. round)
	blorbs.check (track:remove_processor (proc, nil, true) == 0, "remove the plug-in, round " .. round)
	proc = nil
	collectgarbage ()
	blorbs.report ("round", round)
end
blorbs.wait (0.3)
blorbs.done ()
