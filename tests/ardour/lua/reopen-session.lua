-- The saved session opened in a new process: what Ardour and the plug-in hold after the restore.
local blorbs = dofile (os.getenv ("BLORBS_LUA_DIR") .. "/common.lua")

blorbs.openSession ()
local proc = blorbs.track ("Blorbs"):the_instrument ()
blorbs.check (not proc:isnil (), "find the instrument after reopening")
blorbs.wait (0.3)
blorbs.reportValues (proc, "reopened")
blorbs.save ("reopened")
blorbs.done ()
