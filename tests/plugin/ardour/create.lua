-- Creates a session with one MIDI track "Synth" playing the plug-in named ORV_PLUGIN (format
-- ORV_FORMAT: VST3 or LXVST), saves it and closes. The test adds the MIDI region to the saved
-- session afterwards.
local function say (...)
	local parts = {}
	for i = 1, select ("#", ...) do parts[#parts + 1] = tostring (select (i, ...)) end
	io.stderr:write (table.concat (parts, "\t") .. "\n")
	io.stderr:flush ()
end

local dir = os.getenv ("ORV_SESSION_DIR")
local name = os.getenv ("ORV_SESSION_NAME")
local pluginName = os.getenv ("ORV_PLUGIN")
local formats = { VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST }
local format = formats[os.getenv ("ORV_FORMAT") or ""]
if dir == nil or name == nil or pluginName == nil or format == nil then say ("ERROR", "missing settings"); quit () end

AudioEngine:set_backend ("JACK", "", "")
if AudioEngine:start (false) ~= 0 then say ("ERROR", "engine did not start"); quit () end

local s = create_session (dir, name, 48000)
if s == nil then say ("ERROR", "session not created"); quit () end

local info = ARDOUR.LuaAPI.new_plugin_info (pluginName, format)
if info:isnil () then say ("ERROR", "plug-in not found: " .. pluginName); quit () end

local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                 ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                 true, info, nil, nil, 1, "Synth",
                                 ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tracks:size () ~= 1 or tracks:front ():nth_plugin (0):isnil () then say ("ERROR", "track not created"); quit () end

s:save_state ("", false, false, false, false, false)
say ("CREATED")
-- References held by Lua variables must go before the session does.
tracks, info, s = nil, nil, nil
collectgarbage ()
close_session ()
quit ()
