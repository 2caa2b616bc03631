-- Opens a session, optionally sets parameters of the first plug-in on the track "Synth", exports
-- the first seconds at once (no waiting for the plug-in), reports the values the host shows for
-- the plug-in's parameters, saves a snapshot and closes. Driven by test_ardour.cpp through
-- environment variables; every report goes to stderr unbuffered, one line each, so that a crash
-- while closing loses nothing.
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

-- The values the host shows, by control input.
local n = 0
for j = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_input (j) then
		local _, d = plugin:get_parameter_descriptor (j, ARDOUR.ParameterDescriptor ())
		local v = ARDOUR.LuaAPI.get_processor_param (proc, n, true)
		say ("PARAM", n, d[2].label, string.format ("%.9g", v))
		n = n + 1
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
