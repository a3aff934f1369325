#!/usr/bin/env python3
"""image_resources.py EXE VERSION COPYRIGHT: reads the version resource and
the icon back from the Windows image and checks that they say what the
program is: its version, its names, its copyright, and an icon of 16, 32
and 48 pixels."""

import struct
import sys

import pefile


def main():
    exe, version, copyright_holders = sys.argv[1:4]
    pe = pefile.PE(exe)
    failures = []

    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "times-table",
        "OriginalFilename": "times-table.exe",
        "LegalCopyright": "Copyright (c) " + copyright_holders,
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            failures.append(f"{key}: {strings.get(key)!r}, not {value!r}")
    if not strings.get("FileDescription"):
        failures.append("no FileDescription")

    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    numbers = tuple(int(n) for n in version.split("."))
    if fixed is None:
        failures.append("no fixed file information")
    else:
        file_version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                        fixed.FileVersionLS >> 16)
        if file_version != numbers:
            failures.append(f"fixed FileVersion {file_version}, not {numbers}")

    # The icon group: a header, then a 14-byte entry for each image, its
    # width and height first, 0 standing for 256.
    sizes = []
    for kind in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", []).entries:
        if kind.id != pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                _, _, count = struct.unpack_from("<HHH", data)
                for i in range(count):
                    width, height = struct.unpack_from("<BB", data, 6 + 14 * i)
                    sizes.append((width or 256, height or 256))
    if sorted(sizes) != [(16, 16), (32, 32), (48, 48)]:
        failures.append(f"icon images {sorted(sizes)}, not 16, 32 and 48 pixels square")

    for failure in failures:
        print(f"image_resources: {exe}: {failure}", file=sys.stderr)
    if not failures:
        print(f"image_resources: {exe}: version {version}, {strings['FileDescription']!r}, "
              f"icon of {len(sizes)} sizes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
