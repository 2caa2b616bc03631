-- Creates a session with MIDI tracks, each playing a plug-in, in the order ORV_TRACKS lists them
-- ("name=plug-in@format;...", format VST3 or LXVST), saves it as soon as every track is connected
-- to the master bus, and closes. The test adds a MIDI region to the saved session afterwards.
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
local formats = { VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST }
local wanted = {}
for trackName, pluginName, formatName in string.gmatch (os.getenv ("ORV_TRACKS") or "", "([^;=]+)=([^;@]+)@([^;]+)") do
	if formats[formatName] == nil then fail ("unknown format " .. formatName) end
	wanted[#wanted + 1] = { name = trackName, plugin = pluginName, format = formats[formatName] }
end
local waitSeconds = tonumber (os.getenv ("ORV_WAIT_SECONDS") or "")
if dir == nil or name == nil or #wanted == 0 or waitSeconds == nil then fail ("missing settings") end

-- A JACK client name of its own: JACK names a client's socket after the client and user alone,
-- so two hosts of one name on two servers at once would take each other's socket.
local client = os.getenv ("ORV_JACK_CLIENT")
if client == nil or client == "" then fail ("missing ORV_JACK_CLIENT") end
AudioEngine:set_backend ("JACK", client, "")
if AudioEngine:start (false) ~= 0 then fail ("engine did not start") end

local s = create_session (dir, name, 48000)
if s == nil then fail ("session not created") end

-- Each track as a musician adds one: made with its instrument, nothing waited for in between.
local tracks = {}
for _, w in ipairs (wanted) do
	local info = ARDOUR.LuaAPI.new_plugin_info (w.plugin, w.format)
	if info:isnil () then fail ("plug-in not found: " .. w.plugin) end
	local made = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                               ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	                               true, info, nil, nil, 1, w.name,
	                               ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if made:size () ~= 1 or made:front ():nth_plugin (0):isnil () then fail ("track not created: " .. w.name) end
	tracks[#tracks + 1] = made:front ()
end

-- Ardour connects a new track to the master bus on a thread of its own: a session saved before
-- that would export silence. Waited for up to the hang limit.
local function connected (track)
	for i = 0, 1 do
		local port, master = track:output ():audio (i), s:master_out ():input ():audio (i)
		if port:isnil () or master:isnil () or not port:connected_to (master:name ()) then return false end
	end
	return true
end
local deadline = os.time () + waitSeconds
for _, track in ipairs (tracks) do
	while not connected (track) do
		if os.time () > deadline then fail ("track not connected to the master bus") end
		ARDOUR.LuaAPI.usleep (10000)
	end
end

s:save_state ("", false, false, false, false, false)
say ("CREATED")
-- References held by Lua variables must go before the session does.
tracks, s = nil, nil
collectgarbage ()
close_session ()
quit ()
