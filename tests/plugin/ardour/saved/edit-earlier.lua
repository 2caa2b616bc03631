-- How saved/earlier-build.ardour was made, kept so that it can be made again with a later build
-- when the plug-in's saved form changes on purpose: a session made by create.lua with the
-- instrument in VST3 on the track "Synth", then this script: program 2 through the host's preset
-- list, three values edited (ORV_SET="3=0.3;5=0.65;9=0.8") and an automation lane on parameter 6
-- (ORV_LANE=6) in Play, then saved. Not run by the tests.
local function say (...)
	local parts = {}
	for i = 1, select ("#", ...) do parts[#parts + 1] = tostring (select (i, ...)) end
	io.stderr:write (table.concat (parts, "\t") .. "\n")
	io.stderr:flush ()
end
local function fail (m) say ("ERROR", m) error (m, 0) end
AudioEngine:set_backend ("JACK", os.getenv ("ORV_JACK_CLIENT"), "")
if AudioEngine:start (false) ~= 0 then fail ("engine did not start") end
local s = load_session (os.getenv ("ORV_SESSION_DIR"), os.getenv ("ORV_SESSION_NAME"))
if s == nil then fail ("no session") end
local proc = s:route_by_name ("Synth"):nth_plugin (0)
local plugin = proc:to_insert ():plugin (0)
-- the program
local r = plugin:preset_by_uri (string.format ("VST3-P:%s:%04d", plugin:unique_id (), 2))
if r == nil or not r.valid then fail ("no program 2") end
say ("PROGRAM", r.label, plugin:load_preset (r))
ARDOUR.LuaAPI.usleep (3000000)
-- edited values
for index, value in string.gmatch (os.getenv ("ORV_SET"), "(%d+)=([%d%.]+)") do
	ARDOUR.LuaAPI.set_processor_param (proc, tonumber (index), tonumber (value))
end
ARDOUR.LuaAPI.usleep (1000000)
-- an automation lane
local lane = tonumber (os.getenv ("ORV_LANE"))
local ac = proc:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, lane), true)
local al = ac:alist ()
al:add (Temporal.timepos_t (0), 0.25, false, true)
al:add (Temporal.timepos_t (48000), 0.75, false, true)
al:add (Temporal.timepos_t (96000), 0.5, false, true)
ac:set_automation_state (ARDOUR.AutoState.Play)
for j = 0, 12 do say ("VALUE", j, ARDOUR.LuaAPI.get_processor_param (proc, j, true)) end
s:save_state ("", false, false, false, false, false)
say ("SAVED")
proc, plugin, ac, al, s = nil, nil, nil, nil, nil
collectgarbage ()
close_session ()
quit ()
