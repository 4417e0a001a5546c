"""Reads what the tests check in a Windows executable: its header, its
sections and symbols, its imports, and its resources with the version
information."""

import struct

RT_VERSION = 16
RT_MANIFEST = 24
IMPORT_DIRECTORY = 1
DELAY_IMPORT_DIRECTORY = 13


class FormatError(Exception):
    pass


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise FormatError("no DOS header")
        (pe,) = self._unpack("<I", 0x3C)
        if data[pe : pe + 4] != b"PE\0\0":
            raise FormatError("no PE signature")
        coff = pe + 4
        (
            self.machine,
            sections,
            _,
            self.symbol_table,
            self.symbol_count,
            optional_size,
            self.characteristics,
        ) = self._unpack("<HHIIIHH", coff)
        optional = coff + 20
        (self.magic,) = self._unpack("<H", optional)
        if self.magic != 0x10B:
            raise FormatError("not a 32-bit image (optional header magic %#x)" % self.magic)
        (self.subsystem,) = self._unpack("<H", optional + 68)
        (directories,) = self._unpack("<I", optional + 92)
        self.directories = [self._unpack("<II", optional + 96 + 8 * i) for i in range(directories)]
        self.resource_rva, self.resource_size = self.directory(2)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            at = table + 40 * i
            raw_name = data[at : at + 8].rstrip(b"\0").decode("latin-1")
            virtual_size, rva, raw_size, raw_at = self._unpack("<IIII", at + 8)
            size = max(virtual_size, raw_size)
            self.sections.append((self._section_name(raw_name), rva, size, raw_at, raw_size))

    def _unpack(self, layout, at):
        size = struct.calcsize(layout)
        if at < 0 or at + size > len(self.data):
            raise FormatError("truncated at %#x" % at)
        return struct.unpack_from(layout, self.data, at)

    # Names longer than eight characters stand in the COFF string table as "/offset".
    def _section_name(self, raw):
        if not raw.startswith("/") or not raw[1:].isdigit() or self.symbol_table == 0:
            return raw
        strings = self.symbol_table + 18 * self.symbol_count
        start = strings + int(raw[1:])
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("latin-1")

    def directory(self, index):
        """The (address, size) of a data directory; (0, 0) where there is none."""
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def _string(self, rva):
        at = self._file_offset(rva)
        end = self.data.find(b"\0", at)
        if end < 0:
            raise FormatError("name at %#x is not terminated" % rva)
        return self.data[at:end].decode("latin-1")

    def imports(self):
        """The names of the DLLs the import table names, in its order."""
        rva, _ = self.directory(IMPORT_DIRECTORY)
        if rva == 0:
            return []
        names = []
        at = self._file_offset(rva)
        while True:
            lookup, _, _, name, thunks = self._unpack("<IIIII", at)
            if (lookup, name, thunks) == (0, 0, 0):
                return names
            names.append(self._string(name))
            at += 20

    def has_delay_imports(self):
        rva, size = self.directory(DELAY_IMPORT_DIRECTORY)
        return rva != 0 or size != 0

    def section_names(self):
        return [section[0] for section in self.sections]

    def _file_offset(self, rva):
        for _, start, size, raw_at, raw_size in self.sections:
            if start <= rva < start + size and rva - start < raw_size:
                return raw_at + rva - start
        raise FormatError("address %#x lies in no section" % rva)

    def resources(self):
        """Every resource as (type, name, language, bytes); types and names
        are numbers, or strings where the resource directory names them."""
        if self.resource_rva == 0:
            return []
        base = self._file_offset(self.resource_rva)
        found = []

        def entries(directory):
            named, numbered = self._unpack("<HH", base + directory + 12)
            for i in range(named + numbered):
                key, target = self._unpack("<II", base + directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    (length,) = self._unpack("<H", at)
                    key = self.data[at + 2 : at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for kind, kinds in entries(0):
            if not kinds & 0x80000000:
                raise FormatError("resource type %r is not a directory" % (kind,))
            for name, names in entries(kinds & 0x7FFFFFFF):
                if not names & 0x80000000:
                    raise FormatError("resource %r/%r is not a directory" % (kind, name))
                for language, leaf in entries(names & 0x7FFFFFFF):
                    if leaf & 0x80000000:
                        raise FormatError("resource %r/%r/%r nests too deep" % (kind, name, language))
                    rva, size = self._unpack("<II", base + leaf)
                    at = self._file_offset(rva)
                    found.append((kind, name, language, self.data[at : at + size]))
        return found


def parse_version_info(data):
    """The tree of a VERSIONINFO resource as (key, value, children), the value
    text for text nodes and bytes otherwise."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end = at + length
        if length < 6 or end > len(data):
            raise FormatError("version block at %#x runs past its resource" % at)
        key_at = at + 6
        key_end = key_at
        while data[key_end : key_end + 2] != b"\0\0":
            key_end += 2
            if key_end >= end:
                raise FormatError("version key at %#x is not terminated" % key_at)
        key = data[key_at:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        if kind == 1:
            raw = data[value_at : value_at + 2 * value_length]
            value = raw.decode("utf-16-le").split("\0", 1)[0]
            value_end = value_at + 2 * value_length
        else:
            value = data[value_at : value_at + value_length]
            value_end = value_at + value_length
        children = []
        child = (value_end + 3) & ~3
        while child < end:
            sub, child_end = node(child)
            children.append(sub)
            child = (child_end + 3) & ~3
        return (key, value, children), end

    tree, _ = node(0)
    return tree
