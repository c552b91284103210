-- ardour7-lua session.lua DIR NAME BPM SPEC...
-- One mono track for each SPEC ("lv2:URI" or "vst3:NAME"), each with a 10 ms noise
-- burst of its own, 8 s apart from 1 s on; the tempo set to BPM. Each plug-in
-- gets its synced delay at 1/4 note, the delay level up and the reverb off.
local dir, name, bpm = arg[1], arg[2], tonumber (arg[3])
local specs = {}
for i = 4, #arg do specs[#specs + 1] = arg[i] end
local rate = 48000
local burst = 480
local spacing = 8 * rate

assert (create_session (dir, name, rate), "cannot create the session")

local tm = Temporal.TempoMap.fetch_writable ()
tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tm)
print ("tempo", Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (rate)))

-- Normalised settings by parameter name; the value given is lower + f (upper - lower).
local settings = { ["space reverb level"] = 0, ["delay rate"] = 7 / 12, ["space delay level"] = 1 }

local gen = Session:new_audio_track (1, 1, nil, 1, "gen", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local noise = ARDOUR.LuaAPI.new_luaproc (Session, "ACE Noise")
assert (not noise:isnil (), "ACE Noise is missing")
gen:add_processor_by_index (noise, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (noise, 1, -6)

local last = 0
for k, spec in ipairs (specs) do
  local t = Session:new_audio_track (1, 2, nil, 1, string.format ("t%02d", k), ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local kind, id = spec:match ("^(%w+):(.+)$")
  local p = ARDOUR.LuaAPI.new_plugin (Session, id, kind == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, "")
  assert (not p:isnil (), "plug-in not found: " .. spec)
  assert (t:add_processor_by_index (p, 0, nil, true) == 0, "cannot insert " .. spec)
  local plug = p:to_insert ():plugin (0)
  local set = 0
  for which = 0, plug:parameter_count () - 1 do
    local ok = false
    local cid, rv = plug:nth_parameter (which, ok)
    if rv[2] and plug:parameter_is_input (cid) then
      local label = plug:parameter_label (cid):lower ()
      local f = settings[label]
      if f then
        local _, _, pd = ARDOUR.LuaAPI.plugin_automation (p, which)
        local v = pd.lower + f * (pd.upper - pd.lower)
        assert (ARDOUR.LuaAPI.set_processor_param (p, which, v), "cannot set " .. label)
        print (string.format ("set %s %s [%g, %g] = %g", spec:gsub (" ", "_"), label:gsub (" ", "_"), pd.lower, pd.upper, v))
        set = set + 1
      end
    end
  end
  assert (set == 3, "settings not all found on " .. spec)
  local region = gen:bounce_range (0, burst, ARDOUR.InterThreadInfo (), noise, true, string.format ("burst%02d", k))
  assert (not region:isnil (), "bounce failed")
  local pos = rate + (k - 1) * spacing
  t:playlist ():add_region (region, Temporal.timepos_t (pos), 1, false)
  print (string.format ("track t%02d %s %d %s", k, spec:gsub (" ", "_"), pos, region:source (0):to_filesource ():path ()))
  last = pos + spacing
end

gen:remove_processor (noise, nil, true)
gen:set_active (false, nil)
Session:locations ():add_range (Temporal.timepos_t (0), Temporal.timepos_t (last))
Session:save_state ("", false, false, false, false, false)
close_session ()
