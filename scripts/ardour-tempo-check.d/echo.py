#!/usr/bin/python3
"""echo.py TRACKS WAV: for each "track NAME SPEC POS SOURCE" line, where the burst's
strongest echo lies between 5,000 and 36,000 samples after it in the export (each
channel's cross-correlation with the burst, summed in magnitude)."""
import sys
import numpy as np


def read_wav(path):
    """The data chunk of a 16-bit, 32-bit integer or 32-bit float WAV, frames by channels."""
    data = open(path, 'rb').read()
    channels = int.from_bytes(data[22:24], 'little')
    code = int.from_bytes(data[20:22], 'little')
    bits = int.from_bytes(data[34:36], 'little')
    i = 12
    while i + 8 <= len(data):
        chunk, size = data[i:i + 4], int.from_bytes(data[i + 4:i + 8], 'little')
        if chunk == b'data':
            raw = data[i + 8:i + 8 + size]
            if bits == 16:
                samples = np.frombuffer(raw, '<i2') / 32768.0
            elif code in (3, 0xFFFE) and bits == 32:
                samples = np.frombuffer(raw, '<f4').astype(float)
            else:
                samples = np.frombuffer(raw, '<i4') / 2.0**31
            return samples.reshape(-1, channels)
        i += 8 + size + (size & 1)
    raise ValueError(path + ': no data chunk')


lead, near, far = 100, 5000, 36000
export = read_wav(sys.argv[2])
for line in open(sys.argv[1]):
    _, name, spec, pos, source = line.split()
    burst = read_wav(source)[:, 0]
    start = int(pos) - lead
    segment = export[start:start + lead + far + len(burst)]
    corr = sum(np.abs(np.correlate(segment[:, c], burst, 'valid')) for c in range(segment.shape[1]))
    dry = int(np.argmax(corr[:2 * lead]))
    echo = lead + near + int(np.argmax(corr[lead + near:lead + far]))
    print(f"{name} {spec} burst at {dry - lead:+d} echo after {echo - dry} samples")
