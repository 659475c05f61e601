-- Run by ardour-lua in a new process: loads the saved session and checks that Talvo came back
-- with every parameter as it was saved, and that the track holds the phrase.
-- Arguments: session folder, session name, the number of notes in the phrase, then index=value
-- for every parameter to check. TALVO_EXPECT_PRESET in the environment: the label of the preset
-- the instrument must remember as chosen.
local folder, name, notes = arg[1], arg[2], tonumber(arg[3])
assert(folder and name and notes, "usage: reload_session.lua <folder> <name> <notes> [index=value ...]")

AudioEngine:set_backend("None (Dummy)", "", "")
assert(load_session(folder, name), "cannot load the session")

local route = Session:route_by_name("Talvo")
assert(not route:isnil(), "the Talvo track is gone")
local processor = route:nth_plugin(0)
assert(not processor:isnil(), "the track lost its instrument")
assert(processor:display_name() == "Talvo", "the instrument is " .. processor:display_name())

local failures = 0
for i = 4, #arg do
    local index, expected = string.match(arg[i], "^(%d+)=(.+)$")
    local value = ARDOUR.LuaAPI.get_processor_param(processor, tonumber(index), true)
    if math.abs(value - tonumber(expected)) > 1e-6 then
        print(string.format("parameter %s came back as %.9g, saved as %s", index, value, expected))
        failures = failures + 1
    end
end
print(string.format("parameters checked: %d, differing: %d", #arg - 3, failures))

local preset = os.getenv("TALVO_EXPECT_PRESET")
if preset then
    local last = processor:to_insert():plugin(0):last_preset()
    print("chosen preset: " .. tostring(last.label))
    if last.label ~= preset then
        failures = failures + 1
    end
end

local found = 0
for region in route:to_track():playlist():region_list():iter() do
    for _ in ARDOUR.LuaAPI.note_list(region:to_midiregion():model()):iter() do
        found = found + 1
    end
end
print(string.format("notes on the track: %d", found))
close_session()
if failures > 0 or found ~= notes then
    os.exit(1)
end
