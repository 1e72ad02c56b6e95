-- The saved session opened again and exported with an automation lane on Volume: full until 6.5 s,
-- in the second note, then off. Nothing is saved: the session stays as the build step left it.
local blorbs = dofile (os.getenv ("BLORBS_LUA_DIR") .. "/common.lua")

blorbs.openSession ()
local proc = blorbs.track ("Blorbs"):the_instrument ()
blorbs.check (not proc:isnil (), "find the instrument")

-- Ardour's own synth, played in Blorbs' place to tell Ardour's crashes from ours, has no Volume.
if blorbs.format ~= "ACE" then
	local volume = blorbs.volumeControl (proc)
	blorbs.check (volume and not volume:isnil (), "find the Volume control")
	local lane = volume:alist ()
	local step = blorbs.seconds (6.5)
	lane:add (Temporal.timepos_t (0), 1.0, false, true)
	lane:add (Temporal.timepos_t (step - 1), 1.0, false, true)
	lane:add (Temporal.timepos_t (step), 0.0, false, true)
	volume:set_automation_state (ARDOUR.AutoState.Play)
end

blorbs.export ("take", 10)
blorbs.done ()
