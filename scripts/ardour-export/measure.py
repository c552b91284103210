#!/usr/bin/env python3
"""Lag of each track's burst in an export against its source file, in samples.

Usage: measure.py TRACKS_FILE EXPORT.wav...   (TRACKS_FILE: lines "track NAME spec SPEC pos POS source PATH")
A negative lag means the export plays the burst early. An export holding samples
far beyond full scale (Ardour's export sometimes writes garbage, the same run it
may abort in with heap corruption) is marked "garbled": its lags mean nothing."""
import struct, sys


def read_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    tag, channels, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(frames) // 4), frames)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(frames) // 2), frames)]
    elif tag == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack("<%di" % (len(frames) // 4), frames)]
    else:
        raise SystemExit("unsupported format %r in %s" % (fmt, path))
    # Mono mix of every channel.
    n = len(values) // channels
    return [sum(values[i * channels:(i + 1) * channels]) for i in range(n)]


def lag_by_correlation(signal, reference, pos, span=64, length=1024):
    ref = reference[:length]
    best, best_lag = None, None
    for lag in range(-span, span + 1):
        start = pos + lag
        if start < 0 or start + len(ref) > len(signal):
            continue
        seg = signal[start:start + len(ref)]
        c = sum(a * b for a, b in zip(seg, ref))
        if best is None or c > best:
            best, best_lag = c, lag
    return best_lag


def first_onset(signal, pos, span=512, threshold=1e-4):
    for i in range(max(0, pos - span), min(len(signal), pos + span)):
        if abs(signal[i]) > threshold:
            return i - pos
    return None


def main():
    tracks = []
    for line in open(sys.argv[1]):
        parts = line.split()
        if parts and parts[0] == "track":
            name, spec = parts[1], parts[3]
            pos, src = int(parts[parts.index("pos") + 1]), parts[parts.index("source") + 1]
            tracks.append((name, spec, pos, read_wav(src)))
    for path in sys.argv[2:]:
        signal = read_wav(path)
        lags = [lag_by_correlation(signal, ref, pos) for _, _, pos, ref in tracks]
        onsets = [first_onset(signal, pos) for _, _, pos, _ in tracks]
        garbled = any(not abs(x) < 100.0 for x in signal)
        print("%s lags %s onsets %s%s" % (path, " ".join(str(l) for l in lags), " ".join(str(o) for o in onsets),
                                          " garbled" if garbled else ""))


main()
