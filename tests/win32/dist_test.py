#!/usr/bin/env python3
"""dist_test.py ARCHIVE VERSION SOURCE: the users' archive holds exactly the
program, stripped and with its resources, and a README.txt that Notepad shows
whole and that explains every error box the code can show."""

import os
import re
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import errorboxes  # noqa: E402
import pefile  # noqa: E402
import resources_test  # noqa: E402


def words(text):
    return " ".join(text.split())


def section_names(image):
    """The sections' names; one longer than eight characters stands in the
    section table as "/offset" into the string table after the symbols."""
    header = image.FILE_HEADER
    strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for section in image.sections:
        name = section.Name.rstrip(b"\0")
        if name[:1] == b"/" and name[1:].isdigit() and header.PointerToSymbolTable:
            name = image.get_string_from_data(strings + int(name[1:]), image.__data__)
        names.append(name.decode("latin-1"))
    return names


def program_problems(data, version):
    image = pefile.PE(data=data)
    found = ["section %s is still there" % name for name in section_names(image) if name.startswith(".debug")]
    if image.FILE_HEADER.NumberOfSymbols:
        found.append("%d symbols are still there" % image.FILE_HEADER.NumberOfSymbols)
    with tempfile.NamedTemporaryFile(suffix=".exe") as program:
        program.write(data)
        program.flush()
        found += resources_test.problems(program.name, version)
    return found


# The widest line README.txt may hold, in characters.
MAX_LINE = 79
# What only whoever builds or tests the tool meets, never a Windows user.
DEVELOPER_WORDS = ("ZMINSTALL_DEVICE", "marker", "record", "Linux", "signal")


def developer_words(text):
    """Each developer word the text holds, as a word in any letter case."""
    return [word for word in DEVELOPER_WORDS if re.search(r"\b%s\b" % re.escape(word), text, re.I)]


def readme_problems(data, version, source):
    found = []
    if re.search(rb"(?<!\r)\n|\r(?!\n)", data):
        found.append("a line does not end in CR LF")
    if not data.endswith(b"\r\n"):
        found.append("the last line has no line end")
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as error:
        return found + ["not ASCII at byte %d" % error.start]
    # Notepad wraps nothing by itself: a longer line runs off its window.
    for number, line in enumerate(text.split("\r\n"), 1):
        if len(line) > MAX_LINE:
            found.append("line %d is %d characters long, more than %d" % (number, len(line), MAX_LINE))
    for word in developer_words(text):
        found.append("it speaks to developers: %r" % word)
    flat = words(text)
    for needed in ("Version %s." % version, "InstallManager.exe", "a folder of its own", "ActiveSync",
                   "Extract All", '"More info"', '"Run anyway"', "Windows Vista and later",
                   "Do not close the tool's window during a run", "network drives mapped"):
        if needed not in flat:
            found.append("it never says %r" % needed)
    for caption, message in errorboxes.boxes(source):
        parts = [words(part) for part in message.split(errorboxes.RUNTIME)]
        box = '"%s" %s' % (caption, parts[0])
        if box not in flat or any(part not in flat for part in parts[1:]):
            found.append("the box %s is not explained" % errorboxes.shown((caption, message)))
    return found


def main():
    archive, version, source = sys.argv[1:4]
    expected = "ZMInstallMGR-%s-win32.zip" % version
    if os.path.basename(archive) != expected:
        print("FAIL: the archive is %s, expected %s" % (archive, expected), file=sys.stderr)
        return 1
    if not os.path.exists(archive):
        print("FAIL: %s is missing: `make dist` makes it" % archive, file=sys.stderr)
        return 1
    with zipfile.ZipFile(archive) as packed:
        names = sorted(packed.namelist())
        if names != ["README.txt", "ZMInstallMGR.exe"]:
            print("FAIL: the archive holds %r" % names, file=sys.stderr)
            return 1
        found = ["ZMInstallMGR.exe: " + p for p in program_problems(packed.read("ZMInstallMGR.exe"), version)]
        found += ["README.txt: " + p for p in readme_problems(packed.read("README.txt"), version, source)]
    for problem in found:
        print("FAIL: %s" % problem, file=sys.stderr)
    if not found:
        print("%s: the stripped program and README.txt, as expected" % archive)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
