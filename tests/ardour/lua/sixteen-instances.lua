-- Sixteen instances on sixteen tracks, each playing an 8 s note of a 10 s take, exported at once.
local blorbs = dofile (os.getenv ("BLORBS_LUA_DIR") .. "/common.lua")

blorbs.newSession ()
local info = blorbs.pluginInfo ()
local tracks = blorbs.newInstrumentTracks ("Blorbs", info, 16)

for i, region in ipairs (blorbs.recordTakes (tracks)) do
	blorbs.setNotes (region, { { 1, 16, 47 + i, 100 } }, 10)
end

blorbs.export ("sixteen", 10)
blorbs.done ()
