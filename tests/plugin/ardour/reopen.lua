-- Opens a session saved earlier, reports the values the host shows for the first plug-in on the
-- track "Synth" once it has restored the plug-in's state, saves it again as the snapshot
-- ORV_SNAPSHOT and closes. Driven by test_ardour.cpp through environment variables; every report
-- goes to stderr unbuffered, one line each.
local function say (...)
	local parts = {}
	for i = 1, select ("#", ...) do parts[#parts + 1] = tostring (select (i, ...)) end
	io.stderr:write (table.concat (parts, "\t") .. "\n")
	io.stderr:flush ()
end

local function fail (message)
	say ("ERROR", message)
	error (message, 0)
end

local function need (name)
	local v = os.getenv (name)
	if v == nil or v == "" then fail ("missing " .. name) end
	return v
end

AudioEngine:set_backend ("JACK", need ("ORV_JACK_CLIENT"), "")
if AudioEngine:start (false) ~= 0 then fail ("engine did not start") end

local s = load_session (need ("ORV_SESSION_DIR"), need ("ORV_SESSION_NAME"))
if s == nil then fail ("session did not load") end
local proc = s:route_by_name ("Synth"):nth_plugin (0)
if proc:isnil () then fail ("no plug-in on the track") end
local plugin = proc:to_insert ():plugin (0)

local n = 0
for j = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_input (j) then
		say ("PARAM", n, ARDOUR.LuaAPI.get_processor_param (proc, n, true))
		n = n + 1
	end
end

s:save_state (need ("ORV_SNAPSHOT"), false, false, false, false, false)
say ("SAVED")
proc, plugin, s = nil, nil, nil
collectgarbage ()
close_session ()
say ("CLOSED")
quit ()
