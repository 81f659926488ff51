#!/usr/bin/env python3
"""The Windows programs as a distribution would ship them: the PE header asks for ASLR
with a high-entropy address space and a non-executable stack, the program carries the
relocations that ASLR needs, and the stack protector's failure routine is linked in.
Usage: pe_hardening_test.py PROGRAM.exe..."""
import struct
import sys

IMAGE_DLLCHARACTERISTICS = {
    "HIGH_ENTROPY_VA": 0x0020,
    "DYNAMIC_BASE": 0x0040,
    "NX_COMPAT": 0x0100,
}
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
PE32_PLUS = 0x20B


def problems(path):
    data = open(path, "rb").read()
    if data[:2] != b"MZ":
        return ["not a PE program"]
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return ["no PE signature"]
    characteristics = struct.unpack_from("<H", data, pe + 22)[0]
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    if magic != PE32_PLUS:
        return [f"not a 64-bit program (optional header magic {magic:#x})"]
    dll_characteristics, = struct.unpack_from("<H", data, optional + 70)
    found = [f"{name} missing from DllCharacteristics ({dll_characteristics:#06x})"
             for name, bit in IMAGE_DLLCHARACTERISTICS.items()
             if not dll_characteristics & bit]
    # Data directory 5 is the base relocation table; ASLR moves only a program that has one.
    reloc_rva, reloc_size = struct.unpack_from("<II", data, optional + 112 + 5 * 8)
    if characteristics & IMAGE_FILE_RELOCS_STRIPPED or reloc_rva == 0 or reloc_size == 0:
        found.append("no base relocations: the program cannot be moved")
    if b"__stack_chk_fail" not in data and b"stack smashing detected" not in data:
        found.append("the stack protector is not linked in")
    return found


def main():
    failed = False
    for path in sys.argv[1:]:
        found = problems(path)
        for problem in found:
            print(f"FAIL: {path}: {problem}")
        failed = failed or bool(found)
        if not found:
            print(f"{path}: ASLR (high entropy), DEP and the stack protector")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
