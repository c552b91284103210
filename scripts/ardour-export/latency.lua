-- ardour7-lua latency.lua DIR NAME
-- Loads a session and prints what Ardour's latency compensation holds for the
-- master bus's outputs: the playback latency of what they are connected to
-- (the export's alignment) and the session's worst output latency.
local dir, name = arg[1], arg[2]
assert (load_session (dir, name), "cannot load the session")
local out = Session:master_out ():output ():audio (0)
local private = out:private_latency_range (true)
local public = out:public_latency_range (true)
print (string.format ("latency block %d worst_output %d master_out_private %d master_out_public %d preroll %d",
  Session:get_block_size (), Session:worst_output_latency (), private.max, public.max,
  Session:worst_latency_preroll_buffer_size_ceil ()))
close_session ()
