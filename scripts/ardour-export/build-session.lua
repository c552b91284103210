-- ardour7-lua build-session.lua DIR NAME SPEC...
-- One mono track for each SPEC, each playing its own 0.1 s noise burst, one second
-- apart from 0.5 s on. SPEC: "none", or plug-ins in a comma list:
-- "lv2:URI", "vst3:NAME", "lua:NAME". Prints one "track" line per track for
-- measure.py. The session range is left as a range marker named "range1" (no
-- Lua binding makes a session range); ardour-export-check turns it into one.
local dir, name = arg[1], arg[2]
local specs = {}
for i = 3, #arg do specs[#specs + 1] = arg[i] end
local rate = 48000
local burst = 4800

assert (create_session (dir, name, rate), "cannot create the session")
print ("block", Session:get_block_size ())

-- The bursts are bounced from a noise generator on a track of their own,
-- which is then switched off.
local gen = Session:new_audio_track (1, 1, nil, 1, "gen", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local noise = ARDOUR.LuaAPI.new_luaproc (Session, "ACE Noise")
assert (not noise:isnil (), "ACE Noise is missing")
gen:add_processor_by_index (noise, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (noise, 1, -6)

local last = 0
for k, plugins in ipairs (specs) do
  local t = Session:new_audio_track (1, 2, nil, 1, string.format ("t%02d", k), ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local index = 0
  for item in plugins:gmatch ("[^,]+") do
    if item ~= "none" then
      local kind, id = item:match ("^(%w+):(.+)$")
      local p
      if kind == "lua" then
        p = ARDOUR.LuaAPI.new_luaproc (Session, id)
      else
        local ptype = (kind == "lv2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
        p = ARDOUR.LuaAPI.new_plugin (Session, id, ptype, "")
      end
      assert (not p:isnil (), "plug-in not found: " .. item)
      assert (t:add_processor_by_index (p, index, nil, true) == 0, "cannot insert " .. item)
      index = index + 1
    end
  end
  local region = gen:bounce_range (0, burst, ARDOUR.InterThreadInfo (), noise, true, string.format ("burst%02d", k))
  assert (not region:isnil (), "bounce failed")
  local pos = rate / 2 + (k - 1) * rate
  t:playlist ():add_region (region, Temporal.timepos_t (pos), 1, false)
  print (string.format ("track t%02d spec %s pos %d source %s", k, plugins:gsub (" ", "_"), pos, region:source (0):to_filesource ():path ()))
  last = pos + burst
end

gen:remove_processor (noise, nil, true)
gen:set_active (false, nil)
Session:locations ():add_range (Temporal.timepos_t (0), Temporal.timepos_t (last + rate))
Session:save_state ("", false, false, false, false, false)
close_session ()
