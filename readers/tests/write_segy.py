#!/usr/bin/python3
"""Writes the SEG-Y and Seismic Unix files of the readers' and the tool's
tests, with segyio itself (Debian's python3-segyio, under /usr/bin/python3).

    /usr/bin/python3 readers/tests/write_segy.py FOLDER

format<F>_<order>.sgy  sample formats 1 (IBM float), 2 (int32), 3 (int16),
                       5 (IEEE float) and 8 (int8), big- and little-endian:
                       three traces of 64 samples, sample(t, i) below, each
                       with the trace header fields of header(t); traces 0
                       and 2 give their own interval (250 us), trace 1 takes
                       the binary header's (500 us). Big-endian files are
                       revision 0 (formats 1, 2) or 1, little-endian ones 2.
ascii_text.sgy         format5_big.sgy with an ASCII textual header.
variable_lengths.sgy   revision 1 without the fixed-length flag: traces of
                       32 and 48 samples.
seismic_unix_<order>.su  format5_<order>.sgy without its 3,600 bytes of
                       textual and binary header: Seismic Unix.
crosshole.sgy          the first shot of samples/crosshole_survey as int16
                       SEG-Y: the same samples, interval, delay and
                       positions as samples/crosshole_survey/shots/shot_06m.sg2.

format<F>_<order>.sgy  also for the sample formats of revision 2 that
                       segyio 1.8 does not write, F = 6 (IEEE double), 7
                       (int24), 9 (int64), 10 (uint32), 11 (uint16), 12
                       (uint64), 15 (uint24) and 16 (uint8): format2_<order>
                       .sgy as revision 2.0 with its samples in format F,
                       plus 128 in the unsigned ones (unsigned_offset).
stanzas_<order>.sgy    format1_<order>.sgy with three extended textual
                       headers, their number left open (-1): two records of
                       one stanza, then ((SEG: EndText)); EBCDIC in the
                       big-endian file, ASCII in the little-endian one.
extensions_<order>.sgy format5_<order>.sgy as revision 2.1 with three
                       additional trace headers: extension 1, named SEG00001
                       (EBCDIC in the big-endian file), which alone gives
                       the sample count, and an interval of 125.5 us and
                       positions of its own (EXTENSION1); then two
                       proprietary ones. Two extended textual headers hold
                       an XML layout stanza.
seismic_unix_varying_<order>.su  Seismic Unix traces of 30, 50 and 40
                       samples at 250 us, sample i of trace t i (t + 1).
seismic_unix_long_<order>.su  the same of 12000, 20000 and 16000 samples,
                       longer together than the 64 KiB a format is told by.

    /usr/bin/python3 readers/tests/write_segy.py --peer FOLDER

writes beside the peer files of tests/fixtures/segyio (their README tells
their origin) their little-endian copies, <name>-lsb.<ext> and
Format<N>lsb.sgy, and two twins: Format1msb.sgy (and Format1lsb.sgy),
Format6msb.sgy's samples in IBM float, written by segyio, with its headers;
trace-header-extensions-standard.sgy (and -lsb), trace-header-extensions
.sgy with the standard trace header alone.

segyio 1.8 writes the samples of 1- and 2-byte formats as if each took four
bytes: in little-endian files it reverses every four bytes, which puts the
int16 samples of each pair, and the int8 samples of each four, in the wrong
order. It is handed them in that order already, so that the file holds them
right (as a little-endian file must: each sample's bytes reversed, the
samples in order); the count of 64 keeps every trace whole.
"""
import importlib.util
import pathlib
import sys

import numpy as np
import segyio

SAMPLES = 64
FORMATS = {1: np.float32, 2: np.int32, 3: np.int16, 5: np.float32, 8: np.int8}
HERE = pathlib.Path(__file__).resolve().parent
PEER = HERE.parent.parent / "tests" / "fixtures" / "segyio"
# numpy's types of the formats of revision 2; 7 and 15 take three bytes.
REVISION_TWO = {6: "f8", 7: None, 9: "i8", 10: "u4", 11: "u2", 12: "u8", 15: None, 16: "u1"}
EXTENSION1 = dict(samples=64, interval=125.5, sx=1000.25, sy=-2.5, gx=500.0, gy=0.125, gelev=-30.5, selev=1.25,
                  sdepth=5.5, offset=1000.5)


def sample(t, i, fmt):
    """Whole numbers that int8 holds; floats get a quarter on top."""
    v = ((i % 17) - 8) * (t + 1) * 4
    return v + 0.25 if fmt in (1, 5) else v


def header(t, count=SAMPLES):
    return {
        segyio.su.ns: count,
        segyio.su.tracl: t + 1, segyio.su.tracr: t + 1, segyio.su.fldr: 7, segyio.su.tracf: t + 1,
        segyio.su.offset: 1000 + 10 * t,
        segyio.su.scalco: -100, segyio.su.sx: 12345 + 100 * t, segyio.su.sy: -250, segyio.su.gx: 50000,
        segyio.su.gy: 0,
        segyio.su.scalel: -10, segyio.su.gelev: -305, segyio.su.selev: 12, segyio.su.sdepth: 55,
        segyio.su.delrt: 4, segyio.su.dt: 0 if t == 1 else 250,
    }


def stored_order(values, fmt, endian):
    """The order segyio 1.8 must be given samples in to store them in order."""
    width = np.dtype(FORMATS[fmt]).itemsize
    if endian == "big" or width == 4:
        return values
    return values.reshape(-1, 4 // width)[:, ::-1].reshape(-1)


def create(path, fmt, endian, count, traces, revision, fixed=1):
    spec = segyio.spec()
    spec.format = fmt
    spec.samples = np.arange(count) * 0.5  # 0.5 ms: an interval of 500 us
    spec.tracecount = traces
    spec.endian = endian
    f = segyio.create(str(path), spec)
    f.bin.update({segyio.BinField.SEGYRevision: revision, segyio.BinField.TraceFlag: fixed})
    return f


def format_file(folder, fmt, endian):
    path = folder / ("format%d_%s.sgy" % (fmt, endian))
    revision = 0x0200 if endian == "little" else (0 if fmt in (1, 2) else 0x0100)
    with create(path, fmt, endian, SAMPLES, 3, revision) as f:
        for t in range(3):
            f.header[t] = header(t)
            values = np.array([sample(t, i, fmt) for i in range(SAMPLES)], dtype=FORMATS[fmt])
            f.trace[t] = stored_order(values, fmt, endian)
    return path


def ascii_text(folder):
    data = bytearray((folder / "format5_big.sgy").read_bytes())
    text = "".join(("C%2d ASCII TEXTUAL HEADER LINE %d" % (n, n)).ljust(80) for n in range(1, 41))
    data[:3200] = text.encode("ascii")
    (folder / "ascii_text.sgy").write_bytes(bytes(data))


def variable_lengths(folder):
    short, long = folder / "short.tmp", folder / "long.tmp"
    for path, count in ((short, 32), (long, 48)):
        with create(path, 5, "big", count, 1, 0x0100, fixed=0) as f:
            f.header[0] = header(0, count)
            f.trace[0] = np.arange(count, dtype=np.float32)
    second_trace = long.read_bytes()[3600:]
    (folder / "variable_lengths.sgy").write_bytes(short.read_bytes() + second_trace)
    short.unlink()
    long.unlink()


def crosshole(folder):
    spec = importlib.util.spec_from_file_location("make_samples",
                                                  HERE.parent.parent / "samples" / "generator" / "make_samples.py")
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    import random
    source_depth = gen.SURVEY_SOURCE_DEPTHS[0]
    traces, _ = gen.survey_shot(random.Random(20240402), 1, source_depth)
    spec = segyio.spec()
    spec.format = 3
    spec.samples = np.arange(gen.SURVEY_SAMPLES) * gen.SURVEY_INTERVAL * 1e3
    spec.tracecount = len(traces)
    spec.endian = "big"
    with segyio.create(str(folder / "crosshole.sgy"), spec) as f:
        f.bin.update({segyio.BinField.SEGYRevision: 0x0100, segyio.BinField.TraceFlag: 1})
        for k, (samples, _) in enumerate(traces):
            f.header[k] = {
                segyio.su.tracl: k + 1, segyio.su.fldr: 1, segyio.su.tracf: k + 1, segyio.su.ns: len(samples),
                segyio.su.dt: round(gen.SURVEY_INTERVAL * 1e6),
                segyio.su.delrt: round(gen.SURVEY_DELAY * 1e3),
                segyio.su.scalco: -100, segyio.su.sx: 0, segyio.su.gx: round(gen.SURVEY_SEPARATION * 100),
                segyio.su.scalel: -100, segyio.su.sdepth: source_depth * 100,
                segyio.su.gelev: -gen.SURVEY_RECEIVER_DEPTHS[k] * 100,
            }
            f.trace[k] = np.array(samples, dtype=np.int16)


def unsigned_offset(fmt):
    """What the unsigned formats' files add to format 2's samples."""
    return 128 if fmt in (10, 11, 12, 15, 16) else 0


def put(data, at, width, value, endian):
    """A whole number into the bytes at byte offset at (from 0)."""
    data[at:at + width] = int(value).to_bytes(width, endian, signed=value < 0)


def encode(values, fmt, endian):
    """Samples as the bytes of sample format fmt."""
    if REVISION_TWO[fmt] is None:
        return b"".join((int(v) & 0xffffff).to_bytes(3, endian) for v in values)
    return np.asarray(values).astype((">" if endian == "big" else "<") + REVISION_TWO[fmt]).tobytes()


def revision_two_format(folder, fmt, endian):
    source = (folder / ("format2_%s.sgy" % endian)).read_bytes()
    data = bytearray(source[:3600])
    put(data, 3224, 2, fmt, endian)
    data[3500:3502] = b"\x02\x00"  # revision 2.0: one byte each, in either byte order
    for t in range(3):
        start = 3600 + t * (240 + 4 * SAMPLES)
        values = [sample(t, i, 2) + unsigned_offset(fmt) for i in range(SAMPLES)]
        data += source[start:start + 240] + encode(values, fmt, endian)
    (folder / ("format%d_%s.sgy" % (fmt, endian))).write_bytes(bytes(data))


def text_record(text, encoding):
    """One 3,200-byte extended textual header record."""
    return text.ljust(3200).encode(encoding)


def stanzas(folder, endian):
    source = (folder / ("format1_%s.sgy" % endian)).read_bytes()
    encoding = "cp037" if endian == "big" else "ascii"
    data = bytearray(source[:3600])
    put(data, 3504, 2, -1, endian)
    data += text_record("((SEG: Test ))first part", encoding) + text_record("second part", encoding)
    data += text_record("(( SEG : EndText ))", encoding) + source[3600:]
    (folder / ("stanzas_%s.sgy" % endian)).write_bytes(bytes(data))


def extensions(folder, endian):
    source = (folder / ("format5_%s.sgy" % endian)).read_bytes()
    order = ">" if endian == "big" else "<"
    data = bytearray(source[:3600])
    data[3500:3502] = b"\x02\x01"  # revision 2.1
    put(data, 3220, 2, 0, endian)     # no count in the binary header
    put(data, 3502, 2, 0, endian)     # the traces may vary in length
    put(data, 3504, 2, 2, endian)
    put(data, 3506, 2, 3, endian)
    layout = ('((SEG:Layout:text/xml))<?xml version="1.0"?><segy-layout name="rev2"><extension name="PRIVATE1">' +
              '<entry name="kept" byte="1" type="int4"/></extension></segy-layout>').ljust(6400)
    data += layout[:3200].encode("ascii") + layout[3200:].encode("ascii")
    e = EXTENSION1
    for t in range(3):
        start = 3600 + t * (240 + 4 * SAMPLES)
        standard = bytearray(source[start:start + 240])
        put(standard, 114, 2, 0, endian)  # extension 1 gives the count
        first = bytearray(240)
        for at, value in ((32, e["gelev"]), (48, e["selev"]), (56, e["sdepth"]), (96, e["sx"] + t), (104, e["sy"]),
                          (112, e["gx"]), (120, e["gy"]), (128, e["offset"] + t), (144, e["interval"])):
            first[at:at + 8] = np.array(value, dtype=order + "f8").tobytes()
        put(first, 136, 4, e["samples"], endian)
        put(first, 156, 2, 3, endian)
        first[232:240] = "SEG00001".encode("cp037" if endian == "big" else "ascii")
        # Proprietary headers, which a reader steps over.
        private = [bytes([0x5a] * 232) + name.encode("ascii") for name in ("PRIVATE1", "PRIVATE2")]
        data += standard + first + b"".join(private) + source[start + 240:start + 240 + 4 * SAMPLES]
    (folder / ("extensions_%s.sgy" % endian)).write_bytes(bytes(data))


def seismic_unix_varying(folder, name, counts, endian):
    data = b""
    for t, count in enumerate(counts):
        with create(folder / "one.tmp", 5, endian, count, 1, 0x0100, fixed=0) as f:
            f.header[0] = {**header(t, count), segyio.su.dt: 250}
            f.trace[0] = np.arange(count, dtype=np.float32) * (t + 1)
        data += (folder / "one.tmp").read_bytes()[3600:]
    (folder / "one.tmp").unlink()
    (folder / ("%s_%s.su" % (name, endian))).write_bytes(data)


# The fields of the binary header (revision 2.1) and of the standard and
# extension 1 trace headers that a little-endian copy reverses: (byte
# number from 1, width). Single bytes (the revision) and names stay.
BINARY_FIELDS = ([(3201, 4), (3205, 4), (3209, 4)] + [(b, 2) for b in range(3213, 3261, 2)] +
                 [(3261, 4), (3265, 4), (3269, 4), (3273, 8), (3281, 8), (3289, 4), (3293, 4), (3297, 4),
                  (3503, 2), (3505, 2), (3507, 2), (3509, 2), (3511, 2), (3513, 8), (3521, 8), (3529, 4)])
STANDARD_STARTS = [int(f) for f in segyio.TraceField.enums() if int(f) < 233] + [233]
STANDARD_FIELDS = [(b, STANDARD_STARTS[k + 1] - b) for k, b in enumerate(STANDARD_STARTS[:-1])]
EXTENSION1_FIELDS = [(b, 8) for b in range(1, 137, 8)] + [(137, 4), (141, 4), (145, 8), (153, 4), (157, 2),
                                                          (159, 2), (161, 8), (169, 8)]


def reverse_fields(data, base, fields):
    for byte, width in fields:
        at = base + byte - 1
        data[at:at + width] = data[at:at + width][::-1]


def little_endian(data, first, samples, width, extra=0, segy=True):
    """A big-endian file of traces of one length as little-endian: its
    binary header, standard and extension 1 headers and samples reversed
    field by field; proprietary trace headers and text as they are."""
    out = bytearray(data)
    if segy:
        reverse_fields(out, 0, BINARY_FIELDS)
    trace = 240 * (1 + extra) + samples * width
    for start in range(first, len(out), trace):
        reverse_fields(out, start, STANDARD_FIELDS)
        if extra:
            reverse_fields(out, start + 240, EXTENSION1_FIELDS)
        for at in range(start + 240 * (1 + extra), start + trace, width):
            out[at:at + width] = out[at:at + width][::-1]
    return bytes(out)


def f3_format1(peer, folder):
    """Format6msb.sgy's samples (whole numbers) in IBM float, by segyio."""
    source = (peer / "Format6msb.sgy").read_bytes()
    spec = segyio.spec()
    spec.format, spec.samples, spec.tracecount, spec.endian = 1, np.arange(75) * 4.0, 414, "big"
    with segyio.create(str(folder / "ibm.tmp"), spec) as f:
        for t in range(414):
            start = 3600 + t * (240 + 75 * 8) + 240
            f.trace[t] = np.frombuffer(source[start:start + 75 * 8], dtype=">f8").astype(np.float32)
    ibm = (folder / "ibm.tmp").read_bytes()
    (folder / "ibm.tmp").unlink()
    data = bytearray(source[:3600])
    put(data, 3224, 2, 1, "big")
    for t in range(414):
        data += source[3600 + t * 840:3600 + t * 840 + 240] + ibm[3600 + t * 540 + 240:3600 + (t + 1) * 540]
    return bytes(data)


def peer_copies(folder):
    for fmt in REVISION_TWO:
        width = 3 if REVISION_TWO[fmt] is None else np.dtype(REVISION_TWO[fmt]).itemsize
        source = (PEER / ("Format%dmsb.sgy" % fmt)).read_bytes()
        (folder / ("Format%dlsb.sgy" % fmt)).write_bytes(little_endian(source, 3600, 75, width))
    format1 = f3_format1(PEER, folder)
    (folder / "Format1msb.sgy").write_bytes(format1)
    (folder / "Format1lsb.sgy").write_bytes(little_endian(format1, 3600, 75, 4))
    small = (PEER / "small.su").read_bytes()
    (folder / "small-lsb.su").write_bytes(little_endian(small, 0, 50, 4, segy=False))
    stanza_file = (PEER / "stanzas-unknown-count.sgy").read_bytes()
    (folder / "stanzas-unknown-count-lsb.sgy").write_bytes(little_endian(stanza_file, 3600 + 3 * 3200, 4, 4))
    extended = (PEER / "trace-header-extensions.sgy").read_bytes()
    (folder / "trace-header-extensions-lsb.sgy").write_bytes(little_endian(extended, 6800, 4, 4, extra=2))
    standard = bytearray(extended[:6800])
    put(standard, 3506, 2, 0, "big")
    for t in range(2):
        start = 6800 + t * (3 * 240 + 16)
        standard += extended[start:start + 240] + extended[start + 720:start + 736]
    (folder / "trace-header-extensions-standard.sgy").write_bytes(bytes(standard))
    (folder / "trace-header-extensions-standard-lsb.sgy").write_bytes(little_endian(bytes(standard), 6800, 4, 4))


def main():
    if sys.argv[1] == "--peer":
        folder = pathlib.Path(sys.argv[2])
        folder.mkdir(parents=True, exist_ok=True)
        peer_copies(folder)
        return
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for fmt in FORMATS:
        for endian in ("big", "little"):
            format_file(folder, fmt, endian)
    for endian in ("big", "little"):
        (folder / ("seismic_unix_%s.su" % endian)).write_bytes((folder / ("format5_%s.sgy" % endian)).read_bytes()[3600:])
        for fmt in REVISION_TWO:
            revision_two_format(folder, fmt, endian)
        stanzas(folder, endian)
        extensions(folder, endian)
        seismic_unix_varying(folder, "seismic_unix_varying", (30, 50, 40), endian)
        seismic_unix_varying(folder, "seismic_unix_long", (12000, 20000, 16000), endian)
    ascii_text(folder)
    variable_lengths(folder)
    crosshole(folder)


if __name__ == "__main__":
    main()
