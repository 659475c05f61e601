-- Run by ardour-lua: a new session with one MIDI track played through Talvo, some of Talvo's
-- parameters moved, saved.
-- Arguments: session folder, session name, then index=value for every parameter to move.
-- TALVO_PLUGIN_TYPE=LV2 (or VST3) in the environment takes talvo.lv2 (talvo.vst3) instead of
-- talvo.so.
local folder, name = arg[1], arg[2]
local lv2 = os.getenv("TALVO_PLUGIN_TYPE") == "LV2"
local vst3 = os.getenv("TALVO_PLUGIN_TYPE") == "VST3"
local pluginType = lv2 and ARDOUR.PluginType.LV2 or vst3 and ARDOUR.PluginType.VST3
                   or ARDOUR.PluginType.LXVST
-- talvo.so has its 61 parameters; Ardour counts the bundle's MIDI, audio and notify ports as
-- well, and talvo.vst3's pitch bend and mod wheel.
local expectedCount = lv2 and 65 or vst3 and 63 or 61
assert(folder and name, "usage: build_session.lua <folder> <name> [index=value ...]")

AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(folder, name, 48000), "cannot create the session")

-- What the plug-in browser offers: Talvo as a Linux VST (or LV2) instrument.
local offered = nil
for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.type == pluginType and info.name == "Talvo" then
        offered = info
    end
end
assert(offered, "Ardour does not offer Talvo among its " .. (lv2 and "LV2" or vst3 and "VST3" or "VST")
               .. " plug-ins")
assert(offered:is_instrument(), "Ardour does not offer Talvo as an instrument")
print("offered: " .. offered.name .. " by " .. offered.creator .. ", instrument")

local info = ARDOUR.LuaAPI.new_plugin_info("Talvo", pluginType)
assert(not info:isnil(), "no plug-in info for Talvo")
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local stereo = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
local tracks = Session:new_midi_track(midi, stereo, true, info, nil, nil, 1, "Talvo",
                                      ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                      true, false)
assert(tracks:size() == 1, "no MIDI track was made")
local track = tracks:front()
local processor = track:nth_plugin(0)
assert(not processor:isnil(), "the track has no instrument")
local plugin = processor:to_insert():plugin(0)
assert(plugin:parameter_count() == expectedCount,
       "Ardour sees " .. plugin:parameter_count() .. " parameters")
print("instrument: " .. plugin:name() .. ", " .. plugin:parameter_count() .. " parameters")

-- The factory programs appear as the plug-in's presets; a musician starts from one of them.
for _, label in ipairs({"80sPwmBass", "SawRezoSweep", "RandHp", "SawLead 1"}) do
    local preset = plugin:preset_by_label(label)
    assert(preset and preset.label == label, "no preset " .. label)
end
assert(plugin:load_preset(plugin:preset_by_label("SawLead 1")), "cannot load SawLead 1")
print("preset: SawLead 1")

for i = 3, #arg do
    local index, value = string.match(arg[i], "^(%d+)=([%d.]+)$")
    assert(index, "bad parameter argument " .. arg[i])
    ARDOUR.LuaAPI.set_processor_param(processor, tonumber(index), tonumber(value))
    print(string.format("moved %s to %s", index, ARDOUR.LuaAPI.get_processor_param(processor, tonumber(index), true)))
end

-- What the plug-in answers now, for the reload to compare with.
for index = 0, 60 do
    print(string.format("value %d %.9g", index, ARDOUR.LuaAPI.get_processor_param(processor, index, true)))
end

-- Ardour connects a new track's outputs to the master bus from a thread of its own, which on a
-- loaded machine may not have run before the session is saved (the export is then silent): the
-- connections are made here.
local master = Session:master_out()
for c = 0, 1 do
    local port = track:output():audio(c)
    local other = master:input():audio(c):name()
    if not port:connected_to(other) then
        assert(track:output():connect(port, other, nil) == 0, "cannot connect to " .. other)
    end
    assert(port:connected_to(other), "the track's output " .. c .. " is not on the master bus")
end

Session:save_state("", false, false, false, false, false)
close_session()
