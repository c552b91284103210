#!/usr/bin/env python3
"""Writes the background presets of the single-module products from their tables.

    tools/presetgen/presetgen.py space resources/space/presets
    tools/presetgen/presetgen.py comp resources/comp/presets

A background preset is a BackgroundPreset document (tag) of Processor elements
(name) holding Parameter elements (id, value); every value is the display text
the parameter parses back. The files are CR LF text with a blank line after the
declaration, two-space indentation and the infinity sign as a character
reference, like the suite's. Typing hundreds of entries by hand is where
mistakes come in, so the files are written from the tables below and committed.
"""

import os
import sys

MINUS_INFINITY = "-\u221e"


def render(tag, processors):
    """processors: list of (processor name, [(parameter id, value text), ...])."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", '<BackgroundPreset tag="%s">' % tag]
    for name, parameters in processors:
        lines.append('  <Processor name="%s">' % name)
        for pid, value in parameters:
            value = value.replace("\u221e", "&#8734;")
            lines.append('    <Parameter id="%s" value="%s"/>' % (pid, value))
        lines.append("  </Processor>")
    lines.append("</BackgroundPreset>")
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def mapper_range(target, minimum, maximum, skew):
    return [(target + "min", minimum), (target + "max", maximum), (target + "skew", skew)]


def meter(minimum, maximum, skew, attack, hold, release, show6db=False):
    entries = [("show6dB", "On")] if show6db else []
    return entries + [("calcMode", "Peak"), ("rmsWindow", "10.00"), ("scaleMode", "Decibel"),
                      ("min", minimum), ("max", maximum), ("skew", skew),
                      ("attack", attack), ("hold", hold), ("release", release)]


def global_preset():
    values = meter("-96.00", "+6.00", "2.500", "0.000", "100.000", "50.000", show6db=True)
    return "Global", [("inputMeter", values), ("outputMeter", values)]


#==============================================================================
# Kelo Space

SPACE_DUCK_TARGETS = ["threshold", "gain", "mix", "ratio", "attack", "pf_release", "release"]

# target: (reverbDuckParamMapper min, max, skew), (delayDuckParamMapper min, max, skew)
SPACE_DUCK_RANGES = {
    "threshold": (("-10.000", "-50.000", "0.832"), ("-6.000", "-60.000", "0.596")),
    "gain": (("0.000", "+5.777", "0.745"), ("0.000", "+10.000", "1.000")),
    "mix": (("1.000", "1.000", "1.000"), ("1.000", "1.000", "1.000")),
    "ratio": (("2.006", "4.841", "1.000"), ("2.500", "8.000", "1.000")),
    "attack": (("2.405", "2.405", "1.000"), ("2.405", "2.405", "1.000")),
    "pf_release": (("3.667", "3.667", "1.000"), ("3.667", "3.667", "1.000")),
    "release": (("226.147", "893.383", "1.207"), ("461.309", "1478.780", "1.000")),
}

# preset: impulseResponse, decayTime, decayTimeCalculated, decayTimeDisplay, decayTime min,
# decayTime skew, display min, display max, display skew, feedback, lpf min, lpf max, lpf skew,
# hpf min, hpf max
SPACE_MODES = [
    ("DarkHall", "_09_KELO_IR_v2_wav", "78", "3.32", "1.9", "31", "1.000", "1.2", "2.6", "1.000", "0.157", "847", "7.0k", "1.000", "423", "627"),
    ("Plate", "_23_KELO_IR_v3_wav", "88", "6.95", "3.3", "57", "0.881", "3.0", "4.8", "0.356", "0.255", "1.3k", "9.8k", "1.000", "417", "941"),
    ("KeloPro_Space_LargeRoom", "KeloPro_SPACE_IR_LargeRoom__v1_wav", "105", "2.53", "1.6", "31", "1.000", "0.5", "2.6", "0.334", "0.232", "1.1k", "3.8k", "1.000", "447", "974"),
    ("Vibrant", "_10_KeloPro_IR_M7_B0R1_v1_wav", "93", "6.43", "3.7", "62", "1.000", "2.8", "4.8", "0.843", "0.298", "1.2k", "13.0k", "1.000", "98", "1.1k"),
    ("Digital", "_17_KELO_IR_v2_wav", "78", "4.67", "2.0", "31", "1.000", "0.9", "3.6", "0.746", "0.217", "1.5k", "13.1k", "1.308", "119", "334"),
    ("Room", "_22_KELO_IR_v3_wav", "78", "1.38", "0.8", "31", "1.000", "0.3", "1.4", "0.812", "0.232", "1.1k", "3.8k", "1.000", "447", "974"),
    ("Chamber", "_14_KeloPro_IR_M7_B0R5_v1_wav", "80", "2.89", "1.3", "37", "1.000", "0.9", "2.4", "0.569", "0.134", "505", "9.1k", "1.000", "60", "386"),
    ("ShortPlate", "_19_KELO_IR_v2_wav", "78", "1.67", "1.1", "31", "1.000", "0.5", "1.7", "1.087", "0.311", "3.5k", "9.3k", "1.000", "157", "317"),
    ("Crystal", "_17_KeloPro_IR_M7_B0R8_v1_wav", "82", "3.46", "1.6", "40", "1.000", "1.1", "2.2", "0.843", "0.207", "1.6k", "9.0k", "1.000", "56", "1.2k"),
    ("BrightHall", "_12_KeloPro_IR_M7_B0R3_v1_wav", "88", "5.37", "2.8", "53", "1.000", "1.8", "3.8", "1.000", "0.306", "1.5k", "8.8k", "1.000", "292", "974"),
    ("Infiniverb", "_20_KELO_IR_v2_wav", "91", "7.27", "4.2", "62", "0.895", "3.2", "6.0", "0.679", "0.293", "4.3k", "13.5k", "2.314", "108", "181"),
    ("KeloPro_Space_Retro", "KeloPro_SPACE_IR_RetroChamber__v1_wav", "100", "4.69", "2.8", "31", "0.747", "0.7", "4.2", "0.430", "0.157", "1.4k", "4.5k", "1.000", "535", "945"),
    ("KeloPro_Space_Ambiance", "KeloPro_SPACE_IR_Ambiance__v1_wav", "107", "1.04", "0.9", "50", "0.881", "0.2", "1.3", "0.487", "0.068", "2.3k", "9.8k", "1.000", "176", "508"),
    ("KeloPro_Space_Massive", "KeloPro_SPACE_IR_VintageHall__v1_wav", "100", "9.40", "4.7", "31", "0.747", "0.8", "6.2", "0.706", "0.157", "847", "7.0k", "1.000", "423", "627"),
]

REVERB_LEVEL_MAPPER = [("skew", "2.000")] + mapper_range("reverbLevel/gain/", MINUS_INFINITY, "+18.00", "1.333")


def space_on_load():
    in_meter = meter("-96.00", "+6.00", "2.950", "0.000", "100.000", "50.000")
    duck_meter = meter("+1.00", "+30.00", "0.750", "5.000", "50.000", "150.000")
    out_meter = meter("-96.00", "+12.00", "2.200", "0.000", "100.000", "110.000")
    delay_filter = [("bypass", "Off"), ("slope", "12")]

    def duck_mapper(compressor, column):
        entries = [("skew", "1.000")]
        for target in SPACE_DUCK_TARGETS:
            entries += mapper_range("%s/%s/" % (compressor, target), *SPACE_DUCK_RANGES[target][column])
        return entries

    # In the order of the graph's nodes, then the feedback mapper no Space graph has.
    return "Space", [
        ("reverbInMeter", in_meter),
        ("reverbToneFilter", [("bypass", "Off"), ("cutoff", "2.3k")]),
        ("reverbDuckMeter", duck_meter),
        ("reverbOutMeter", out_meter),
        ("reverbParamMapper", REVERB_LEVEL_MAPPER),
        ("reverbDuckParamMapper", duck_mapper("reverbDuckComp", 0)),
        ("delayInMeter", in_meter),
        ("delay.hpf", delay_filter),
        ("delay.lpf", delay_filter),
        ("delayDuckMeter", duck_meter),
        ("delayOutMeter", out_meter),
        ("delayParamMapper", [("skew", "2.000")] + mapper_range("delayLevel/gain/", MINUS_INFINITY, "+16.00", "1.500")),
        ("delayDuckParamMapper", duck_mapper("delayDuckComp", 1)),
        ("spaceToneParamMapper", [("skew", "1.000")] + mapper_range("reverbToneFilter/gain/", "-12.00", "+12.00", "1.000")
         + mapper_range("reverbToneFilter/q/", "1.122", "0.305", "1.000")),
        ("delayFeedbackParamMapper", [("skew", "1.000")] + mapper_range("delay/feedback/", "0.306", "0.306", "1.000")),
    ]


def space_mode(row):
    (_, response, decay, calculated, display, decay_min, decay_skew, display_min, display_max, display_skew,
     feedback, lpf_min, lpf_max, lpf_skew, hpf_min, hpf_max) = row
    level_enables = ["On", "Off", "Off", "Off", "Off", "On", "Off"]
    reverb = [("impulseResponse", response), ("decayTime", decay), ("decayTimeCalculated", calculated),
              ("decayTimeDisplay", display)]
    reverb += [("irLevelEnable[%d]" % i, state) for i, state in enumerate(level_enables)]
    return "Space", [
        ("convolutionReverb", reverb),
        ("reverbParamMapper", REVERB_LEVEL_MAPPER),
        ("reverbDecayTimeParamMapper", [("skew", "1.000")] + mapper_range("convolutionReve/decayTime/", decay_min, "124", decay_skew)
         + mapper_range("convolut/decayTimeDisplay/", display_min, display_max, display_skew)),
        ("delay", [("feedback", feedback)]),
        ("spaceToneParamMapper", mapper_range("delay.lpf/cutoff/", lpf_min, lpf_max, lpf_skew)
         + mapper_range("delay.hpf/cutoff/", hpf_min, hpf_max, "1.000")),
    ]


def space_presets():
    presets = {"global": global_preset(), "KeloSpace_Space_onLoad": space_on_load()}
    for row in SPACE_MODES:
        presets[row[0]] = space_mode(row)
    return presets


#==============================================================================
# Kelo Comp

COMP_MODES = ["Opto-fet", "Smooth", "Vca-fet", "KeloComp_Dyn_Mobius", "Voxbus", "Tube-fet", "KeloComp_Dyn_FET"]
MOBIUS = 3

# (node, parameter, one value per mode in list order; None: the entry is absent)
COMP_DIFFERING = [
    ("dynamicsHPF", "bypass", ["On", "Off", "Off", "Off", "On", "On", "Off"]),
    ("dynamicsHPF", "cutoff", ["99", "79", "99", "79", "99", "99", "99"]),
    ("dynamicsHPF", "slope", ["12", "18", "12", "18", "12", "12", "12"]),
    ("dynamicsPeak", "bypass", ["On", "On", "Off", "On", "On", "Off", "Off"]),
    ("dynamicsPeak", "cutoff", ["5.4k", "5.4k", "5.4k", "5.4k", "5.4k", "1.2k", "5.4k"]),
    ("dynamicsPeak", "q", ["0.168", "0.168", "0.168", "0.168", "0.168", "0.500", "0.168"]),
    ("dynamicsPeak", "gain", ["+0.93", "+0.93", "+0.93", "+0.93", "+0.93", "-0.80", "+0.93"]),
    ("compALookahead", "delayTime", ["0.00", "3.00", "0.00", "1.50", "0.00", "0.00", "0.00"]),
    ("compASideEQ[0]", "cutoff", ["10.6k", "10.6k", "10.0k", "4.7k", "10.6k", "10.6k", "10.0k"]),
    ("compASideEQ[0]", "q", ["1.000", "1.000", "0.800", "0.561", "1.000", "1.000", "0.800"]),
    ("compASideEQ[0]", "gain", ["0.00", "0.00", "0.00", None, "0.00", "0.00", "0.00"]),
    ("compASideEQ[1]", "cutoff", ["232", "232", "312", "232", "232", "232", "312"]),
    ("compASideEQ[1]", "gain", ["0.00", "0.00", "0.00", None, "0.00", "0.00", "0.00"]),
    ("compressorA", "attack", ["0.090", "0.060", "0.080", "0.003", "0.090", "15.690", "1.478"]),
    ("compressorA", "release", ["152.000", "7.479", "50.000", "8.988", "152.000", "50.000", "14.727"]),
    ("compressorA", "pf_release", ["0.470", "0.059", "0.580", "9.313", "0.470", "2.000", "0.000"]),
    ("compressorA", "ratio", ["2.324", "2.571", "5.000", "2.571", "1.511", "2.700", "2.975"]),
    ("compressorA", "knee", ["31.43", "5.29", "0.00", "41.10", "31.43", "13.41", "0.00"]),
    ("compBLookahead", "delayTime", ["0.00", "1.00", "0.00", "2.50", "0.00", "0.00", "0.00"]),
    ("compBSideEQ[0]", "cutoff", ["13.4k", "13.4k", "9.2k", "13.4k", "13.4k", "13.4k", "9.2k"]),
    ("compBSideEQ[0]", "q", ["1.000", "1.000", "2.049", "1.000", "1.000", "1.000", "2.049"]),
    ("compBSideEQ[0]", "gain", ["0.00", "0.00", "0.00", None, "0.00", "0.00", "0.00"]),
    ("compBSideEQ[1]", "cutoff", ["14.2k", "14.2k", "9.9k", "14.2k", "14.2k", "14.2k", "9.9k"]),
    ("compBSideEQ[1]", "q", ["1.000", "1.000", "0.870", "1.000", "1.000", "1.000", "0.870"]),
    ("compBSideEQ[1]", "gain", ["0.00", "0.00", "+0.02", None, "0.00", "0.00", "+0.02"]),
    ("compressorB", "attack", ["0.118", "0.050", "0.240", "0.002", "0.118", "0.120", "0.000"]),
    ("compressorB", "release", ["105.000", "221.379", "34.000", "20.072", "105.000", "80.000", "10.830"]),
    ("compressorB", "pf_release", ["2.021", "1.000", "2.000", "7.520", "2.021", "1.180", "0.000"]),
    ("compressorB", "ratio", ["3.195", "3.195", "5.000", "3.195", "1.784", "3.500", "1.174"]),
    ("compressorB", "knee", ["5.53", "15.30", "0.00", "0.00", "5.53", "3.00", "0.00"]),
    ("compMeter", "attack", ["25.000", "52.602", "0.000", "0.041", "4.167", "125.000", "0.000"]),
    ("compMeter", "hold", ["83.000", "51.219", "40.000", "66.882", "12.734", "12.000", "40.000"]),
    ("compMeter", "release", ["200.000", "277.363", "46.000", "353.016", "32.904", "62.000", "237.604"]),
    ("compParamMapper", "compressorA/threshold/max", ["-43.355", "-43.355", "-33.000", "-43.355", "-43.355", "-48.000", "-33.000"]),
    ("compParamMapper", "compressorA/threshold/skew", ["0.454", "0.454", "0.487", "0.454", "0.454", "0.350", "0.487"]),
    ("compParamMapper", "compressorA/gain/max", ["+24.000", "+24.000", "+28.000", "+30.000", "+12.151", "+11.000", "+14.360"]),
    ("compParamMapper", "compressorA/gain/skew", ["1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "2.094"]),
    ("compParamMapper", "compressorA/mix/min", ["1.000", "1.000", "1.000", "1.000", "1.000", "0.750", "1.000"]),
    ("compParamMapper", "compressorB/threshold/max", ["-22.000", "-22.000", "-27.000", "-22.000", "-22.000", "-40.000", "-27.000"]),
    ("compParamMapper", "compressorB/threshold/skew", ["0.532", "0.532", "0.561", "0.532", "0.532", "0.883", "0.561"]),
    ("compParamMapper", "compressorB/gain/min", ["0.000", "0.000", "0.000", "0.000", "0.000", "-2.000", "0.000"]),
    ("compParamMapper", "compressorB/gain/max", ["+17.400", "+17.400", "+16.000", "+13.266", "+19.000", "+27.000", "+5.786"]),
    ("compParamMapper", "compressorB/gain/skew", ["1.000", "1.000", "0.975", "1.000", "1.000", "0.986", "0.975"]),
    ("compParamMapper", "compressorB/mix/min", ["1.000", "1.000", "0.297", "1.000", "1.000", "1.000", "0.297"]),
    ("compColorParamMapper", "skew", ["1.585", "1.585", "0.683", "1.585", "1.585", "1.585", "0.683"]),
    ("compColorParamMapper", "compASideEQ[0]/gain/min", ["-12.00", "-24.00", "-6.00", "-7.73", "-18.00", "-24.00", "-6.00"]),
    ("compColorParamMapper", "compASideEQ[0]/gain/max", ["+24.00", "+24.00", "+18.00", "+19.99", "+18.00", "+6.00", "+18.00"]),
    ("compColorParamMapper", "compASideEQ[0]/gain/skew", ["0.631", "1.000", "1.160", "1.000", "1.000", "3.101", "1.160"]),
    ("compColorParamMapper", "compASideEQ[1]/gain/min", ["+6.00", "+6.00", "+8.00", "-1.81", "+12.00", "+6.00", "+8.00"]),
    ("compColorParamMapper", "compASideEQ[1]/gain/max", ["-24.00", "-24.00", "-16.00", "-24.00", "-12.00", "-24.00", "-16.00"]),
    ("compColorParamMapper", "compASideEQ[1]/gain/skew", ["3.112", "3.102", "0.551", "3.102", "1.000", "3.110", "0.551"]),
    ("compColorParamMapper", "compBSideEQ[0]/gain/skew", ["1.000", "1.000", "2.321", "1.000", "1.000", "1.000", "2.321"]),
    ("compColorParamMapper", "compBSideEQ[1]/gain/min", ["-10.00", "-10.00", "+16.19", "-10.00", "-10.00", "-10.00", "+16.19"]),
    ("compColorParamMapper", "compBSideEQ[1]/gain/max", ["+10.00", "+10.00", "-12.74", "+10.00", "+10.00", "+10.00", "-12.74"]),
    ("compColorParamMapper", "compBSideEQ[1]/gain/skew", ["1.000", "1.000", "0.273", "1.000", "1.000", "1.000", "0.273"]),
    ("dynamicsSoftClip", "type", ["Off", "Off", "Off", "Off", "Off", "Tanh", "Off"]),
    ("dynamicsSoftClip", "pregain", ["0.00", "0.00", "0.00", "0.00", "0.00", "+5.76", "0.00"]),
    ("dynamicsSoftClip", "shape", ["1.00", "1.00", "1.00", "1.0000000", "1.00", "0.38", "1.0000000"]),
    ("dynamicsSoftClip", "postgain", ["0.00", "0.00", "0.00", "0.00", "0.00", "-2.08", "0.00"]),
]

# The file order of a mode preset: (node, parameter), a fixed value or None for a
# value from COMP_DIFFERING.
SIDE_EQ = [("bypass", "Off"), ("type", "Peak"), ("cutoff", None), ("slope", "12"), ("q", None), ("gain", None)]
COMP_MODE_LAYOUT = [
    ("dynamicsHPF", [("bypass", None), ("cutoff", None), ("slope", None)]),
    ("dynamicsPeak", [("bypass", None), ("cutoff", None), ("q", None), ("gain", None)]),
    ("compALookahead", [("delayTime", None)]),
    ("compASideEQ[0]", SIDE_EQ),
    ("compASideEQ[1]", [("bypass", "Off"), ("type", "Peak"), ("cutoff", None), ("slope", "12"), ("q", "1.000"), ("gain", None)]),
    ("compressorA", [("attack", None), ("release", None), ("pf_release", None), ("ratio", None), ("knee", None)]),
    ("compBLookahead", [("delayTime", None)]),
    ("compBSideEQ[0]", SIDE_EQ),
    ("compBSideEQ[1]", SIDE_EQ),
    ("compressorB", [("attack", None), ("release", None), ("pf_release", None), ("ratio", None), ("knee", None)]),
    ("compMeter", [("calcMode", "Peak"), ("rmsWindow", "10.00"), ("scaleMode", "Decibel"), ("min", "+0.10"), ("max", "+30.00"),
                   ("skew", "0.600"), ("attack", None), ("hold", None), ("release", None)]),
    ("compParamMapper", [("skew", "0.831"),
                         ("compressorA/threshold/min", "0.000"), ("compressorA/threshold/max", None), ("compressorA/threshold/skew", None),
                         ("compressorA/gain/min", "0.000"), ("compressorA/gain/max", None), ("compressorA/gain/skew", None),
                         ("compressorA/mix/min", None), ("compressorA/mix/max", "1.000"), ("compressorA/mix/skew", "1.000"),
                         ("compressorB/threshold/min", "0.000"), ("compressorB/threshold/max", None), ("compressorB/threshold/skew", None),
                         ("compressorB/gain/min", None), ("compressorB/gain/max", None), ("compressorB/gain/skew", None),
                         ("compressorB/mix/min", None), ("compressorB/mix/max", "1.000"), ("compressorB/mix/skew", "1.000")]),
    ("compColorParamMapper", [("skew", None),
                              ("compASideEQ[0]/gain/min", None), ("compASideEQ[0]/gain/max", None), ("compASideEQ[0]/gain/skew", None),
                              ("compASideEQ[1]/gain/min", None), ("compASideEQ[1]/gain/max", None), ("compASideEQ[1]/gain/skew", None),
                              ("compBSideEQ[0]/gain/min", "-24.00"), ("compBSideEQ[0]/gain/max", "+24.00"), ("compBSideEQ[0]/gain/skew", None),
                              ("compBSideEQ[1]/gain/min", None), ("compBSideEQ[1]/gain/max", None), ("compBSideEQ[1]/gain/skew", None)]),
    ("dynamicsSoftClip", [("type", None), ("pregain", None), ("shape", None), ("postgain", None)]),
]


def comp_on_load():
    return "Dyn", [
        ("gateMeter", [("calcMode", "Peak"), ("rmsWindow", "10.00"), ("scaleMode", "Decibel"), ("min", "-80.00"), ("max", "0.00"),
                       ("skew", "0.800"), ("attack", "0.010"), ("hold", "100.000"), ("release", "100.000")]),
        ("gateExpander", [("attack", "0.010"), ("release", "0.010"), ("pf_release", "86.000"), ("knee", "0.00")]),
        ("gateParamMapper", [("skew", "1.000")] + mapper_range("gateExpander/threshold/", "-80.000", "0.000", "0.800")
         + mapper_range("gateExpander/ratio/", "2.000", "2.000", "1.000") + mapper_range("gateExpander/mix/", "1.000", "1.000", "1.000")),
        ("compMeter", [("calcMode", "Peak"), ("rmsWindow", "10.00"), ("scaleMode", "Decibel"), ("min", "+0.10"), ("max", "+36.00"),
                       ("skew", "0.600"), ("attack", "25.000"), ("hold", "83.000"), ("release", "200.000")]),
    ]


def comp_mode(index):
    differing = {(node, pid): values[index] for node, pid, values in COMP_DIFFERING}
    used = set()
    processors = []
    for node, layout in COMP_MODE_LAYOUT:
        entries = []
        for pid, fixed in layout:
            if fixed is None:
                used.add((node, pid))
                value = differing[(node, pid)]
                if value is None:
                    continue
            else:
                value = fixed
            entries.append((pid, value))
        processors.append((node, entries))
    assert used == set(differing), "every differing entry has its place in the file"
    return "Dyn", processors


def comp_presets():
    presets = {"global": global_preset(), "KeloComp_Dynamics_onLoad": comp_on_load()}
    for index, name in enumerate(COMP_MODES):
        presets[name] = comp_mode(index)
        count = sum(len(entries) for _, entries in presets[name][1])
        assert count == (84 if index == MOBIUS else 88), (name, count)
    return presets


#==============================================================================
PRODUCTS = {"space": space_presets, "comp": comp_presets}


def main(argv):
    if len(argv) != 3 or argv[1] not in PRODUCTS:
        sys.stderr.write("usage: presetgen.py {%s} <output folder>\n" % "|".join(sorted(PRODUCTS)))
        return 2
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    for name, (tag, processors) in PRODUCTS[argv[1]]().items():
        with open(os.path.join(out, name + ".xml"), "wb") as f:
            f.write(render(tag, processors))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
