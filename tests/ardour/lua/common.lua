-- What every Ardour step shares: the instrument under test on a MIDI track, a recorded take whose
-- notes are replaced with the step's own, exports, and the lines the test reads ("blorbs<TAB>key...").
local blorbs = {}

blorbs.format = os.getenv ("BLORBS_FORMAT")         -- VST3, LV2, or ACE (Ardour's own synth)
blorbs.sessionDir = os.getenv ("BLORBS_SESSION_DIR")
blorbs.sessionName = os.getenv ("BLORBS_SESSION_NAME")
blorbs.exportDir = os.getenv ("BLORBS_EXPORT_DIR")
blorbs.exportPreset = os.getenv ("BLORBS_EXPORT_PRESET")
blorbs.numParameters = 26

local noGroup = PBD.GroupControlDisposition.NoGroup

function blorbs.report (...)
	local parts = { "blorbs" }
	for _, v in ipairs ({ ... }) do parts[#parts + 1] = tostring (v) end
	print (table.concat (parts, "\t"))
	io.stdout:flush ()
end

-- Names what failed for the test's message, and stops the step.
function blorbs.fail (what)
	blorbs.report ("fail", what)
	error (what, 2)
end

function blorbs.check (condition, what)
	if not condition then blorbs.fail (what) end
	return condition
end

function blorbs.done ()
	blorbs.report ("done")
end

function blorbs.wait (seconds)
	ARDOUR.LuaAPI.usleep (math.floor (seconds * 1e6))
end

local function startEngine ()
	blorbs.check (AudioEngine:set_backend ("None (Dummy)", "", "") ~= nil, "select the dummy audio backend")
end

function blorbs.newSession ()
	startEngine ()
	blorbs.check (create_session (blorbs.sessionDir, blorbs.sessionName, 48000) ~= nil, "create the session")
end

function blorbs.openSession ()
	startEngine ()
	blorbs.check (load_session (blorbs.sessionDir, blorbs.sessionName) ~= nil, "open the saved session")
end

function blorbs.save (snapshot)
	blorbs.check (Session:save_state (snapshot or "", false, false, false, false, false) == 0,
	              "save the session" .. (snapshot and (" as " .. snapshot) or ""))
end

function blorbs.seconds (s)
	return math.floor (s * Session:nominal_sample_rate () + 0.5)
end

function blorbs.pluginInfo ()
	local info
	if blorbs.format == "VST3" then
		info = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("BLORBS_VST3_ID"), ARDOUR.PluginType.VST3)
	elseif blorbs.format == "LV2" then
		info = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("BLORBS_LV2_URI"), ARDOUR.PluginType.LV2)
	else
		info = ARDOUR.LuaAPI.new_plugin_info ("https://community.ardour.org/node/7596", ARDOUR.PluginType.LV2) -- ACE Reasonable Synth
	end
	blorbs.check (not info:isnil (), "find the " .. blorbs.format .. " plug-in in Ardour's plug-in list")
	return info
end

local midiOne = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)

local function newMidiTracks (name, instrument, outputs, count)
	local list = Session:new_midi_track (midiOne, outputs, true, instrument, nil, nil, count, name,
	                                     ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	blorbs.check (list:size () == count, "add " .. count .. " MIDI track(s) " .. name)
	local tracks = {}
	for track in list:iter () do tracks[#tracks + 1] = track end
	return tracks
end

local function newMidiTrack (name, instrument, outputs)
	return newMidiTracks (name, instrument, outputs, 1)[1]
end

-- Several tracks come in one call, named by Ardour ("Blorbs 1", "Blorbs 2" ...): made one by one,
-- Ardour 7.3 headless sometimes registers a port twice and aborts.
function blorbs.newInstrumentTracks (name, info, count)
	local tracks = newMidiTracks (name, info, ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), count)
	for _, track in ipairs (tracks) do
		blorbs.check (not track:the_instrument ():isnil (), "instantiate the plug-in on " .. track:name ())
	end
	return tracks
end

function blorbs.newInstrumentTrack (name, info)
	return blorbs.newInstrumentTracks (name, info, 1)[1]
end

function blorbs.track (name)
	local route = Session:route_by_name (name)
	blorbs.check (not route:isnil (), "find the track " .. name)
	return route:to_track ()
end

function blorbs.plugin (proc)
	return proc:to_insert ():plugin (0)
end

-- The LV2's parameters are patch properties, shown by Ardour as property controls: by parameter ID.
function blorbs.properties (proc)
	local result = {}
	local automatable = proc:to_automatable ()
	for p in automatable:all_automatable_params ():iter () do
		-- Lua has no name for the property automation type: the control's name tells it.
		local control = automatable:automation_control (p, false)
		local id = not control:isnil () and control:name ():match ("^property%-.*:(%w+)$")
		if id then result[id] = control end
	end
	return result
end

-- What Ardour holds for each parameter: the VST3's normalised values by index; the LV2's property
-- controls by ID, with the default their descriptor gives.
function blorbs.reportValues (proc, key)
	if blorbs.format == "VST3" then
		for i = 0, blorbs.numParameters - 1 do
			blorbs.report (key, i, ARDOUR.LuaAPI.get_processor_param (proc, i, true))
		end
	elseif blorbs.format == "LV2" then
		for id, control in pairs (blorbs.properties (proc)) do
			blorbs.report (key, id, control:get_value (), control:desc ().normal)
		end
	end
end

-- Sets a parameter through Ardour, as its generic controls would: the VST3 by index with a
-- normalised value, the LV2 by ID with a plain one.
function blorbs.setValue (proc, index, id, value)
	if blorbs.format == "VST3" then
		blorbs.check (ARDOUR.LuaAPI.set_processor_param (proc, index, value), "set " .. id .. " through Ardour")
	else
		local control = blorbs.properties (proc)[id]
		blorbs.check (control ~= nil, "find the property control of " .. id)
		control:set_value (value, noGroup)
	end
end

function blorbs.volumeControl (proc)
	if blorbs.format == "VST3" then
		local parameter = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 17)
		return proc:to_automatable ():automation_control (parameter, false)
	end
	return blorbs.properties (proc)["masterVol"]
end

-- Ardour's Lua makes no empty MIDI region, so each track records a short take from a feeder track
-- that plays one note; the take's notes are then replaced with the step's own.
function blorbs.recordTakes (tracks)
	local feeder = newMidiTrack ("Feeder", ARDOUR.PluginInfo (), midiOne)
	local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Blorbs Note Feeder")
	blorbs.check (not notes:isnil (), "load the note feeder script")
	feeder:add_processor_by_index (notes, 0, nil, true)
	local out = feeder:output ()
	out:disconnect_all (nil)

	for _, track in ipairs (tracks) do
		track:input ():disconnect_all (nil)
		blorbs.check (out:nth (0):connect (track:input ():nth (0):name ()) == 0, "connect the feeder to " .. track:name ())
		track:rec_enable_control ():set_value (1, noGroup)
	end

	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	blorbs.wait (0.6)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	blorbs.wait (0.4)
	Session:disable_record (false, false)
	out:disconnect_all (nil)

	local regions = {}
	for i, track in ipairs (tracks) do
		track:rec_enable_control ():set_value (0, noGroup)
		for region in track:playlist ():region_list ():iter () do regions[i] = region:to_midiregion () end
		blorbs.check (regions[i] ~= nil, "record a take on " .. track:name ())
	end
	return regions
end

-- Ardour 7 takes a MIDI region's length in audio time; Ardour 8 keeps it in beats and leaves it as it
-- was when given audio time, so there the length goes in ticks (120 bpm: two beats a second).
function blorbs.setLength (region, seconds)
	local samples = blorbs.seconds (seconds)
	region:set_length (Temporal.timecnt_t (samples))
	if region:length ():samples () ~= samples then
		local ticks = math.floor (seconds * 2 * Temporal.ticks_per_beat + 0.5)
		region:set_length (Temporal.timecnt_t.from_ticks (ticks, region:position ()))
	end
	blorbs.check (math.abs (region:length ():samples () - samples) <= 1, "set the take's length to " .. seconds .. " s")
end

-- notes: { { start beat, length in beats, note, velocity } ... } at the session's 120 bpm.
function blorbs.setNotes (region, notes, seconds)
	local model = region:model ()
	local command = model:new_note_diff_command ("Blorbs notes")
	for note in ARDOUR.LuaAPI.note_list (model):iter () do command:remove (note) end
	for _, n in ipairs (notes) do
		command:add (ARDOUR.LuaAPI.new_noteptr (1, Temporal.Beats (n[1], 0), Temporal.Beats (n[2], 0), n[3], n[4]))
	end
	model:apply_command (Session, command)
	blorbs.setLength (region, seconds)
	blorbs.check (ARDOUR.LuaAPI.note_list (model):size () == #notes, "edit the take's notes")
end

-- Exports the master bus from the session's start, 32-bit float without dither, into a folder of
-- its own; reports the folder and the wall-clock seconds the export took.
function blorbs.export (name, seconds)
	local export = Session:simple_export ()
	local folder = blorbs.exportDir .. "/" .. name
	export:set_preset (blorbs.exportPreset)
	export:set_folder (folder)
	export:set_name (name)
	export:set_range (0, blorbs.seconds (seconds))
	blorbs.check (export:check_outputs (), "export " .. name .. ": the master bus has outputs")
	local started = ARDOUR.LuaAPI.monotonic_time ()
	blorbs.check (export:run_export (), "export " .. name)
	blorbs.report ("export", name, folder, (ARDOUR.LuaAPI.monotonic_time () - started) / 1e6)
end

return blorbs
