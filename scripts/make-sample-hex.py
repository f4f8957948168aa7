#!/usr/bin/env python3
"""Writes data/sample-firmware.hex, the sample for trying Compile and Firmware against the
simulated controller's bootloader. The image is 384 bytes from address 0: an endless loop
at the reset vector, a short text, then a counting pattern. It is not controller firmware.

    scripts/make-sample-hex.py            # writes data/sample-firmware.hex
    scripts/make-sample-hex.py --crc      # prints the image's length and CRC-32 only
"""
import os
import sys
import zlib

SIZE = 384


def image():
    data = bytearray(b"\xff\xcf")  # rjmp . : the processor stays at the reset vector
    data += b"IXO-M sample image for the simulated bootloader; not controller firmware."
    data += bytes(64 - len(data) % 64) if len(data) % 64 else b""
    i = 0
    while len(data) < SIZE:
        data.append((i * 7 + 3) & 0x7F)
        i += 1
    return bytes(data[:SIZE])


def record(kind, address, payload):
    body = bytes([len(payload), address >> 8, address & 0xFF, kind]) + payload
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper() + "\r\n"


def hex_text(data):
    lines = [record(0x00, at, data[at:at + 16]) for at in range(0, len(data), 16)]
    lines.append(record(0x01, 0, b""))
    return "".join(lines)


def main():
    data = image()
    if "--crc" in sys.argv[1:]:
        print(f"{len(data)} bytes, CRC-32 {zlib.crc32(data):08X}")
        return
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(top, "data", "sample-firmware.hex"), "w", newline="") as f:
        f.write(hex_text(data))


if __name__ == "__main__":
    main()
