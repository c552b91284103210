-- ardour7-lua export.lua DIR NAME OUTDIR OUTNAME
-- Exports the session range the way ardour7-export does, but from a session that
-- has had its second to settle after loading (load_session waits 1 s), through
-- Ardour's own "WAV @ session-rate" preset (16 bit). Prints the master bus's
-- latency figures before and after.
local dir, name, outdir, outname = arg[1], arg[2], arg[3], arg[4]
assert (load_session (dir, name), "cannot load the session")
local function report (tag)
  local out = Session:master_out ():output ():audio (0)
  print (string.format ("latency %s worst_output %d master_out_private %d preroll %d", tag,
    Session:worst_output_latency (), out:private_latency_range (true).max,
    Session:worst_latency_preroll_buffer_size_ceil ()))
end
report ("before")
local range = Session:locations ():session_range_location ()
local export = Session:simple_export ()
export:set_folder (outdir)
export:set_name (outname)
export:set_range (range:start ():samples (), range:_end ():samples ())
assert (export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV preset")
assert (export:run_export (), "export failed")
report ("after")
close_session ()
