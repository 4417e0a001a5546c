#!/usr/bin/env python3
"""The error boxes of the tool: read from the code's own definitions, and from
the table of README.md that explains them.

    errorboxes.py list [ROOT]   the boxes the code can show, as table rows to fill in
    errorboxes.py check [ROOT]  README.md's table against the code; status 1 when they differ
    errorboxes.py text [ROOT]   README.md's table as plain text, for README.txt

A box is a caption and a message passed to reportError,
reportConnectionFailure or the installed box itself (errorBox().show): each
a string literal, or the name of a string constant defined in the same file
or in a header. A message composed at run time (a path that is too long) is
the function's texts followed by RUNTIME, the part only the run knows;
README.md writes that part in italics.
"""

import html
import os
import re
import sys
import textwrap

BOX_FUNCTIONS = ("reportError", "reportConnectionFailure")
# The installed box, shown directly: errorBox().show(caption, message).
BOX_ACCESSOR = ["errorBox", "(", ")", "."]
BOX_METHOD = "show"
SOURCE_FOLDERS = ("app", "transfer", "platform")
# The one place that opens a toolkit message box.
BOX_IMPLEMENTATION = os.path.join("app", "ZMInstallMGR.cpp")
RUNTIME = "\0"
CONTROL_KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof"}
TABLE_HEADER = ["Title", "Message", "Cause", "What to do"]
ITALIC = re.compile(r"(?<!\\)\*([^*]+)(?<!\\)\*")

TOKEN = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delimiter>[^(\s]*)\((?P<rawtext>.*?)\)(?P=delimiter)")
  | (?P<string>(?P<prefix>u8|u|U|L)?"(?P<text>(?:[^"\\\n]|\\.)*)")
  | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<identifier>[A-Za-z_]\w*)
  | (?P<number>\.?\d[\w.']*)
  | (?P<punctuation>::|->|.)
    """,
    re.VERBOSE | re.DOTALL,
)
TOKEN_KINDS = ("space", "comment", "raw", "string", "char", "identifier", "number", "punctuation")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}
ESCAPES.update({c: c for c in "\\\"'?"})
WIDE_PREFIXES = ("u", "U", "L")


class SourceError(Exception):
    pass


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        i += 1
        if c != "\\":
            out.append(c)
            continue
        c = text[i]
        i += 1
        if c in ESCAPES:
            out.append(ESCAPES[c])
        elif c == "x":
            digits = re.match(r"[0-9A-Fa-f]+", text[i:]).group()
            out.append(chr(int(digits, 16)))
            i += len(digits)
        elif c in "01234567":
            digits = re.match(r"[0-7]{0,2}", text[i:]).group()
            out.append(chr(int(c + digits, 8)))
            i += len(digits)
        else:
            raise SourceError("unknown escape \\%s" % c)
    return "".join(out)


class Token:
    def __init__(self, kind, text, line, value=None):
        self.kind, self.text, self.line, self.value = kind, text, line, value


def tokens(source):
    """The tokens of a C++ source, without comments and preprocessor lines.
    A narrow string literal's value is its text; a wide one has none."""
    directive = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
    source = directive.sub(lambda m: "\n" * m.group().count("\n"), source)
    found = []
    line = 1
    at = 0
    while at < len(source):
        match = TOKEN.match(source, at)
        kind = next(name for name in TOKEN_KINDS if match.group(name) is not None)
        text = match.group()
        if kind == "raw":
            wide = text.startswith(WIDE_PREFIXES)
            found.append(Token("string", text, line, None if wide else match.group("rawtext")))
        elif kind == "string":
            wide = match.group("prefix") in WIDE_PREFIXES
            found.append(Token("string", text, line, None if wide else unescape(match.group("text"))))
        elif kind not in ("space", "comment"):
            found.append(Token(kind, text, line))
        line += text.count("\n")
        at = match.end()
    return found


def closing(toks, at):
    """The index of the bracket that closes the one at `at`."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for i in range(at, len(toks)):
        if toks[i].text in pairs:
            stack.append(pairs[toks[i].text])
        elif stack and toks[i].text == stack[-1]:
            stack.pop()
            if not stack:
                return i
    raise SourceError("line %d: unbalanced %s" % (toks[at].line, toks[at].text))


def split_arguments(toks, open_at, close_at):
    arguments, current, i = [], [], open_at + 1
    while i < close_at:
        if toks[i].text in "([{":
            end = closing(toks, i)
            current.extend(toks[i : end + 1])
            i = end + 1
            continue
        if toks[i].text == ",":
            arguments.append(current)
            current = []
        else:
            current.append(toks[i])
        i += 1
    if current or arguments:
        arguments.append(current)
    return arguments


def literal(argument):
    """The value of adjacent narrow string literals, else None."""
    if argument and all(t.kind == "string" and t.value is not None for t in argument):
        return "".join(t.value for t in argument)
    return None


def constants(toks):
    """name -> text of the string constants a source defines:
    `const char* const name = "..."`, `constexpr char name[] = "..."`, `name{"..."}`."""
    found = {}
    statement_start = 0
    for i, t in enumerate(toks):
        if t.text in (";", "{", "}"):
            statement_start = i + 1
        if t.kind != "identifier":
            continue
        j = i + 1
        if toks[j : j + 2] and [x.text for x in toks[j : j + 2]] == ["[", "]"]:
            j += 2
        if j >= len(toks) or toks[j].text not in ("=", "{"):
            continue
        declaration = {x.text for x in toks[statement_start:i]}
        if not declaration & {"const", "constexpr"}:
            continue
        end = j + 1
        while end < len(toks) and toks[end].kind == "string":
            end += 1
        value = literal(toks[j + 1 : end])
        if value is not None and end < len(toks) and toks[end].text in (";", ",", "}"):
            found[t.text] = value
    return found


def function_parameters(toks, brace):
    """The parameter names of the function whose body opens at `brace`, or
    None when that brace opens no function body."""
    close = brace - 1
    while close >= 0 and toks[close].text in ("const", "override", "noexcept", "final"):
        close -= 1
    if close < 0 or toks[close].text != ")":
        return None
    depth, open_at = 0, close
    while open_at >= 0:
        depth += {")": 1, "(": -1}.get(toks[open_at].text, 0)
        if depth == 0:
            break
        open_at -= 1
    if open_at <= 0 or toks[open_at - 1].kind != "identifier" or toks[open_at - 1].text in CONTROL_KEYWORDS:
        return None
    names = set()
    for argument in split_arguments(toks, open_at, close):
        if argument and argument[-1].kind == "identifier":
            names.add(argument[-1].text)
    return names


def enclosing_function(toks, at):
    """(body start, parameter names) of the function around token `at`."""
    stack = []
    for i in range(at):
        if toks[i].text == "{":
            stack.append(i)
        elif toks[i].text == "}" and stack:
            stack.pop()
    for brace in reversed(stack):
        parameters = function_parameters(toks, brace)
        if parameters is not None:
            return brace, parameters
    return None, set()


def is_declaration(toks, at):
    before = at - 1
    while before >= 1 and toks[before].text == "::" and toks[before - 1].kind == "identifier":
        before -= 2
    return before >= 0 and toks[before].text == "void"


def source_files(root):
    for folder in SOURCE_FOLDERS:
        for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(directory, name)


def composed(toks, own):
    """The message a function body builds before its box: its texts in order,
    each run-time part appended with += where it stands, else at the end."""
    texts = []
    for at, x in enumerate(toks):
        if x.kind == "string":
            texts.append(literal([x]))
        elif x.kind == "identifier" and x.text in own:
            texts.append(own[x.text])
        elif (
            x.kind == "identifier"
            and [t.text for t in toks[at - 2 : at]] == ["+", "="]
            and (at + 1 >= len(toks) or toks[at + 1].text != "::")
        ):
            texts.append(RUNTIME)
    message = "".join(texts)
    return message if RUNTIME in message else message + RUNTIME


def code_boxes(root):
    """{(caption, message): [places]} of every box the code can show."""
    parsed = {}
    for path in source_files(root):
        with open(path, encoding="utf-8") as source:
            parsed[path] = tokens(source.read())
    shared = {}
    for path, toks in parsed.items():
        if path.endswith(".h"):
            for name, value in constants(toks).items():
                if shared.get(name, value) != value:
                    raise SourceError("%s: %s is defined twice, differently" % (path, name))
                shared[name] = value

    boxes = {}
    for path, toks in parsed.items():
        relative = os.path.relpath(path, root)
        own = dict(shared)
        own.update(constants(toks))

        def value(argument):
            text = literal(argument)
            if text is not None:
                return text
            # A name, perhaps qualified: messages::processFailed.
            if argument and argument[-1].kind == "identifier":
                if all(t.kind == "identifier" or t.text == "::" for t in argument):
                    return own.get(argument[-1].text)
            return None

        for i, t in enumerate(toks):
            if t.text == "FXMessageBox" and relative != BOX_IMPLEMENTATION:
                raise SourceError(
                    "%s:%d: a message box outside %s" % (relative, t.line, BOX_IMPLEMENTATION)
                )
            if i + 1 >= len(toks) or toks[i + 1].text != "(":
                continue
            shows_box = t.text == BOX_METHOD and [x.text for x in toks[i - 4 : i]] == BOX_ACCESSOR
            if t.text not in BOX_FUNCTIONS and not shows_box:
                continue
            if is_declaration(toks, i):
                continue
            close = closing(toks, i + 1)
            arguments = split_arguments(toks, i + 1, close)
            place = "%s:%d" % (relative, t.line)
            if len(arguments) != 2:
                raise SourceError("%s: %s with %d arguments" % (place, t.text, len(arguments)))
            body, parameters = enclosing_function(toks, i)
            caption_argument, message_argument = arguments
            # A box function handing on its own caption shows no box of its own.
            if len(caption_argument) == 1 and caption_argument[0].text in parameters:
                continue
            caption = value(caption_argument)
            message = value(message_argument)
            if caption is None:
                raise SourceError("%s: the caption is no literal and no string constant" % place)
            if message is None:
                if body is None:
                    raise SourceError("%s: a composed message outside a function" % place)
                message = composed(toks[body:i], own)
            boxes.setdefault((caption, message), []).append(place)
    return boxes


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
        if len(row) != len(TABLE_HEADER):
            raise SourceError("%s: a row of %d cells: %s" % (readme_path, len(row), line))
        rows.append(row)
    return rows


def cell_text(cell):
    """A message or title cell as the box shows it: <br> a line break, an
    italic part the run-time part, markdown escapes and entities undone."""
    cell = ITALIC.sub(RUNTIME, cell)
    cell = cell.replace("<br>", "\n")
    cell = re.sub(r"\\([\\`*_{}\[\]()#+\-.!|<>])", r"\1", cell)
    return html.unescape(cell)


def readme_boxes(readme_path):
    return [(cell_text(title), cell_text(message)) for title, message, _, _ in readme_table(readme_path)]


def shown(box):
    caption, message = box
    return "%r / %r" % (caption, message.replace(RUNTIME, "<run-time text>"))


def differences(root):
    """What keeps README.md's table from matching the code, one line each."""
    code = code_boxes(root)
    readme = readme_boxes(os.path.join(root, "README.md"))
    found = []
    for box in sorted(set(code) - set(readme)):
        found.append("not in README.md: %s (%s)" % (shown(box), ", ".join(code[box])))
    for box in sorted(set(readme) - set(code)):
        found.append("in README.md, but no code shows it: %s" % shown(box))
    for box in sorted({box for box in readme if readme.count(box) > 1}):
        found.append("in README.md %d times: %s" % (readme.count(box), shown(box)))
    return found


def plain(cell):
    """A descriptive cell as plain ASCII text."""
    cell = cell.replace("<br>", "\n")
    cell = re.sub(r"(?<!\\)[*`]", "", cell)
    cell = re.sub(r"\\([\\`*_{}\[\]()#+\-.!|<>])", r"\1", cell)
    return html.unescape(cell)


def as_text(root, width=76):
    """README.md's table of boxes as plain text: each box's title, its
    message as the box shows it, then what caused it and what to do."""
    out = []
    for title, message, cause, remedy in readme_table(os.path.join(root, "README.md")):
        out.append('"%s"' % cell_text(title))
        # The run-time part, in brackets, as README.md names it.
        for line in cell_text(ITALIC.sub(r"(\1)", message)).split("\n"):
            out.extend(textwrap.wrap(line, width, initial_indent=" " * 4, subsequent_indent=" " * 4) or [""])
        for label, cell in (("Why: ", cause), ("What to do: ", remedy)):
            out.extend(textwrap.wrap(label + plain(cell), width, initial_indent="  ", subsequent_indent="  "))
        out.append("")
    return "\n".join(out)


def main(argv):
    if len(argv) not in (2, 3) or argv[1] not in ("list", "check", "text"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    try:
        if argv[1] == "list":
            for caption, message in code_boxes(root):
                message = message.replace("\n", "<br>").replace(RUNTIME, "*...*")
                print("| %s | %s | | |" % (caption, message))
        elif argv[1] == "text":
            sys.stdout.write(as_text(root))
        else:
            found = differences(root)
            for line in found:
                print(line, file=sys.stderr)
            if found:
                return 1
            print("README.md's table of error boxes agrees with the code")
    except (SourceError, OSError) as error:
        print("errorboxes: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
