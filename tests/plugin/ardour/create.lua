-- Creates a session with one MIDI track "Synth" playing the plug-in named ORV_PLUGIN (format
-- ORV_FORMAT: VST3 or LXVST), saves it and closes. The test adds the MIDI region to the saved
-- session afterwards.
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

local dir = os.getenv ("ORV_SESSION_DIR")
local name = os.getenv ("ORV_SESSION_NAME")
local pluginName = os.getenv ("ORV_PLUGIN")
local formats = { VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST }
local format = formats[os.getenv ("ORV_FORMAT") or ""]
local waitSeconds = tonumber (os.getenv ("ORV_WAIT_SECONDS") or "")
if dir == nil or name == nil or pluginName == nil or format == nil or waitSeconds == nil then fail ("missing settings") end

-- A JACK client name of its own: JACK names a client's socket after the client and user alone,
-- so two hosts of one name on two servers at once would take each other's socket.
local client = os.getenv ("ORV_JACK_CLIENT")
if client == nil or client == "" then fail ("missing ORV_JACK_CLIENT") end
AudioEngine:set_backend ("JACK", client, "")
if AudioEngine:start (false) ~= 0 then fail ("engine did not start") end

local s = create_session (dir, name, 48000)
if s == nil then fail ("session not created") end

local info = ARDOUR.LuaAPI.new_plugin_info (pluginName, format)
if info:isnil () then fail ("plug-in not found: " .. pluginName) end

local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                 ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                 true, info, nil, nil, 1, "Synth",
                                 ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tracks:size () ~= 1 or tracks:front ():nth_plugin (0):isnil () then fail ("track not created") end

-- Ardour connects a new track to the master bus on a thread of its own: a session saved before
-- that would export silence. Waited for up to the hang limit.
local track = tracks:front ()
local function connected ()
	for i = 0, 1 do
		local port, master = track:output ():audio (i), s:master_out ():input ():audio (i)
		if port:isnil () or master:isnil () or not port:connected_to (master:name ()) then return false end
	end
	return true
end
local deadline = os.time () + waitSeconds
while not connected () do
	if os.time () > deadline then fail ("track not connected to the master bus") end
	ARDOUR.LuaAPI.usleep (10000)
end

s:save_state ("", false, false, false, false, false)
say ("CREATED")
-- References held by Lua variables must go before the session does.
track, tracks, info, s = nil, nil, nil, nil
collectgarbage ()
close_session ()
quit ()
