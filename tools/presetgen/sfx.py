#!/usr/bin/env python3
"""Writes Kelo SFX's background presets from its tables.

    tools/presetgen/sfx.py resources/sfx/presets

The eleven mode presets are columns of the tables below (the branch
switches, the knob curves and each branch's settings); "-inf" is stored as
minus infinity, and a cell of "—" is an entry the file leaves out, so that the
parameter keeps what the mode before left. A node with no entry in a column
has no Processor element in that file. Written rather than typed, and committed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from presetxml import global_preset, parse_rows, write  # noqa: E402

MINUS_INFINITY = "-&#8734;"

# node | parameter | PW | CH | TS | MM | PH | UN | AM | AX | TU | TX | TE
MODE_TABLES = """
| `widenerGraph` | "mute" | Off | On | On | Off | On | Off | On | On | On | On | On |
| `widenerGraph` | "bypass" | Off | On | On | Off | On | Off | On | On | On | On | On |
| `saturationGraph` | "mute" | On | On | Off | On | On | On | Off | Off | Off | Off | On |
| `saturationGraph` | "bypass" | Off | On | Off | On | On | On | Off | Off | Off | Off | On |
| `chorusGraph` | "mute" | On | Off | On | Off | On | On | On | On | On | On | On |
| `chorusGraph` | "bypass" | On | Off | — | Off | On | On | — | — | — | — | On |
| `phaserGraph` | "mute" | On | On | On | Off | Off | On | On | On | On | On | On |
| `phaserGraph` | "bypass" | On | On | — | Off | Off | Off | On | — | — | — | On |
| `telephoneGraph` | "mute" | Off | Off | Off | Off | Off | Off | Off | Off | Off | Off | Off |
| `telephoneGraph` | "bypass" | On | On | On | On | On | On | On | On | On | On | Off |
| `sfxParamMapper` | "skew" | 0.900 | 0.900 | 0.900 | 0.900 | 0.900 | 1.000 | 0.900 | 0.900 | 0.900 | 0.900 | 0.900 |
| `sfxParamMapper` | "widenerLevel/gain/min" | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "widenerLevel/gain/max" | +6.00 | -inf | -inf | +1.93 | -inf | +6.46 | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "widenerLevel/gain/skew" | 3.986 | 3.986 | 3.986 | 3.986 | 3.986 | 4.000 | 3.986 | 3.986 | 3.986 | 3.986 | 3.986 |
| `sfxParamMapper` | "chorusLevel/gain/min" | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "chorusLevel/gain/max" | -inf | -3.00 | -inf | +0.85 | -inf | -inf | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "chorusLevel/gain/skew" | 1.000 | 3.986 | 3.986 | 3.986 | 3.986 | 1.000 | 3.986 | 3.986 | 3.986 | 3.986 | 3.986 |
| `sfxParamMapper` | "phaserLevel/gain/min" | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "phaserLevel/gain/max" | -inf | -inf | -inf | -14.92 | +2.00 | +2.00 | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "phaserLevel/gain/skew" | 1.000 | 1.000 | 3.986 | 3.986 | 3.986 | 1.000 | 3.986 | 3.986 | 3.986 | 3.986 | 3.986 |
| `sfxParamMapper` | "saturationLevel/gain/min" | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "saturationLevel/gain/max" | -inf | -inf | +4.46 | -inf | -inf | -inf | -1.43 | +4.46 | +7.20 | +4.46 | -inf |
| `sfxParamMapper` | "saturationLevel/gain/skew" | 1.000 | 1.000 | 2.449 | 3.986 | 3.986 | 3.986 | 3.986 | 2.449 | 3.735 | 2.449 | 3.986 |
| `sfxParamMapper` | "telephoneWet/gain/min" | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "telephoneWet/gain/max" | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | +5.00 |
| `sfxParamMapper` | "telephoneWet/gain/skew" | 1.000 | 1.000 | 1.000 | 1.000 | 1.000 | 1.000 | 0.412 | 1.000 | 1.000 | 1.000 | 3.986 |
| `sfxParamMapper` | "telephoneDry/gain/min" | -inf | -inf | -inf | -inf | -inf | -inf | 0.00 | -inf | -inf | -inf | 0.00 |
| `sfxParamMapper` | "telephoneDry/gain/max" | -inf | -inf | -inf | -inf | -inf | -inf | -13.26 | -inf | -inf | -inf | -inf |
| `sfxParamMapper` | "telephoneDry/gain/skew" | 1.000 | 1.000 | 1.000 | 1.000 | 1.000 | 1.000 | 4.000 | 1.000 | 1.000 | 1.000 | 3.986 |
| `sfxParamMapper` | "sfxDryPath/gain/min" | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 |
| `sfxParamMapper` | "sfxDryPath/gain/max" | -100.00 | 0.00 | -33.41 | -91.23 | 0.00 | -57.24 | -49.58 | -33.41 | -100.00 | -33.41 | 0.00 |
| `sfxParamMapper` | "sfxDryPath/gain/skew" | 0.250 | 0.250 | 0.250 | 0.250 | 0.250 | 0.250 | 0.250 | 0.250 | 0.250 | 0.250 | 0.250 |
| `widenerLevel` | "gain" | — | -inf | — | — | -inf | — | -inf | — | — | — | -inf |
| `widenerPitch1` | "delay" | 10.0 | 10.0 | — | 10.0 | 10.0 | 14.8 | 14.8 | — | — | — | 14.8 |
| `widenerPitch1` | "shiftCoarse" | 0 | 0 | — | 0 | 0 | 0 | 0 | — | — | — | 0 |
| `widenerPitch1` | "shiftFine" | -0.100 | -0.100 | — | -0.100 | -0.100 | -0.100 | -0.100 | — | — | — | -0.100 |
| `widenerPitch1` | "grainSize" | 0.750 | 0.750 | — | 0.750 | 0.750 | 0.750 | 0.750 | — | — | — | 0.750 |
| `widenerPitch1` | "crossFade" | 35.000 | 35.000 | — | 35.000 | 35.000 | 35.000 | 35.000 | — | — | — | 35.000 |
| `widenerGain1` | "gain0" | -1.00 | -1.00 | — | -1.00 | -1.00 | -4.00 | -4.00 | — | — | — | -4.00 |
| `widenerGain1` | "gain1" | -inf | -inf | — | -inf | -inf | -4.00 | -4.00 | — | — | — | -4.00 |
| `widenerPitch2` | "delay" | 20.0 | 20.0 | — | 20.0 | 20.0 | 2.7 | 2.7 | — | — | — | 2.7 |
| `widenerPitch2` | "shiftCoarse" | 0 | 0 | — | 0 | 0 | 0 | 0 | — | — | — | 0 |
| `widenerPitch2` | "shiftFine" | 0.100 | 0.100 | — | 0.100 | 0.100 | 0.100 | 0.100 | — | — | — | 0.100 |
| `widenerPitch2` | "grainSize" | 0.750 | 0.750 | — | 0.750 | 0.750 | 0.750 | 0.750 | — | — | — | 0.750 |
| `widenerPitch2` | "crossFade" | 35.000 | 35.000 | — | 35.000 | 35.000 | 35.000 | 35.000 | — | — | — | 35.000 |
| `widenerGain2` | "gain0" | -inf | -inf | — | -inf | -inf | -4.00 | -4.00 | — | — | — | -4.00 |
| `widenerGain2` | "gain1" | -1.00 | -1.00 | — | -1.00 | -1.00 | -4.00 | -4.00 | — | — | — | -4.00 |
| `widenerLPF` | "bypass" | On | On | — | On | On | On | On | — | — | — | On |
| `widenerLPF` | "cutoff" | 4.0k | 4.0k | — | 4.0k | 4.0k | 4.0k | 4.0k | — | — | — | 4.0k |
| `widenerLPF` | "slope" | 6 | 6 | — | 6 | 6 | 6 | 6 | — | — | — | 6 |
| `widenerLPF` | "crossFadeTime" | — | 0.010 | — | 0.010 | 0.010 | — | 0.010 | — | — | — | 0.010 |
| `saturationWaveshaper` | "type" | Off | Off | Tanh | Off | Off | Off | Arctan | Tanh | Arctan | Hard Clip | Arctan |
| `saturationWaveshaper` | "pregain" | 0.00 | 0.00 | +6.00 | +6.00 | +6.00 | +6.00 | +24.00 | +24.00 | +24.00 | +24.00 | +24.00 |
| `saturationWaveshaper` | "shape" | 1.00 | 1.00 | 0.60 | 0.60 | 0.60 | 0.60 | 0.76 | 1.0000000 | 0.6870581 | 0.3424577 | 0.76 |
| `saturationWaveshaper` | "postgain" | 0.00 | 0.00 | -5.00 | -5.00 | -5.00 | -5.00 | -8.88 | -18.83 | -22.41 | -12.01 | -8.88 |
| `saturationLPF` | "bypass" | On | On | Off | On | On | On | Off | Off | Off | Off | On |
| `saturationLPF` | "cutoff" | 1.0k | 1.0k | 9.2k | 9.2k | 9.2k | 9.2k | 3.0k | 10.4k | 16.8k | 1.8k | 3.0k |
| `saturationLPF` | "slope" | 12 | 12 | 6 | 6 | 6 | 6 | 12 | 24 | 6 | 6 | 12 |
| `saturationLPF` | "crossFadeTime" | 0.010 | 0.010 | — | 0.010 | 0.010 | 0.010 | — | — | — | — | 0.010 |
| `saturationHPF` | "bypass" | On | On | Off | On | On | On | Off | Off | Off | Off | On |
| `saturationHPF` | "cutoff" | 1.0k | 1.0k | 82 | 82 | 82 | 82 | 120 | 101 | 176 | 60 | 120 |
| `saturationHPF` | "slope" | 12 | 12 | 6 | 6 | 6 | 6 | 12 | 24 | 6 | 12 | 12 |
| `saturationHPF` | "crossFadeTime" | 0.010 | 0.010 | — | 0.010 | 0.010 | 0.010 | — | — | — | — | 0.010 |
| `saturationLevel` | "gain" | -inf | -inf | -inf | -inf | -inf | -inf | — | -1.40 | +3.36 | -inf | -inf |
| `chorusLevel` | "gain" | -inf | — | -inf | — | -inf | -inf | -inf | -inf | -inf | -inf | -inf |
| `chorusHPF` | "bypass" | On | Off | On | Off | On | On | On | On | On | On | On |
| `chorusHPF` | "cutoff" | 1.0k | 320 | 320 | 1.7k | 1.7k | 1.7k | 1.7k | 320 | 320 | 320 | 1.7k |
| `chorusHPF` | "slope" | 12 | 12 | 12 | 6 | 6 | 6 | 6 | 12 | 12 | 12 | 6 |
| `chorusHPF` | "crossFadeTime" | 0.010 | — | 0.010 | — | 0.010 | 0.010 | 0.010 | 0.010 | 0.010 | 0.010 | 0.010 |
| `chorus` | "delay" | 30.00 | 15.38 | 15.38 | 8.74 | 8.74 | 8.74 | 8.74 | 15.38 | 15.38 | 15.38 | 8.74 |
| `chorus` | "depth" | 1.00 | 1.02 | 1.02 | 1.27 | 1.27 | 1.27 | 1.27 | 1.02 | 1.02 | 1.02 | 1.27 |
| `chorus` | "stereoPhase" | 45.00 | 110.00 | 110.00 | 9.11 | 9.11 | 9.11 | 9.11 | 110.00 | 110.00 | 110.00 | 9.11 |
| `chorus` | "lfoFreq0" | 0.500 | 0.450 | 0.450 | 3.156 | 3.156 | 3.156 | 3.156 | 0.450 | 0.450 | 0.450 | 3.156 |
| `chorus` | "lfoFreq1" | 1.000 | 1.250 | 1.250 | 4.348 | 4.348 | 4.348 | 4.348 | 1.250 | 1.250 | 1.250 | 4.348 |
| `chorus` | "lfoFreq2" | 1.500 | 2.450 | 2.450 | 2.411 | 2.411 | 2.411 | 2.411 | 2.450 | 2.450 | 2.450 | 2.411 |
| `phaserLevel` | "gain" | -inf | -inf | -inf | — | — | -inf | -inf | -inf | -inf | -inf | -inf |
| `phaser` | "lfoFreq" | 0.500 | 0.500 | 0.500 | 0.071 | 0.231 | 0.231 | 0.231 | 0.500 | 0.500 | 0.500 | 0.231 |
| `phaser` | "minCutoff" | 400 | 400 | 400 | 73 | 280 | 280 | 280 | 400 | 400 | 400 | 280 |
| `phaser` | "maxCutoff" | 400 | 400 | 400 | 899 | 1.7k | 1.7k | 1.7k | 400 | 400 | 400 | 1.7k |
| `phaser` | "stereoPhase" | 45.000 | 45.000 | 45.000 | 54.755 | 90.000 | 90.000 | 90.000 | 45.000 | 45.000 | 45.000 | 90.000 |
| `phaser` | "numStages" | 16 | 16 | 16 | 20 | 20 | 20 | 20 | 16 | 16 | 16 | 20 |
| `phaser` | "feedback" | 0.000 | 0.000 | 0.000 | -0.715 | 0.156 | 0.156 | 0.156 | 0.000 | 0.000 | 0.000 | 0.156 |
| `phaserOutputGain` | "gain" | -inf | -inf | -inf | — | +2.53 | -inf | -inf | -inf | -inf | -inf | -inf |
| `telephoneDry` | "gain" | -inf | -inf | -inf | -inf | -inf | -inf | 0.00 | -inf | -inf | -inf | — |
| `telephoneWet` | "gain" | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | -inf | — |
| `telephoneHPF` | "bypass" | On | On | On | On | On | Off | On | On | On | On | Off |
| `telephoneHPF` | "cutoff" | 1.0k | 1.0k | 1.0k | 1.0k | 1.0k | 146 | 146 | 1.0k | 1.0k | 1.0k | 1.2k |
| `telephoneHPF` | "slope" | 12 | 12 | 12 | 12 | 12 | 6 | 6 | 12 | 12 | 12 | 12 |
| `telephoneHPF` | "crossFadeTime" | 0.010 | 0.010 | 0.010 | 0.010 | 0.010 | — | 0.010 | 0.010 | 0.010 | 0.010 | — |
| `telephoneLPF` | "bypass" | On | On | On | On | On | Off | On | On | On | On | Off |
| `telephoneLPF` | "cutoff" | 1.0k | 1.0k | 1.0k | 1.0k | 1.0k | 20.0k | 20.0k | 1.0k | 1.0k | 1.0k | 2.0k |
| `telephoneLPF` | "slope" | 12 | 12 | 12 | 12 | 12 | 6 | 6 | 12 | 12 | 12 | 12 |
| `telephoneLPF` | "crossFadeTime" | 0.010 | 0.010 | 0.010 | 0.010 | 0.010 | — | 0.010 | 0.010 | 0.010 | 0.010 | — |
"""

MODES = ["PitchWidener", "Chorus", "TapeSat", "MegaMod", "Phaser", "Unison", "Amp",
         "KeloSFX_SFX_AnalogXL", "KeloSFX_SFX_TubeXL", "KeloSFX_SFX_TapeXL", "Telephone"]

# The order of the Processor elements in a mode file.
NODE_ORDER = ["widenerGraph", "widenerLevel", "widenerPitch1", "widenerGain1", "widenerPitch2", "widenerGain2",
              "widenerLPF", "saturationGraph", "saturationWaveshaper", "saturationLPF", "saturationHPF",
              "saturationLevel", "chorusGraph", "chorusLevel", "chorusHPF", "chorus", "phaserGraph", "phaserLevel",
              "phaser", "phaserOutputGain", "telephoneGraph", "telephoneDry", "telephoneWet", "telephoneHPF",
              "telephoneLPF", "sfxParamMapper"]

# node | parameter | value: the crossover and the enhancer's mapper.
ON_LOAD_TABLE = """
| `crossover` | "paramLowCrossoverFreq" | "203.0" |
| `crossover` | "paramHighCrossoverFreq" | "3350.7" |
| `crossover` | "paramSlope" | "24" |
| `crossover` | "paramLowEnable" | "On" |
| `crossover` | "paramHighEnable" | "On" |
| `crossover` | "paramSoloBand" | "None" |
| `enhanceParamMapper` | "skew" | "1.000" |
| `enhanceParamMapper` | "dynLow/paramAmountFactor/min" | "0.0" |
| `enhanceParamMapper` | "dynLow/paramAmountFactor/max" | "100.0" |
| `enhanceParamMapper` | "dynLow/paramAmountFactor/skew" | "1.000" |
| `enhanceParamMapper` | "dynMid/paramAmountFactor/min" | "0.0" |
| `enhanceParamMapper` | "dynMid/paramAmountFactor/max" | "100.0" |
| `enhanceParamMapper` | "dynMid/paramAmountFactor/skew" | "1.000" |
| `enhanceParamMapper` | "dynHigh/paramAmountFactor/min" | "0.0" |
| `enhanceParamMapper` | "dynHigh/paramAmountFactor/max" | "100.0" |
| `enhanceParamMapper` | "dynHigh/paramAmountFactor/skew" | "1.000" |
"""

# parameter | dynLow | dynMid | dynHigh
BAND_DYNAMICS_TABLE = """
| "paramBypass" | "On" | "Off" | "Off" |
| "paramPreGain" | "7.81" | "4.32" | "5.78" |
| "paramPostGain" | "-0.90" | "4.71" | "8.00" |
| "paramWetMix" | "100.0" | "100.0" | "100.0" |
| "paramAboveThreshold" | "-28.24" | "-27.16" | "-30.00" |
| "paramAboveRatio" | "5.331 : 1" | "1.993 : 1" | "16.641 : 1" |
| "paramBelowThreshold" | "-24.00" | "-25.01" | "-47.07" |
| "paramBelowRatio" | "1.000 : 1" | "1.207 : 1" | "1.000 : 1" |
| "paramMaxGain" | "+31.13" | "+7.35" | "0.00" |
| "paramKnee" | "0.00" | "0.00" | "0.00" |
| "paramTimeParamMode" | "Ableton" | "Ableton" | "Ableton" |
| "paramEnvelopeMode" | "Peak" | "Peak" | "Peak" |
| "paramPFAttack" | "0.000" | "0.000" | "0.000" |
| "paramPFRelease" | "50.000" | "50.000" | "50.000" |
| "paramAttack" | "0.000" | "0.000" | "0.000" |
| "paramRelease" | "10.000" | "85.003" | "87.527" |
| "paramTimeFactor" | "100.0" | "100.0" | "100.0" |
"""


def cell(text):
    text = text.strip("`")
    return MINUS_INFINITY if text == "-inf" else text


def mode_preset(column):
    entries = {}
    for row in parse_rows(MODE_TABLES):
        node, pid, value = row[0].strip("`"), row[1], row[2 + column]
        if value == "\u2014":
            continue
        entries.setdefault(node, []).append((pid, cell(value)))
    assert set(entries) <= set(NODE_ORDER), set(entries) - set(NODE_ORDER)
    return "Sfx", [(node, entries[node]) for node in NODE_ORDER if node in entries]


def on_load_preset():
    rows = [(r[0].strip("`"), r[1], r[2]) for r in parse_rows(ON_LOAD_TABLE)]
    bands = parse_rows(BAND_DYNAMICS_TABLE)
    processors = [("crossover", [(p, v) for n, p, v in rows if n == "crossover"])]
    for column, node in enumerate(["dynLow", "dynMid", "dynHigh"]):
        processors.append((node, [(r[0], r[1 + column]) for r in bands]))
    processors.append(("enhanceParamMapper", [(p, v) for n, p, v in rows if n == "enhanceParamMapper"]))
    return "Sfx", processors


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: sfx.py <output folder>")
    out = sys.argv[1]
    write(out, "global", *global_preset())
    write(out, "KeloSFX_onLoad", *on_load_preset())
    for column, name in enumerate(MODES):
        write(out, name, *mode_preset(column))


if __name__ == "__main__":
    main()
