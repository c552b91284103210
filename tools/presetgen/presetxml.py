"""What the product preset scripts share: the file form and the "global" preset."""

import os


def render(tag, processors):
    """processors: list of (processor name, [(parameter id, value text), ...])."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", '<BackgroundPreset tag="%s">' % tag]
    for name, parameters in processors:
        lines.append('  <Processor name="%s">' % name)
        for pid, value in parameters:
            lines.append('    <Parameter id="%s" value="%s"/>' % (pid, value))
        lines.append("  </Processor>")
    lines.append("</BackgroundPreset>")
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def write(folder, name, tag, processors):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".xml"), "wb") as f:
        f.write(render(tag, processors))


def parse_rows(table):
    """A markdown table's rows as lists of cell texts without their quotes."""
    rows = []
    for line in table.strip().splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        rows.append([c[1:-1] if len(c) >= 2 and c[0] == '"' and c[-1] == '"' else c for c in cells])
    return rows


def global_preset():
    meter = [("show6dB", "On"), ("calcMode", "Peak"), ("rmsWindow", "10.00"), ("scaleMode", "Decibel"),
             ("min", "-96.00"), ("max", "+6.00"), ("skew", "2.500"), ("attack", "0.000"),
             ("hold", "100.000"), ("release", "50.000")]
    return "Global", [("inputMeter", meter), ("outputMeter", meter)]
