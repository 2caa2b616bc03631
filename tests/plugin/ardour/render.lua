-- Opens a session, optionally sets parameters of the first plug-in on the track "Synth", exports
-- the first seconds at once (no waiting for the plug-in), optionally loads programs of the plug-in
-- through the host's own preset interface (each once the host shows the values of the one before),
-- reports the values the host shows for the plug-in's parameters, saves a snapshot and closes.
-- Driven by test_ardour.cpp through environment variables; every report goes to stderr unbuffered,
-- one line each, so that a crash while closing loses nothing.
local function say (...)
	local parts = {}
	for i = 1, select ("#", ...) do parts[#parts + 1] = tostring (select (i, ...)) end
	io.stderr:write (table.concat (parts, "\t") .. "\n")
	io.stderr:flush ()
end

-- Stops the script here (quit () would only end the session tool once the script is done).
local function fail (message)
	say ("ERROR", message)
	error (message, 0)
end

local function need (name)
	local v = os.getenv (name)
	if v == nil or v == "" then fail ("missing " .. name) end
	return v
end

local dir = need ("ORV_SESSION_DIR")
local name = need ("ORV_SESSION_NAME")
local exportDir = need ("ORV_EXPORT_DIR")
local seconds = tonumber (need ("ORV_EXPORT_SECONDS"))
local settings = os.getenv ("ORV_SET") or "" -- "index=value;index=value"
local programs = os.getenv ("ORV_PROGRAMS") or "" -- program numbers, "2,1,3"

-- A JACK client name of its own: JACK names a client's socket after the client and user alone,
-- so two hosts of one name on two servers at once would take each other's socket.
AudioEngine:set_backend ("JACK", need ("ORV_JACK_CLIENT"), "")
if AudioEngine:start (false) ~= 0 then fail ("engine did not start") end

local s = load_session (dir, name)
if s == nil then fail ("session did not load") end

local route = s:route_by_name ("Synth")
local proc = route:nth_plugin (0)
if proc:isnil () then fail ("no plug-in on the track") end
local plugin = proc:to_insert ():plugin (0)

for index, value in string.gmatch (settings, "(%d+)=([%d%.]+)") do
	ARDOUR.LuaAPI.set_processor_param (proc, tonumber (index), tonumber (value))
end

local rate = s:nominal_sample_rate ()
local e = s:simple_export ()
e:set_name ("take")
e:set_folder (exportDir)
e:set_range (0, math.floor (seconds * rate))
-- Ardour's own "WAV @ session-rate" preset.
if not e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") then fail ("no WAV export preset") end
say ("EXPORT", e:run_export () and "ok" or "failed")

-- The values the host shows, by control input: what it reads of the plug-in, and its own control
-- of the parameter (a mixer strip's knob, an automation lane; nil when it has none).
local function shownValues ()
	local shown, n = {}, 0
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (j) then
			local _, d = plugin:get_parameter_descriptor (j, ARDOUR.ParameterDescriptor ())
			local control = proc:to_automatable ():automation_control (
				Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, j), false)
			shown[n] = {
				label = d[2].label,
				value = ARDOUR.LuaAPI.get_processor_param (proc, n, true),
				control = (not control:isnil ()) and control:get_value () or nil
			}
			n = n + 1
		end
	end
	return shown, n
end

-- Programs loaded after the export, the values read and saved right after. The instrument tells
-- the host a program's values in its own time, from its message thread: each program is loaded
-- once the host shows every value of the one before (up to the hang limit, then the script fails
-- saying which value it never showed), once the host has handed the plug-in what it queued for it
-- meanwhile (a VST3 host queues the program change, and every value the instrument told it, for
-- the start of its next audio cycle: handed over after the next load, they would take the earlier
-- program back), and past the instrument's guard time, within which it drops a program change
-- after the last one it took.
-- The host lists a program's preset as "<VST3-P or VST>:<unique id>:<number in four digits>".
if programs ~= "" then
	local tolerance = tonumber (need ("ORV_SHOWN_TOLERANCE"))
	local waitSeconds = tonumber (need ("ORV_WAIT_SECONDS"))
	local guardMs = tonumber (need ("ORV_PROGRAM_GUARD_MS"))

	-- The first of the count values the host shows otherwise than expected, nil when it shows
	-- them all.
	local function difference (expected, count)
		local shown, n = shownValues ()
		for i = 0, count - 1 do
			local v = shown[i]
			if v == nil then return string.format ("no control input %d of %d", i, n) end
			if math.abs (v.value - expected[i]) > tolerance then
				return string.format ("%s shows %.9g, not %.9g", v.label, v.value, expected[i])
			end
			if v.control ~= nil and math.abs (v.control - expected[i]) > tolerance then
				return string.format ("the control of %s shows %.9g, not %.9g", v.label, v.control, expected[i])
			end
		end
		return nil
	end

	local function waitUntilShown (number)
		local expected, count = {}, 0
		for v in string.gmatch (need ("ORV_VALUES_" .. number), "[^,]+") do
			expected[count] = tonumber (v)
			count = count + 1
		end
		local deadline = os.time () + waitSeconds
		local missing = difference (expected, count)
		while missing ~= nil do
			if os.time () > deadline then fail ("program " .. number .. " never shown: " .. missing) end
			ARDOUR.LuaAPI.usleep (10000)
			missing = difference (expected, count)
		end
	end

	-- Two audio cycles ended from here on: one of them began after this point.
	local function waitForACycle ()
		local deadline = os.time () + waitSeconds
		local mark, ended = AudioEngine:processed_samples (), 0
		while ended < 2 do
			if os.time () > deadline then fail ("the audio engine stopped") end
			ARDOUR.LuaAPI.usleep (1000)
			local now = AudioEngine:processed_samples ()
			if now ~= mark then
				mark, ended = now, ended + 1
			end
		end
	end

	local kind = plugin:get_info ().type == ARDOUR.PluginType.VST3 and "VST3-P" or "VST"
	local function program (number)
		local r = plugin:preset_by_uri (string.format ("%s:%s:%04d", kind, plugin:unique_id (), number))
		if r == nil or not r.valid then return nil end
		return r
	end
	for number = 0, 1000 do
		local r = program (number)
		if r == nil then break end
		say ("PRESET", number, r.label)
	end
	for number in string.gmatch (programs, "%d+") do
		local r = program (tonumber (number))
		if r == nil then fail ("no program " .. number) end
		if not plugin:load_preset (r) then fail ("program not loaded: " .. r.label) end
		say ("LOADED", number, r.label)
		waitUntilShown (number)
		waitForACycle ()
		ARDOUR.LuaAPI.usleep ((guardMs + 1) * 1000)
	end
end

local shown, n = shownValues ()
for i = 0, n - 1 do
	say ("PARAM", i, shown[i].label, string.format ("%.9g", shown[i].value))
	if shown[i].control ~= nil then
		say ("CONTROL", i, shown[i].label, string.format ("%.9g", shown[i].control))
	end
end

s:save_state ("", false, false, false, false, false)
say ("SAVED")
-- Lua variables hold shared references: dropped after the session is gone they would destroy a
-- track (and its plug-in) inside a deleted session.
e, plugin, proc, route, s = nil, nil, nil, nil, nil
collectgarbage ()
close_session ()
say ("CLOSED")
quit ()
