#!/usr/bin/python3
"""Checksums by an implementation that owes nothing to Ovelin's.

    checksum-reference.py IN OUT

Each line of IN is "NAME HEX": a crcmod predefined name, or sum-8, xor-8 or
lrc, and the message as hex digits (none for an empty message). Writes to OUT
one line per input line: the checksum in hex.
"""
import sys

import crcmod.predefined


def main(source, target):
    functions = {
        "sum-8": lambda data: sum(data) & 0xFF,
        "xor-8": _xor,
        "lrc": lambda data: -sum(data) & 0xFF,
    }
    with open(source, encoding="ascii") as lines, open(target, "w", encoding="ascii") as out:
        for line in lines:
            name, _, digits = line.rstrip("\n").partition(" ")
            if name not in functions:
                functions[name] = crcmod.predefined.mkPredefinedCrcFun(name)
            out.write("%x\n" % functions[name](bytes.fromhex(digits)))


def _xor(data):
    value = 0
    for byte in data:
        value ^= byte
    return value


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
