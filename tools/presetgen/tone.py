#!/usr/bin/env python3
"""Writes Kelo Tone's background presets from its tables.

    tools/presetgen/tone.py resources/tone/presets

A background preset is a BackgroundPreset document (tag) of Processor elements
(name) holding Parameter elements (id, value); every value is the display text
the parameter parses back. CR LF text, a blank line after the declaration,
two-space indentation, minus infinity as a character reference. The mode
presets share one layout with a few hundred values, so they are written from
the tables below (one column per mode) rather than typed, and committed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from presetxml import global_preset, parse_rows, write  # noqa: E402

# node | parameter | MODERN | CLEAR | VINTAGE | BRIT CLEAN | VINTAGE TUBE | NYC | SHAPER ("-": no entry)
MODE_TABLE = """
| "eqBand[0]" | "bypass" | "Off" | "On" | "On" | "On" | "Off" | "Off" | "Off" |
| "eqBand[0]" | "display" | "Off" | "On" | "On" | "On" | "Off" | "On" | "On" |
| "eqBand[0]" | "type" | "High Pass Butterworth" | "Peak" | "Peak" | "Peak" | "Peak" | "Peak" | "Peak" |
| "eqBand[0]" | "cutoff" | - | "36" | "36" | "36" | "212" | "230" | "232" |
| "eqBand[0]" | "slope" | "12" | "12" | "12" | "12" | "12" | "12" | "6" |
| "eqBand[1]" | "display" | "On" | "On" | "On" | "On" | "On" | "Off" | "On" |
| "eqBand[2]" | "display" | "Off" | "On" | "Off" | "On" | "Off" | "Off" | "Off" |
| "eqBand[5]" | "bypass" | "Off" | "On" | "Off" | "Off" | "Off" | "On" | "Off" |
| "eqBand[5]" | "display" | "Off" | "On" | "On" | "On" | "Off" | "On" | "On" |
| "eqBand[5]" | "cutoff" | - | "15.5k" | - | "18.1k" | - | - | - |
| "eqParamMapper[tone_low]" | "eqBand[0]/gain/min" | "-24.00" | "-24.00" | "-24.00" | "-24.00" | "+5.30" | "-24.00" | "+12.00" |
| "eqParamMapper[tone_low]" | "eqBand[0]/gain/max" | "+24.00" | "+24.00" | "+24.00" | "+24.00" | "-7.63" | "+24.00" | "-12.00" |
| "eqParamMapper[tone_low]" | "eqBand[0]/gain/floor" | "-24.00" | "-24.00" | "-24.00" | "-24.00" | "-24.00" | "-12.00" | "-24.00" |
| "eqParamMapper[tone_low]" | "eqBand[0]/gain/ceil" | "+24.00" | "+24.00" | "+24.00" | "+24.00" | "0.00" | "+12.00" | "+24.00" |
| "eqParamMapper[tone_low]" | "eqBand[0]/q/min" | "1.000" | "1.000" | "1.000" | "1.000" | "1.000" | "0.400" | "0.429" |
| "eqParamMapper[tone_low]" | "eqBand[0]/q/max" | "1.000" | "1.000" | "1.000" | "1.000" | "1.000" | "0.400" | "0.429" |
| "eqParamMapper[tone_low]" | "eqBand[1]/gain/min" | "-16.43" | "-12.20" | "-12.40" | "-12.20" | "-12.40" | "+2.00" | "-20.00" |
| "eqParamMapper[tone_low]" | "eqBand[1]/gain/max" | "+16.43" | "+12.20" | "+12.40" | "+12.20" | "+12.40" | "-2.00" | "+20.00" |
| "eqParamMapper[tone_low]" | "eqBand[1]/q/min" | "1.165" | "0.450" | "0.186" | "0.273" | "0.186" | "0.900" | "0.324" |
| "eqParamMapper[tone_low]" | "eqBand[1]/q/max" | "1.165" | "0.450" | "0.186" | "0.273" | "0.186" | "0.900" | "0.324" |
| "eqParamMapper[tone_mid]" | "eqBand[2]/gain/min" | "+4.50" | "-1.40" | "+11.50" | "-7.00" | "+11.50" | "+2.00" | "+11.50" |
| "eqParamMapper[tone_mid]" | "eqBand[2]/gain/max" | "-4.50" | "+1.40" | "-11.50" | "+7.00" | "-11.50" | "-2.00" | "-11.50" |
| "eqParamMapper[tone_mid]" | "eqBand[2]/gain/floor" | "-24.00" | "0.00" | "-24.00" | "0.00" | "-24.00" | "0.00" | "-24.00" |
| "eqParamMapper[tone_mid]" | "eqBand[2]/gain/ceil" | "0.00" | "+24.00" | "0.00" | "+24.00" | "0.00" | "+24.00" | "0.00" |
| "eqParamMapper[tone_mid]" | "eqBand[2]/q/min" | "0.885" | "0.570" | "2.620" | "0.213" | "1.044" | "1.500" | "2.620" |
| "eqParamMapper[tone_mid]" | "eqBand[2]/q/max" | "0.885" | "0.570" | "2.620" | "0.208" | "1.052" | "1.500" | "2.620" |
| "eqParamMapper[tone_mid]" | "eqBand[3]/gain/min" | "-11.80" | "-8.04" | "-10.25" | "-4.00" | "-10.25" | "-14.00" | "-10.25" |
| "eqParamMapper[tone_mid]" | "eqBand[3]/gain/max" | "+11.80" | "+8.04" | "+10.25" | "+4.00" | "+10.25" | "+14.00" | "+10.25" |
| "eqParamMapper[tone_mid]" | "eqBand[3]/q/min" | "0.250" | "0.150" | "0.419" | "0.150" | "0.187" | "0.700" | "0.419" |
| "eqParamMapper[tone_mid]" | "eqBand[3]/q/max" | "0.250" | "0.150" | "0.419" | "0.150" | "0.189" | "0.800" | "0.419" |
| "eqParamMapper[tone_high]" | "eqBand[4]/gain/min" | "-7.50" | "-9.00" | "-9.50" | "-9.00" | "-11.00" | "-16.00" | "-14.00" |
| "eqParamMapper[tone_high]" | "eqBand[4]/gain/max" | "+7.50" | "+9.00" | "+9.50" | "+9.00" | "+11.00" | "+16.00" | "+14.00" |
| "eqParamMapper[tone_high]" | "eqBand[4]/gain/ceil" | "+24.00" | "+24.00" | "+24.00" | "+24.00" | "+24.00" | "+21.01" | "+24.00" |
| "eqParamMapper[tone_high]" | "eqBand[4]/gain/skew" | "1.000" | "1.000" | "1.000" | "0.742" | "1.000" | "1.000" | "1.000" |
| "eqParamMapper[tone_high]" | "eqBand[4]/q/min" | "0.561" | "0.292" | "0.375" | "0.149" | "0.174" | "0.840" | "0.375" |
| "eqParamMapper[tone_high]" | "eqBand[4]/q/max" | "0.561" | "0.292" | "0.375" | "0.148" | "0.174" | "1.015" | "0.375" |
| "eqParamMapper[tone_high]" | "eqBand[4]/q/floor" | "0.100" | "0.100" | "0.100" | "0.100" | "0.100" | "0.714" | "0.100" |
| "eqParamMapper[tone_high]" | "eqBand[4]/q/ceil" | "10.000" | "10.000" | "10.000" | "10.000" | "10.000" | "1.279" | "10.000" |
| "eqParamMapper[tone_high]" | "eqBand[5]/gain/min" | "-13.00" | "-13.00" | "+2.50" | "-7.78" | "+2.50" | "-13.00" | "+4.00" |
| "eqParamMapper[tone_high]" | "eqBand[5]/gain/max" | "+13.00" | "+13.00" | "-2.50" | "+7.49" | "-2.50" | "+13.00" | "-4.00" |
| "eqParamMapper[tone_high]" | "eqBand[5]/gain/ceil" | "+24.00" | "+24.00" | "0.00" | "+24.00" | "0.00" | "+24.00" | "0.00" |
| "eqParamMapper[tone_high]" | "eqBand[5]/q/min" | "0.922" | "0.922" | "1.120" | "0.235" | "0.286" | "1.148" | "0.800" |
| "eqParamMapper[tone_high]" | "eqBand[5]/q/max" | "0.922" | "0.922" | "1.120" | "0.237" | "0.284" | "1.569" | "0.800" |
| "eqFreqParamMapper[tone_low]" | "eqBand[0]/cutoff/min" | "36" | "36" | "36" | "36" | "129" | "120" | "200" |
| "eqFreqParamMapper[tone_low]" | "eqBand[0]/cutoff/max" | "36" | "36" | "36" | "36" | "347" | "440" | "360" |
| "eqFreqParamMapper[tone_low]" | "eqBand[0]/cutoff/skew" | "1.000" | "1.000" | "1.000" | "1.000" | "1.000" | "1.000" | "0.500" |
| "eqFreqParamMapper[tone_low]" | "eqBand[1]/cutoff/min" | "90" | "250" | "128" | "113" | "67" | "120" | "100" |
| "eqFreqParamMapper[tone_low]" | "eqBand[1]/cutoff/max" | "400" | "604" | "428" | "362" | "164" | "440" | "340" |
| "eqFreqParamMapper[tone_low]" | "eqBand[1]/cutoff/skew" | "1.016" | "0.760" | "0.868" | "0.760" | "0.868" | "1.000" | "0.500" |
| "eqFreqParamMapper[tone_mid]" | "eqBand[2]/cutoff/min" | "485" | "1.1k" | "698" | "1.7k" | "988" | "1.2k" | "474" |
| "eqFreqParamMapper[tone_mid]" | "eqBand[2]/cutoff/max" | "698" | "3.1k" | "1.2k" | "6.2k" | "3.6k" | "2.9k" | "1.6k" |
| "eqFreqParamMapper[tone_mid]" | "eqBand[2]/cutoff/skew" | "1.453" | "2.265" | "1.931" | "2.265" | "1.931" | "1.000" | "1.000" |
| "eqFreqParamMapper[tone_mid]" | "eqBand[3]/cutoff/min" | "2.7k" | "1.5k" | "422" | "2.6k" | "1.5k" | "3.3k" | "508" |
| "eqFreqParamMapper[tone_mid]" | "eqBand[3]/cutoff/max" | "8.8k" | "9.4k" | "2.3k" | "14.0k" | "8.1k" | "7.1k" | "1.8k" |
| "eqFreqParamMapper[tone_mid]" | "eqBand[3]/cutoff/skew" | "2.232" | "2.787" | "1.525" | "2.787" | "1.525" | "1.000" | "1.000" |
| "eqFreqParamMapper[tone_high]" | "eqBand[4]/cutoff/min" | "8.0k" | "6.5k" | "3.6k" | "11.0k" | "5.0k" | "7.2k" | "5.6k" |
| "eqFreqParamMapper[tone_high]" | "eqBand[4]/cutoff/max" | "11.5k" | "13.7k" | "7.6k" | "20.0k" | "16.7k" | "14.5k" | "11.5k" |
| "eqFreqParamMapper[tone_high]" | "eqBand[4]/cutoff/skew" | "0.536" | "0.598" | "0.580" | "0.598" | "0.920" | "1.000" | "1.000" |
| "eqFreqParamMapper[tone_high]" | "eqBand[5]/cutoff/min" | "11.0k" | "13.8k" | "8.6k" | "17.4k" | "6.5k" | "13.8k" | "9.0k" |
| "eqFreqParamMapper[tone_high]" | "eqBand[5]/cutoff/max" | "17.0k" | "19.9k" | "17.3k" | "19.9k" | "7.5k" | "20.0k" | "11.0k" |
| "eqFreqParamMapper[tone_high]" | "eqBand[5]/cutoff/skew" | "2.278" | "0.598" | "0.520" | "0.598" | "0.520" | "1.000" | "1.000" |
"""

MODES = ["Modern", "Clear", "Vintage", "KeloTone_Tone_BritClean", "KeloTone_Tone_VintageTube", "NYC", "Shaper"]
# The modes whose mappers end with the editor curve's (unread) entries.
WITH_CURVE_ENTRIES = ["Modern", "Clear", "Vintage", "NYC", "Shaper"]

# node | parameter | Modern | Vintage
AIR_TABLE = """
| "exciterFilterA" | "bypass" | "Off" | "Off" |
| "exciterFilterA" | "cutoff" | "3.0k" | "3.5k" |
| "exciterFilterA" | "slope" | "12" | "6" |
| "exciterFilterA" | "crossFadeTime" | "0.010" | "0.010" |
| "exciterFilterB" | "bypass" | "Off" | "Off" |
| "exciterFilterB" | "cutoff" | "9.0k" | "7.5k" |
| "exciterFilterB" | "slope" | "12" | "12" |
| "exciterFilterB" | "crossFadeTime" | "0.010" | "0.010" |
| "exciterCompressorC" | "attack" | "0.000" | "0.000" |
| "exciterCompressorC" | "release" | "22.000" | "11.487" |
| "exciterCompressorC" | "pf_release" | "100.000" | "3.095" |
| "exciterCompressorC" | "threshold" | "-30.800" | "-27.972" |
| "exciterCompressorC" | "ratio" | "4.000" | "5.244" |
| "exciterCompressorC" | "knee" | "0.00" | "25.75" |
| "exciterCompressorC" | "gain" | "+28.000" | "+28.000" |
| "exciterCompressorD" | "attack" | "1.400" | "0.000" |
| "exciterCompressorD" | "release" | "25.000" | "13.469" |
| "exciterCompressorD" | "pf_release" | "100.000" | "13.321" |
| "exciterCompressorD" | "threshold" | "-40.900" | "-52.559" |
| "exciterCompressorD" | "ratio" | "4.000" | "3.962" |
| "exciterCompressorD" | "knee" | "0.00" | "11.70" |
| "exciterCompressorD" | "gain" | "+22.800" | "+26.761" |
| "exciterCompressorE" | "attack" | "23.900" | "0.000" |
| "exciterCompressorE" | "release" | "3.000" | "46.026" |
| "exciterCompressorE" | "pf_release" | "100.000" | "0.219" |
| "exciterCompressorE" | "threshold" | "-15.600" | "-31.363" |
| "exciterCompressorE" | "ratio" | "4.000" | "7.215" |
| "exciterCompressorE" | "knee" | "0.00" | "41.35" |
| "exciterCompressorE" | "gain" | "+16.100" | "+16.248" |
| "exciterParamMapper" | "skew" | "0.686" | "0.686" |
| "exciterParamMapper" | "exciterGain/gain/min" | "-&#8734;" | "-&#8734;" |
| "exciterParamMapper" | "exciterGain/gain/max" | "-18.00" | "-18.00" |
| "exciterParamMapper" | "exciterGain/gain/skew" | "3.986" | "3.986" |
"""

# node | parameter | value
ON_LOAD_TABLE = """
| "tonePreHPF" | "slope" | "18" |
| "tonePreHPF" | "crossFadeTime" | "0.050" |
| "tonePreLPF" | "display" | "Off" |
| "tonePreLPF" | "slope" | "18" |
| "tonePreLPF" | "crossFadeTime" | "0.050" |
| "eqFFTDisplay" | "fftSize" | "1024" |
| "eqFFTDisplay" | "windowingMethod" | "Kaiser" |
| "eqFFTDisplay" | "ampMin" | "-96.00" |
| "eqFFTDisplay" | "ampMax" | "+24.00" |
| "eqFFTDisplay" | "ampSkew" | "0.800" |
| "eqFFTDisplay" | "attack" | "0.000" |
| "eqFFTDisplay" | "hold" | "100.000" |
| "eqFFTDisplay" | "release" | "150.000" |
| "eqFFTDisplay" | "targetFPS" | "10" |
| "eqFFTDisplay" | "minPixelsPerBand" | "1.00" |
| "eqFFTDisplay" | "curveFactorX" | "0.5000" |
| "eqFFTDisplay" | "curveFactorY" | "0.5000" |
"""

PAIRS = ["tone_low", "tone_mid", "tone_high"]


def mode_preset(column, name):
    table = {}
    for row in parse_rows(MODE_TABLE):
        table[(row[0], row[1])] = row[2 + column]

    def value(node, pid, common=None):
        v = table.get((node, pid))
        if v is None:
            return common
        return None if v == "-" else v

    processors = []
    for band in range(6):
        node = "eqBand[%d]" % band
        entries = [("bypass", value(node, "bypass", "Off")), ("display", value(node, "display", "On"))]
        if band == 0:
            entries.append(("type", value(node, "type")))
            entries.append(("cutoff", value(node, "cutoff")))
            entries.append(("slope", value(node, "slope")))
        if band == 5:
            entries.append(("cutoff", value(node, "cutoff")))
        processors.append((node, [(k, v) for k, v in entries if v is not None]))

    for k, pair in enumerate(PAIRS):
        node = "eqParamMapper[%s]" % pair
        entries = [("skew", "0.715")]
        for band in (2 * k, 2 * k + 1):
            prefix = "eqBand[%d]/" % band
            for target, defaults in (("gain", ("-24.00", "+24.00", "1.000")), ("q", ("0.100", "10.000", "1.000"))):
                entries.append((prefix + target + "/min", value(node, prefix + target + "/min")))
                entries.append((prefix + target + "/max", value(node, prefix + target + "/max")))
                entries.append((prefix + target + "/floor", value(node, prefix + target + "/floor", defaults[0])))
                entries.append((prefix + target + "/ceil", value(node, prefix + target + "/ceil", defaults[1])))
                entries.append((prefix + target + "/skew", value(node, prefix + target + "/skew", defaults[2])))
        if name in WITH_CURVE_ENTRIES:
            handle = "eqCurveViewParam/handleY%d/" % k
            entries += [(handle + "min", "-12.00"), (handle + "max", "+12.00"), (handle + "skew", "1.000")]
        processors.append((node, entries))

    handles_x = [("80", "440"), ("550", "3.0k"), ("4.5k" if name == "Modern" else "4.0k", "14.5k")]
    for k, pair in enumerate(PAIRS):
        node = "eqFreqParamMapper[%s]" % pair
        entries = [("skew", "1.000")]
        for band in (2 * k, 2 * k + 1):
            prefix = "eqBand[%d]/cutoff/" % band
            for part in ("min", "max", "skew"):
                entries.append((prefix + part, value(node, prefix + part)))
        if name in WITH_CURVE_ENTRIES:
            handle = "eqCurveViewParam/handleX%d/" % k
            entries += [(handle + "min", handles_x[k][0]), (handle + "max", handles_x[k][1]), (handle + "skew", "1.000")]
        processors.append((node, entries))

    for node, entries in processors:
        for pid, v in entries:
            assert v is not None, (name, node, pid)
    return "Tone", processors


def grouped(rows, column):
    processors = []
    for row in rows:
        if not processors or processors[-1][0] != row[0]:
            processors.append((row[0], []))
        processors[-1][1].append((row[1], row[2 + column]))
    return processors


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tone.py <output folder>")
    out = sys.argv[1]
    write(out, "global", *global_preset())
    write(out, "KeloTone_onLoad", "Tone", grouped(parse_rows(ON_LOAD_TABLE), 0))
    for column, name in enumerate(MODES):
        write(out, name, *mode_preset(column, name))
    air = parse_rows(AIR_TABLE)
    write(out, "KeloPro_AirSlider_Modern", "Tone", grouped(air, 0))
    write(out, "KeloPro_AirSlider_Vintage", "Tone", grouped(air, 1))


if __name__ == "__main__":
    main()
