-- Runs inside Ardour's GUI, on its GUI thread, ten times a second: the test installs it as an
-- editor hook on Ardour's 0.1 s timer (ArdourGuiDriver.h writes it into ~/.config/ardour7/ui_scripts)
-- and talks to it through files in ORV_GUI_DIR, the musician's hands being xdotool. One request at a
-- time, each written whole under the name "request" (renamed into place) as one line
-- "<number>\t<verb>[\t<argument>...]"; the answer goes whole under the name "answer":
-- "ANSWER\t<number>", then one line per result.
--   GET                 each input parameter of the first plug-in on the track "Synth":
--                       "PARAM\t<n>\t<label>\t<value>", the value as the host's control holds it
--   SET\t<n>\t<value>   sets the n-th input parameter's control as the host's own controls do,
--                       then answers as GET
-- Anything that fails answers "ERROR\t<message>": an error escaping the hook would make Ardour
-- drop it for good.
local function params (proc)
	local lines = {}
	local plugin = proc:to_insert ():plugin (0)
	local n = 0
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (j) then
			lines[#lines + 1] = string.format ("PARAM\t%d\t%s\t%.9g", n, plugin:parameter_label (j),
			                                   ARDOUR.LuaAPI.get_processor_param (proc, n, true))
			n = n + 1
		end
	end
	return lines
end

local function serve (verb, index, value)
	local route = Session:route_by_name ("Synth")
	if route:isnil () then error ("no track \"Synth\"") end
	local proc = route:nth_plugin (0)
	if proc:isnil () then error ("no plug-in on the track") end
	if verb == "SET" then
		if not ARDOUR.LuaAPI.set_processor_param (proc, tonumber (index), tonumber (value)) then
			error ("the host refused the value")
		end
	elseif verb ~= "GET" then
		error ("unknown request " .. tostring (verb))
	end
	return params (proc)
end

return function (signal, ref, ...)
	local dir = os.getenv ("ORV_GUI_DIR")
	if dir == nil then return end
	local file = io.open (dir .. "/request", "r")
	if file == nil then return end
	local line = file:read ("l") or ""
	file:close ()
	os.remove (dir .. "/request")

	local fields = {}
	for field in string.gmatch (line, "[^\t]+") do fields[#fields + 1] = field end
	local ok, lines = pcall (serve, fields[2], fields[3], fields[4])
	if not ok then lines = { "ERROR\t" .. tostring (lines) } end

	local out = io.open (dir .. "/answer.tmp", "w")
	if out == nil then return end
	out:write ("ANSWER\t" .. tostring (fields[1]) .. "\n" .. table.concat (lines, "\n") .. "\n")
	out:close ()
	os.rename (dir .. "/answer.tmp", dir .. "/answer")
end
