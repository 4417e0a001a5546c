#!/usr/bin/env python3
"""resources_test.py PROGRAM VERSION: the header and resources of the Windows
program as Windows reads them: Vista's subsystem version, a manifest that keeps
the program unelevated and names the versions of Windows it was made for, an
icon for Explorer at its usual sizes, and version information for Explorer."""

import struct

import sys
import xml.etree.ElementTree as ElementTree

import pefile

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10",
}
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
# The sizes Explorer's views and the taskbar ask for, in pixels.
ICON_SIZES = [16, 24, 32, 48]
# Windows Vista: an older system refuses a program that asks for more.
SUBSYSTEM_VERSION = (6, 0)


def resources(image):
    """Every resource as (type, name, language, bytes); types and names are
    numbers, or strings where the resource directory names them."""

    def key(entry):
        return entry.id if entry.name is None else str(entry.name)

    found = []
    if not hasattr(image, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found.append((key(kind), key(name), language.id, image.get_data(data.OffsetToData, data.Size)))
    return found


def manifest_problems(resources, version):
    manifests = [r for r in resources if r[0] == RT_MANIFEST]
    if [(r[0], r[1]) for r in manifests] != [(RT_MANIFEST, 1)]:
        found = [(r[1], r[2]) for r in manifests]
        return ["expected one manifest, type 24 id 1; found %r" % found]
    try:
        root = ElementTree.fromstring(manifests[0][3])
    except ElementTree.ParseError as error:
        return ["the manifest is not well-formed XML: %s" % error]
    problems = []
    if root.tag != "{%s}assembly" % ASM_V1:
        problems.append("the manifest's root is %s" % root.tag)
    identity = root.find("{%s}assemblyIdentity" % ASM_V1)
    if identity is None or identity.get("version") != version + ".0":
        problems.append("the manifest's assembly version is not %s.0" % version)
    path = "./{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel"
    levels = root.findall(path.format(v3="{%s}" % ASM_V3))
    if len(levels) != 1:
        problems.append("the manifest requests %d execution levels" % len(levels))
    elif (levels[0].get("level"), levels[0].get("uiAccess")) != ("asInvoker", "false"):
        level = (levels[0].get("level"), levels[0].get("uiAccess"))
        problems.append("execution level %r, uiAccess %r" % level)
    path = "./{c}compatibility/{c}application/{c}supportedOS"
    declared = [element.get("Id") for element in root.findall(path.format(c="{%s}" % COMPATIBILITY))]
    if sorted(declared) != sorted(SUPPORTED_OS):
        problems.append(
            "supported systems %r, expected Windows %s"
            % (declared, ", ".join(SUPPORTED_OS[guid] for guid in SUPPORTED_OS))
        )
    return problems


def icon_problems(resources):
    """One icon group, id 1, whose entries are 32-bit images of ICON_SIZES,
    each an icon resource of its own holding a bitmap of that size."""
    groups = [r for r in resources if r[0] == RT_GROUP_ICON]
    if [(r[0], r[1]) for r in groups] != [(RT_GROUP_ICON, 1)]:
        return ["expected one icon group, id 1; found %r" % [(r[1], r[2]) for r in groups]]
    data = groups[0][3]
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if (reserved, kind) != (0, 1) or len(data) != 6 + 14 * count:
        return ["the icon group's header is %r for %d bytes" % ((reserved, kind, count), len(data))]
    icons = {r[1]: r[3] for r in resources if r[0] == RT_ICON}
    problems = []
    sizes = []
    for index in range(count):
        width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * index)
        sizes.append(width)
        image = icons.get(icon_id)
        if image is None or len(image) != size:
            problems.append("icon %d of the group is missing or not %d bytes" % (icon_id, size))
            continue
        header, bitmap_width, bitmap_height, _, bitmap_bits = struct.unpack_from("<IiiHH", image)
        if (width, height, bits) != (bitmap_width, bitmap_height // 2, 32) or bitmap_bits != 32:
            shown = (width, height, bits, bitmap_width, bitmap_height, bitmap_bits)
            problems.append("icon %d: entry %dx%d at %d bits, bitmap %dx%d/2 at %d bits" % ((icon_id,) + shown))
    if sizes != ICON_SIZES:
        problems.append("icon sizes %r, expected %r" % (sizes, ICON_SIZES))
    return problems


def version_problems(image, resources, version):
    blocks = [r for r in resources if r[0] == RT_VERSION]
    if [(r[0], r[1]) for r in blocks] != [(RT_VERSION, 1)]:
        found = [(r[1], r[2]) for r in blocks]
        return ["expected one VERSIONINFO, id 1; found %r" % found]
    infos = getattr(image, "VS_VERSIONINFO", [])
    fixed_infos = getattr(image, "VS_FIXEDFILEINFO", [])
    if len(infos) != 1 or infos[0].Key != b"VS_VERSION_INFO" or len(fixed_infos) != 1:
        keys = [info.Key for info in infos]
        return ["the version resource starts with %r and %d blocks of fixed data" % (keys, len(fixed_infos))]
    problems = []
    fixed = fixed_infos[0]
    if fixed.Signature != 0xFEEF04BD:
        problems.append("fixed version information signature %#x" % fixed.Signature)
    parts = [int(part) for part in version.split(".")] + [0]
    expected = ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3])
    file_version = (fixed.FileVersionMS, fixed.FileVersionLS)
    product_version = (fixed.ProductVersionMS, fixed.ProductVersionLS)
    if file_version != expected or product_version != expected:
        versions = file_version + product_version + expected
        problems.append("fixed versions %08x.%08x / %08x.%08x, expected %08x.%08x" % versions)

    blocks = [block for info in getattr(image, "FileInfo", []) for block in info]
    tables = [table for block in blocks if block.Key == b"StringFileInfo" for table in block.StringTable]
    translations = [
        var.entry[b"Translation"]
        for block in blocks
        if block.Key == b"VarFileInfo"
        for var in block.Var
        if b"Translation" in var.entry
    ]
    if len(tables) != 1 or len(translations) != 1:
        counts = (len(tables), len(translations))
        return problems + ["expected one string table and one translation, found %d and %d" % counts]
    # pefile gives the translation as "0xLLLL 0xCCCC".
    language, code_page = (int(part, 16) for part in translations[0].split())
    table = tables[0].LangID.decode("ascii")
    # Explorer shows the strings of the table that the translation names.
    if table.lower() != "%04x%04x" % (language, code_page):
        problems.append("string table %s, translation %04x%04x" % (table, language, code_page))
    strings = {name.decode("utf-8"): value.decode("utf-8") for name, value in tables[0].entries.items()}
    expected_strings = {
        "FileDescription": "ZM Manager",
        "ProductName": "ZMInstallMGR",
        "InternalName": "ZMInstallMGR",
        "OriginalFilename": "ZMInstallMGR.exe",
        "FileVersion": version,
        "ProductVersion": version,
    }
    for name, value in expected_strings.items():
        if strings.get(name) != value:
            problems.append("%s is %r, expected %r" % (name, strings.get(name), value))
    return problems


def problems(path, version):
    image = pefile.PE(path)
    found = []
    if image.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        found.append("machine %#x, expected i386" % image.FILE_HEADER.Machine)
    if image.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
        found.append("subsystem %d, expected the windowed one" % image.OPTIONAL_HEADER.Subsystem)
    header = image.OPTIONAL_HEADER
    for name in ("Subsystem", "OperatingSystem"):
        seen = (getattr(header, "Major%sVersion" % name), getattr(header, "Minor%sVersion" % name))
        if seen != SUBSYSTEM_VERSION:
            found.append("%s version %d.%d, expected %d.%d" % ((name,) + seen + SUBSYSTEM_VERSION))
    held = resources(image)
    return (
        found + manifest_problems(held, version) + icon_problems(held) + version_problems(image, held, version)
    )


def main():
    path, version = sys.argv[1:3]
    found = problems(path, version)
    for problem in found:
        print("FAIL: %s: %s" % (path, problem), file=sys.stderr)
    if not found:
        print("%s: header, manifest, icon and version information %s as expected" % (path, version))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
