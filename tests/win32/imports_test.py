#!/usr/bin/env python3
"""imports_test.py PROGRAM: the Windows program imports only libraries that
Windows always takes from its system directory (the KnownDLLs of Windows 7
to 10 and ntdll), so none can be planted beside it, and it delays none of
its imports: a delayed one is loaded by bare name when first called."""

import sys

import pefile

KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
    "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def imported(image):
    """The names of the DLLs the import table names, in its order."""
    return [entry.dll.decode("latin-1") for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])]


def import_problems(image):
    problems = []
    names = imported(image)
    if not names:
        problems.append("no import table")
    for name in names:
        if name.lower() not in KNOWN_DLLS:
            problems.append("imports %s, which Windows may look for beside the program" % name)
    delayed = image.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]]
    if delayed.VirtualAddress != 0 or delayed.Size != 0:
        problems.append("has delay imports")
    return problems


def main():
    image = pefile.PE(sys.argv[1])
    problems = import_problems(image)
    for problem in problems:
        print(problem)
    print("imports: %s" % ", ".join(imported(image)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
