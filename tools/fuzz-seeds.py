#!/usr/bin/env python3
"""Writes small seed inputs for each fuzz target of fuzz/ into DIR/<target>/,
in the byte layout that target reads (see fuzz/FuzzEntries.h)."""
import os
import struct
import sys
import zlib

out = sys.argv[1]


def write(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def minimal_pdf(extra_objects=b"", stream=b"BT /F1 12 Tf (Hi) Tj ET"):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(zlib.compress(stream))
        + zlib.compress(stream) + b"\nendstream",
        b"<< /Title (seed) /Producer <FEFF0041> /N 3.25 /A [true false null] >>",
    ]
    body = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, text in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % number + text + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        body += b"%010d 00000 n \n" % offset
    body += b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] >>\n" % (len(objects) + 1)
    body += b"startxref\n%d\n%%%%EOF\n" % xref
    return body


pdf = minimal_pdf()
for target in ("ParseObjects", "EncryptDirectly", "LoadEncryptSave"):
    write(target, "minimal.pdf", pdf)
for strength in range(4):
    write("EncryptDirectly", "minimal-%d.pdf" % strength, pdf + bytes([strength]))
    write("LoadEncryptSave", "minimal-%d.pdf" % strength, pdf + bytes([strength]))
write("ParseObjects", "values", b"<< /A [1 2.5 -3 +.5 (a\\)b\\053) <414> /N#20x] /B true /C null /D 12 0 R >> [[[ ]]] %c\n(x)")

# DecodeFilters: count, then per filter a name byte (0x80: five 32-bit parameters).
text = b"The quick brown fox jumps over the lazy dog. " * 8
def parms(predictor, colors, bpc, columns, early=1):
    return struct.pack(">iiiii", predictor, colors, bpc, columns, early)
write("DecodeFilters", "flate", b"\x01\x00" + zlib.compress(text))
rows = b"".join(b"\x02" + bytes(range(i, i + 8)) for i in range(8))
write("DecodeFilters", "flate-png", b"\x01\x80" + parms(12, 1, 8, 8) + zlib.compress(rows))
write("DecodeFilters", "flate-tiff", b"\x01\x80" + parms(2, 3, 8, 4) + zlib.compress(bytes(range(96))))
write("DecodeFilters", "hex-a85", b"\x02\x06\x04" + b"3c7e4f4b7e3e>")
write("DecodeFilters", "a85", b"\x01\x04" + b"87cURD]i,\"Ebo80~>")
write("DecodeFilters", "lzw", b"\x01\x82" + parms(1, 1, 8, 1, 0) + bytes.fromhex("800b6050220c0c8501"))
write("DecodeFilters", "dictionary",
      b"\x00<< /Filter [/AHx /Fl] /DecodeParms [null << /Predictor 10 /Columns 4 >>] >>"
      + zlib.compress(b"\x00abcd\x01abcd").hex().encode() + b">")

# AuthenticateAndDecrypt: mode (strength, 0x40 owner, 0x80 own dictionary),
# password length and bytes, object number, then the data.
for strength in range(4):
    write("AuthenticateAndDecrypt", "user-%d" % strength,
          bytes([strength, 4]) + b"user" + struct.pack(">i", 7) + bytes(range(48)))
    write("AuthenticateAndDecrypt", "owner-%d" % strength,
          bytes([0x40 | strength, 5]) + b"owner" + struct.pack(">i", 3) + bytes(range(32)))
write("AuthenticateAndDecrypt", "dictionary",
      bytes([0x80, 0]) + struct.pack(">i", 1) + b"\x10" + bytes(16)
      + b"<< /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O <" + b"00" * 32 + b"> /U <" + b"00" * 32 + b"> >>" + bytes(range(40)))
