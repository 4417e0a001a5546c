#!/usr/bin/env python3
"""The error boxes of the tool, read from their table transfer/boxes.def.

    errorboxes.py check [ROOT]   README.md's table and the code against it; status 1 when they differ
    errorboxes.py readme [ROOT]  README.md's table as the table's rows give it, to paste
    errorboxes.py text [ROOT]    the boxes as plain text, for README.txt
    errorboxes.py shell [ROOT]   each caption and box message as bash sets it: texts[NAME]=$'TEXT',
                                 and each box's remedy paragraph as the box ends with it:
                                 remedies[NAME]=$'\n\nREMEDY'

Each row of the table is a macro call whose arguments are names and string
literals, which are Python expressions as well: the rows are read with
Python's own parser, each shared sentence (a #define of string literals)
put in for its name first. A message with a part only the run knows (a
path) holds RUNTIME there; README.md writes that part in italics. A box ends
with its row's remedy, made plain and wrapped to BOX_WIDTH as
transfer/remedies.cpp does it.
"""

import ast
import os
import re
import sys
import textwrap
from collections import namedtuple

TABLE_FILE = os.path.join("transfer", "boxes.def")
SOURCE_FOLDERS = ("app", "transfer", "platform")
# The one place that opens a toolkit message box, and the one that shows it.
BOX_IMPLEMENTATION = os.path.join("app", "ZMInstallMGR.cpp")
BOX_FUNCTIONS_FILE = os.path.join("transfer", "errors.cpp")
RUNTIME = "\0"
TABLE_HEADER = ["Title", "Message", "Cause", "What to do"]
# The widest line of a box's remedy: transfer/remedies.h's boxWidth.
BOX_WIDTH = 36
# The boxes whose messages the tool was given, kept as they were written.
# Every other message is the tool's own, in lines no wider than BOX_WIDTH,
# the widest line of the given ones that are broken into lines.
GIVEN_MESSAGES = {
    "readerPresent", "cannotConnect", "noAnswer", "cannotListDevice", "cannotReadDevice", "cannotOpenOnDevice",
    "cannotWritePc", "firstCatalogue", "cannotActivate", "secondCatalogue", "cannotReadModule",
    "cannotReadModsD", "noDataPath", "cannotOpenSource", "cannotWriteDevice", "cannotReadSource",
}
# What only whoever builds or tests the tool meets: the users' text leaves
# out each bracketed aside, then each sentence, of a cause that names one.
DEVELOPER_WORDS = re.compile(r"\b(ZMINSTALL_DEVICE|marker|record|Linux|signal)\b", re.I)
# The argument kinds of each form of row: n a name, s a text.
FORMS = {
    "ZM_CAPTION": "ns",
    "ZM_BOX": "nnsss",
    "ZM_BOX_AGAIN": "nnnss",
    "ZM_BOX_PATH": "nnssss",
    "ZM_BOX_PATH_BETWEEN": "nnsssss",
}
# A shared sentence: "#define NAME" and string literals, on lines joined by "\".
SENTENCE = re.compile(r"#define\s+(\w+)\s+(.*)", re.S)

Box = namedtuple("Box", "caption message cause remedy caption_name name runtime form")


class SourceError(Exception):
    pass


def with_sentences(text):
    """The table's rows, comments left out, each shared sentence put in for
    its name as the Python literal of its text."""
    lines = [line for line in text.splitlines() if not line.lstrip().startswith("//")]
    rows, sentences, at = [], {}, 0
    while at < len(lines):
        line = lines[at]
        at += 1
        if not line.startswith("#"):
            rows.append(line)
            continue
        while line.endswith("\\") and at < len(lines):
            line = line[:-1] + lines[at]
            at += 1
        rows.append("")
        definition = SENTENCE.fullmatch(line.strip())
        try:
            value = ast.literal_eval(definition.group(2)) if definition else None
        except (SyntaxError, ValueError):
            value = None
        if not isinstance(value, str):
            raise SourceError("%s: line %d is no sentence of string literals" % (TABLE_FILE, len(rows)))
        sentences[definition.group(1)] = value
    source = "\n".join(rows)
    for name, value in sentences.items():
        source = re.sub(r"\b%s\b" % name, lambda _: repr(value), source)
    return source


def read_table(root):
    """(captions, boxes): {name: caption} and the boxes in the table's order."""
    path = os.path.join(root, TABLE_FILE)
    with open(path, encoding="utf-8") as table:
        source = with_sentences(table.read())
    try:
        rows = ast.parse(source).body
    except SyntaxError as error:
        raise SourceError("%s: line %s is no row: %s" % (TABLE_FILE, error.lineno, error.msg))
    captions, messages, boxes = {}, {}, []
    for row in rows:
        call = row.value if isinstance(row, ast.Expr) else None
        form = call.func.id if isinstance(call, ast.Call) and isinstance(call.func, ast.Name) else None
        if form not in FORMS or len(call.args) != len(FORMS[form]) or call.keywords:
            raise SourceError("%s: line %d is no row of a known form" % (TABLE_FILE, row.lineno))
        values = []
        for kind, argument in zip(FORMS[form], call.args):
            if kind == "n" and isinstance(argument, ast.Name):
                values.append(argument.id)
            elif kind == "s" and isinstance(argument, ast.Constant) and isinstance(argument.value, str):
                values.append(argument.value)
            else:
                expected = "a name" if kind == "n" else "a text"
                place = (TABLE_FILE, row.lineno, ast.unparse(argument), expected)
                raise SourceError("%s: line %d: %s is not %s" % place)
        name = values[0]
        if name in messages or name in captions:
            raise SourceError("%s: line %d: %s is defined twice" % (TABLE_FILE, row.lineno, name))
        if form == "ZM_CAPTION":
            captions[name] = values[1]
            continue
        caption_name = values[1]
        if caption_name not in captions:
            raise SourceError("%s: line %d: no caption %s" % (TABLE_FILE, row.lineno, caption_name))
        runtime = None
        if form == "ZM_BOX":
            message, cause, remedy = values[2], values[3], values[4]
        elif form == "ZM_BOX_AGAIN":
            if values[2] not in messages:
                raise SourceError("%s: line %d: no earlier box %s" % (TABLE_FILE, row.lineno, values[2]))
            message, cause, remedy = messages[values[2]], values[3], values[4]
        elif form == "ZM_BOX_PATH":
            runtime, cause, remedy = values[3], values[4], values[5]
            message = values[2] + RUNTIME
        else:
            runtime, cause, remedy = values[3], values[5], values[6]
            message = values[2] + RUNTIME + values[4]
        messages[name] = message
        boxes.append(Box(captions[caption_name], message, cause, remedy, caption_name, name, runtime, form))
    return captions, boxes


def remedy_paragraph(box):
    """The remedy as the box shows it: plain, in lines no wider than BOX_WIDTH."""
    return "\n".join(textwrap.wrap(box.remedy.replace("`", ""), BOX_WIDTH, break_long_words=False,
                                   break_on_hyphens=False))


def remedy_problems(table):
    """A remedy the box would show otherwise than README.md: Markdown beyond
    the backticks the box leaves out, or blanks that its wrapping would not keep."""
    found = []
    for box in table:
        name = box.name
        if plain(box.remedy) != box.remedy.replace("`", ""):
            found.append("the remedy of %s holds Markdown that the box would show" % name)
        if re.search(r"\s\s|[^\S ]|^ | $", box.remedy):
            found.append("the remedy of %s holds a blank that the box would not show" % name)
    return found


def width_problems(table):
    """A line of one of the tool's own messages wider than its boxes' lines;
    the run-time part stands on lines of its own."""
    found, seen = [], set()
    # A message given to the tool stays as given under every caption it has.
    given = {box.message for box in table if box.name in GIVEN_MESSAGES}
    for box in table:
        if box.message in given or box.message in seen:
            continue
        seen.add(box.message)
        for line in box.message.replace(RUNTIME, "\n").split("\n"):
            if len(line) > BOX_WIDTH:
                found.append("the message %s has a line wider than %d characters: %s" % (box.name, BOX_WIDTH, line))
    return found


def users_cause(cell):
    """A cause without what only developers meet, for README.txt."""
    cell = re.sub(r" ?\([^()]*\)", lambda aside: "" if DEVELOPER_WORDS.search(aside.group()) else aside.group(), cell)
    sentences = re.split(r"(?<=\.) (?=[A-Z`])", cell)
    return " ".join(sentence for sentence in sentences if not DEVELOPER_WORDS.search(sentence))


def boxes(root):
    """The (caption, message) of every box the table holds."""
    return [(box.caption, box.message) for box in read_table(root)[1]]


def constants(root):
    """{name: text} of every caption, and of every box its message up to its
    run-time part, as the code names them."""
    captions, table = read_table(root)
    found = dict(captions)
    found.update((box.name, box.message.split(RUNTIME)[0]) for box in table)
    return found


def bash_quoted(text):
    """The text as a bash $'...' word: printable ASCII as it stands, every
    other byte of its UTF-8 form escaped."""
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char in "\\'":
            out.append("\\" + char)
        elif char == "\n":
            out.append("\\n")
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\x%02x" % byte)
    return "$'%s'" % "".join(out)


def markdown_text(text):
    """A caption or message as a cell of README.md's table."""
    text = re.sub(r"([\\`*_|<>])", r"\\\1", text)
    return text.replace("\n", "<br>")


def markdown_row(box):
    message = markdown_text(box.message).replace(RUNTIME, "*%s*" % (box.runtime or ""))
    return [markdown_text(box.caption), message, box.cause, box.remedy]


def cells(row):
    row = row.strip()
    if not (row.startswith("|") and row.endswith("|")):
        return None
    return [cell.strip() for cell in re.split(r"(?<!\\)\|", row[1:-1])]


def readme_table(readme_path):
    """The rows of README.md's table of error boxes, each the four cells as written."""
    with open(readme_path, encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    for at, line in enumerate(lines):
        if cells(line) == TABLE_HEADER:
            break
    else:
        raise SourceError("%s has no table headed %s" % (readme_path, " | ".join(TABLE_HEADER)))
    rows = []
    for line in lines[at + 2 :]:
        row = cells(line)
        if row is None:
            break
        rows.append(row)
    return rows


def source_files(root):
    for folder in SOURCE_FOLDERS:
        for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(directory, name)


def without_comments(source):
    return re.sub(r"//[^\n]*|/\*.*?\*/", " ", source, flags=re.S)


def code_problems(root):
    """A box opened or shown anywhere but in the one place for each: the
    compiler holds every other box to a row of the table."""
    found = []
    for path in source_files(root):
        relative = os.path.relpath(path, root)
        with open(path, encoding="utf-8") as source:
            code = without_comments(source.read())
        if "FXMessageBox" in code and relative != BOX_IMPLEMENTATION:
            found.append("%s: a message box outside %s" % (relative, BOX_IMPLEMENTATION))
        if re.search(r"\berrorBox\(\)\s*\.\s*show\b", code) and relative != BOX_FUNCTIONS_FILE:
            found.append("%s: a box shown outside %s" % (relative, BOX_FUNCTIONS_FILE))
    return found


def differences(root):
    """What keeps README.md's table and the code from matching the table of
    boxes, one line each."""
    table = read_table(root)[1]
    expected = [markdown_row(box) for box in table]
    written = readme_table(os.path.join(root, "README.md"))
    found = []
    for row in written:
        if row not in expected:
            found.append("in README.md, but no row of the table: %s" % " | ".join(row))
    for row in expected:
        if row not in written:
            found.append("not in README.md: %s" % " | ".join(row))
    if not found and written != expected:
        found.append("README.md's table is not in the order of %s" % TABLE_FILE)
    return found + width_problems(table) + remedy_problems(table) + code_problems(root)


def plain(cell):
    """A descriptive cell as plain ASCII text."""
    cell = cell.replace("<br>", "\n")
    cell = re.sub(r"(?<!\\)[*`]", "", cell)
    return re.sub(r"\\([\\`*_{}\[\]()#+\-.!|<>])", r"\1", cell)


def as_text(root, width=76):
    """The boxes as plain text: each box's title, its message as the box
    shows it, then what caused it and what to do."""
    out = []
    for box in read_table(root)[1]:
        out.append('"%s"' % box.caption)
        # The run-time part, in brackets, as README.md names it.
        for line in box.message.replace(RUNTIME, "(%s)" % box.runtime).split("\n"):
            out.extend(textwrap.wrap(line, width, initial_indent=" " * 4, subsequent_indent=" " * 4) or [""])
        for label, cell in (("Why: ", users_cause(box.cause)), ("What to do: ", box.remedy)):
            out.extend(textwrap.wrap(label + plain(cell), width, initial_indent="  ", subsequent_indent="  "))
        out.append("")
    return "\n".join(out)


def shown(box):
    caption, message = box
    return "%r / %r" % (caption, message.replace(RUNTIME, "<run-time text>"))


def main(argv):
    if len(argv) not in (2, 3) or argv[1] not in ("check", "readme", "text", "shell"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    try:
        if argv[1] == "readme":
            print("| %s |\n|%s" % (" | ".join(TABLE_HEADER), "---|" * len(TABLE_HEADER)))
            for row in [markdown_row(box) for box in read_table(root)[1]]:
                print("| %s |" % " | ".join(row))
        elif argv[1] == "text":
            sys.stdout.write(as_text(root))
        elif argv[1] == "shell":
            for name, text in constants(root).items():
                print("texts[%s]=%s" % (name, bash_quoted(text)))
            print("declare -gA remedies")
            for box in read_table(root)[1]:
                print("remedies[%s]=%s" % (box.name, bash_quoted("\n\n" + remedy_paragraph(box))))
        else:
            found = differences(root)
            for line in found:
                print(line, file=sys.stderr)
            if found:
                return 1
            print("README.md's table of error boxes and the code agree with %s" % TABLE_FILE)
    except (SourceError, OSError) as error:
        print("errorboxes: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
