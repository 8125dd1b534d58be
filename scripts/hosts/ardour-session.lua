-- One headless Ardour run for the host tests, driven by ardour7-lua (see ardour-render.sh).
-- BREVIN_MODE=create builds a 48 kHz session on the Dummy backend (its DC generator feeds the
-- track at 0.5), sets the tempo (in quarter notes) and the meter (BREVIN_METER, 4/4 by default), inserts the plug-in with its parameters, saves, and
-- exports a range to a float WAV. BREVIN_MODE=reload opens that session, shows the parameters
-- the plug-in came back with (printed for VST3, saved as a snapshot whose plug-in state the
-- caller reads for LV2) and exports the same range again. BREVIN_PRESET names a factory preset
-- to load by its label instead of setting the parameters; of the names in BREVIN_PRESET_NAMES,
-- those Ardour lists are printed.
-- Ardour sometimes crashes after the export, while saving or tearing down, so every step
-- prints a marker line and the caller judges the run by the markers and the files.

-- Unbuffered, so a marker printed before a crash is not lost with the buffer.
io.stdout:setvbuf ("no")

local function env (name)
	local v = os.getenv (name)
	assert (v, "missing " .. name)
	return v
end

local mode = env ("BREVIN_MODE")
local sessionDir = env ("BREVIN_SESSION_DIR")
local format = env ("BREVIN_FORMAT")
local bpm = tonumber (env ("BREVIN_BPM"))
local startSample = tonumber (env ("BREVIN_START_SAMPLE"))
local length = tonumber (env ("BREVIN_LENGTH"))

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_device_name ("DC -6dBFS (+.5)")
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)

local track
if mode == "create" then
	assert (create_session (sessionDir, "brevin", 48000), "cannot create the session")

	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	local divisions, noteValue = (os.getenv ("BREVIN_METER") or "4/4"):match ("(%d+)/(%d+)")
	tm:set_meter (Temporal.Meter (tonumber (divisions), tonumber (noteValue)), Temporal.timepos_t (0))
	local change = os.getenv ("BREVIN_TEMPO_CHANGE")
	if change and change ~= "" then
		local quarter, newBpm = change:match ("([^:]+):([^:]+)")
		tm:set_tempo (Temporal.Tempo (tonumber (newBpm), tonumber (newBpm), 4),
		              Temporal.timepos_t.from_ticks (math.floor (tonumber (quarter) * Temporal.ticks_per_beat + 0.5)))
	end
	Temporal.TempoMap.update (tm)

	track = Session:new_audio_track (2, 2, nil, 1, "Brevin", ARDOUR.PresentationInfo.max_order,
	                                 ARDOUR.TrackMode.Normal, true):front ()
	track:input ():disconnect_all (nil)
	track:input ():audio (0):connect ("system:capture_1")
	track:input ():audio (1):connect ("system:capture_2")

	local proc
	if format == "lv2" then
		proc = ARDOUR.LuaAPI.new_plugin (Session, env ("BREVIN_LV2_URI"), ARDOUR.PluginType.LV2, "")
	else
		proc = ARDOUR.LuaAPI.new_plugin (Session, env ("BREVIN_VST3_UID"), ARDOUR.PluginType.VST3, "")
	end
	assert (not proc:isnil (), "Ardour does not find the plug-in")
	assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the plug-in")

	-- LV2: the parameters are patch:Parameter properties, which Lua cannot set, so they come in
	-- as a preset (a saved state). VST3: plain parameters, set as normalised values.
	local plugin = proc:to_insert ():plugin (0)
	-- Lua has no call that lists the presets: each name of the bank is looked up by its label.
	for name in (os.getenv ("BREVIN_PRESET_NAMES") or ""):gmatch ("[^;]+") do
		if plugin:preset_by_label (name) then
			print ("BREVIN-PRESET " .. name)
		end
	end
	local factoryPreset = os.getenv ("BREVIN_PRESET") or ""
	if factoryPreset ~= "" then
		local preset = plugin:preset_by_label (factoryPreset)
		assert (preset, "Ardour does not list the preset " .. factoryPreset)
		assert (plugin:load_preset (preset), "cannot load the preset " .. factoryPreset)
	elseif format == "lv2" then
		local preset = plugin:preset_by_label ("Brevin host test")
		assert (preset, "the preset bundle is not on LV2_PATH")
		assert (plugin:load_preset (preset), "cannot load the preset")
	else
		local i = 0
		for v in env ("BREVIN_VST3_VALUES"):gmatch ("[^,]+") do
			assert (ARDOUR.LuaAPI.set_processor_param (proc, i, tonumber (v)), "cannot set parameter " .. i)
			i = i + 1
		end
	end
else
	assert (load_session (sessionDir, "brevin"), "cannot load the session")
	track = Session:route_by_name ("Brevin"):to_track ()
	assert (not track:isnil (), "the reloaded session has no Brevin track")
	if format == "vst3" then
		local proc = track:nth_plugin (0)
		for i = 0, 5 do
			print (string.format ("BREVIN-PARAM %d %.9g", i, ARDOUR.LuaAPI.get_processor_param (proc, i, true)))
		end
	end
end

-- Input monitoring passes the generator through the plug-in while the export rolls.
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

-- Saved before the export, since Ardour's crashes come during or after an export. On reload,
-- LV2 properties cannot be read from Lua: a snapshot makes Ardour ask the reloaded plug-in for
-- its state (it keeps the old state files when nothing changed).
if mode == "create" then
	Session:save_state ("", false, false, false, false, false)
	print ("BREVIN-SAVED")
elseif format == "lv2" then
	Session:save_state ("reloaded", false, false, false, false, false)
	print ("BREVIN-RESAVED")
end

-- Ardour applies the monitoring change in a later process cycle, and an export that starts while
-- it is still pending can render the track as it monitored before: its disk (an empty playlist),
-- silence from start to end, whatever the plug-in. Exports started at once came out silent in 4
-- of 50 runs with no plug-in at all, 3 of 40 with a JUCE VST3 that only passes audio, 1 of 40
-- with a non-JUCE VST3 (ZamCompX2), 1 of 65 with Brevin's VST3 and 1 of 30 with its LV2; all
-- the silent ones that logged it had started with the track still on its disk, none of those
-- that started on its input was silent. So the export waits until the track monitors its input.
local cycles = 0
while track:monitoring_state () ~= ARDOUR.MonitorState.MonitoringInput do
	assert (cycles < 200, "the track does not switch to input monitoring")
	assert (ARDOUR.LuaAPI.wait_for_process_callback (1, 5000), "the engine does not run")
	cycles = cycles + 1
end
print (string.format ("BREVIN-MONITORING-INPUT after %d cycles", cycles))

local export = Session:simple_export ()
export:set_folder (env ("BREVIN_EXPORT_DIR"))
export:set_range (startSample, startSample + length)
assert (export:set_preset (env ("BREVIN_EXPORT_PRESET")), "no float WAV export preset")
assert (export:check_outputs (), "nothing to export")
assert (export:run_export (), "the export failed")
print ("BREVIN-EXPORTED")
