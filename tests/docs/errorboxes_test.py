#!/usr/bin/env python3
"""errorboxes_test.py SOURCE: README.md's table of error boxes and the code
agree with the table of boxes, and README.md shows its pictures; and the
check itself, on small trees that hold each fault it is there to catch."""

import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
import errorboxes  # noqa: E402

RUNTIME = errorboxes.RUNTIME
HEADER = "| Title | Message | Cause | What to do |\n|---|---|---|---|\n"
TABLE = """\
// Two captions, a shared sentence and four boxes.
#define ZM_THEN \\
  "Then " \\
  "wait."

ZM_CAPTION(failed, "A failed")
ZM_CAPTION(lost, "B lost")
ZM_BOX(gone, failed,
       "Gone, "
       "all of it.",
       "It went.", "Look `here`.")
ZM_BOX_AGAIN(lostGone, lost, gone, "It was lost.", "Look there. " ZM_THEN)
ZM_BOX_PATH(tooLong, failed, "Too long:\\n", "the path", "It did not fit.", "Use `a shorter` one.")
ZM_BOX_PATH_BETWEEN(notHere, failed, "Not here:\\n", "the file", "\\nThen.", "Held.", ZM_THEN)
"""
README_ROWS = [
    "| A failed | Gone, all of it. | It went. | Look `here`. |\n",
    "| B lost | Gone, all of it. | It was lost. | Look there. Then wait. |\n",
    "| A failed | Too long:<br>*the path* | It did not fit. | Use `a shorter` one. |\n",
    "| A failed | Not here:<br>*the file*<br>Then. | Held. | Then wait. |\n",
]
CODE = """\
void f() { reportError(boxes::gone); }
void refuse(const char* path) { reportError(boxes::tooLong, path); }
"""
ERRORS = """\
[[noreturn]] void reportError(const Box& box);
void reportError(const Box& box) {
  errorBox().show(box.caption, box.message);
  std::exit(-1);
}
"""


class TheRepository(unittest.TestCase):
    def test_readme_and_code_agree_with_the_table(self):
        self.assertEqual(errorboxes.differences(SOURCE), [])

    def test_the_table_holds_boxes_at_all(self):
        # A reading that found nothing would agree with an empty README table.
        boxes = errorboxes.boxes(SOURCE)
        self.assertIn(("CeRapiInit failed", "Sorry, I could not connect to your mobile device"), boxes)
        self.assertGreater(len(boxes), 10)

    # The boxes whose messages the tool was given; every other is its own.
    GIVEN_MESSAGES = {
        "readerPresent", "cannotConnect", "noAnswer", "cannotListDevice", "cannotReadDevice",
        "cannotOpenOnDevice",
        "cannotWritePc", "firstCatalogue", "cannotActivate", "secondCatalogue", "cannotReadModule",
        "cannotReadModsD", "noDataPath", "cannotOpenSource", "cannotWriteDevice", "cannotReadSource",
    }

    def test_the_tools_own_messages_are_no_wider_than_the_given_ones_broken_into_lines(self):
        table = errorboxes.read_table(SOURCE)[1]
        given = [box for box in table if box.name in self.GIVEN_MESSAGES]
        self.assertEqual({box.name for box in given}, self.GIVEN_MESSAGES)
        broken = [box.message.split("\n") for box in given if "\n" in box.message]
        widest = max(len(line) for lines in broken for line in lines)
        self.assertEqual(widest, len("Do you have a mods.d directory where"))
        for box in table:
            if box.name in self.GIVEN_MESSAGES:
                continue
            for line in box.message.replace(errorboxes.RUNTIME, "\n").split("\n"):
                with self.subTest(box=box.name, line=line):
                    self.assertLessEqual(len(line), widest)

    def test_readme_shows_both_pictures(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
            pictures = re.findall(r"!\[[^\]]*\]\(([^)]+)\)", readme.read())
        self.assertTrue({"docs/main-window.png", "docs/error-box.png"} <= set(pictures), pictures)
        for picture in pictures:
            with open(os.path.join(SOURCE, picture), "rb") as image:
                self.assertEqual(image.read(8), b"\x89PNG\r\n\x1a\n", picture)


class Fixture(unittest.TestCase):
    """A tree of its own: the table, code that shows each of its boxes, and a
    README.md whose table agrees."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.write("transfer/boxes.def", TABLE)
        self.write("transfer/unit.cpp", CODE)
        self.write("transfer/errors.cpp", ERRORS)
        self.readme(README_ROWS)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, path, text):
        path = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as source:
            source.write(textwrap.dedent(text))

    def readme(self, rows):
        self.write("README.md", "# Tool\n\n## Error boxes\n\n" + HEADER + "".join(rows) + "\nAfter the table.\n")

    def differences(self):
        return errorboxes.differences(self.root)


class ReadingTheTable(Fixture):
    def test_the_fixture_agrees(self):
        self.assertEqual(self.differences(), [])

    def test_boxes(self):
        self.assertEqual(
            errorboxes.boxes(self.root),
            [
                ("A failed", "Gone, all of it."),
                ("B lost", "Gone, all of it."),
                ("A failed", "Too long:\n" + RUNTIME),
                ("A failed", "Not here:\n" + RUNTIME + "\nThen."),
            ],
        )

    def test_markdown_of_a_message(self):
        box = errorboxes.Box("C | D", "Stars * and <b>\nnext", "x", "y", "c", "m", None, "ZM_BOX")
        self.assertEqual(errorboxes.markdown_row(box), ["C \\| D", "Stars \\* and \\<b\\><br>next", "x", "y"])

    def test_a_shared_sentence_is_read_where_each_row_names_it(self):
        remedies = [box.remedy for box in errorboxes.read_table(self.root)[1]]
        self.assertEqual(remedies, ["Look `here`.", "Look there. Then wait.", "Use `a shorter` one.", "Then wait."])

    def test_refused_rows(self):
        cases = [
            ("an unknown form", 'ZM_CAPTION(a, "A")\nZM_BOXES(m, a, "x", "y", "z")\n', "known form"),
            ("an argument too few", 'ZM_CAPTION(a, "A")\nZM_BOX(m, a, "x", "y")\n', "known form"),
            ("a text for a name", 'ZM_CAPTION("a", "A")\n', "is not a name"),
            ("a name for a text", 'ZM_CAPTION(a, A)\n', "is not a text"),
            ("no such caption", 'ZM_CAPTION(a, "A")\nZM_BOX(m, b, "x", "y", "z")\n', "no caption b"),
            ("no earlier box", 'ZM_CAPTION(a, "A")\nZM_BOX_AGAIN(n, a, m, "y", "z")\n', "no earlier box m"),
            ("a box twice", 'ZM_CAPTION(a, "A")\nZM_BOX(m, a, "x", "y", "z")\nZM_BOX(m, a, "w", "y", "z")\n',
             "defined twice"),
            ("a box named as a caption", 'ZM_CAPTION(a, "A")\nZM_BOX(a, a, "x", "y", "z")\n', "defined twice"),
            ("not a call", 'ZM_CAPTION(a, "A");;\n', "no row"),
            ("a sentence of no text", '#define ZM_S x\nZM_CAPTION(a, "A")\n', "no sentence"),
            ("a sentence never defined", 'ZM_CAPTION(a, "A")\nZM_BOX(m, a, "x", "y", "z " ZM_S)\n', "no row"),
        ]
        for name, table, said in cases:
            with self.subTest(name):
                self.write("transfer/boxes.def", table)
                with self.assertRaisesRegex(errorboxes.SourceError, said):
                    errorboxes.read_table(self.root)

    def test_as_text(self):
        self.assertEqual(
            errorboxes.as_text(self.root).split("\n\n")[2],
            '"A failed"\n    Too long:\n    (the path)\n  Why: It did not fit.\n  What to do: Use a shorter one.',
        )

    def test_remedy_paragraph_is_plain_and_no_wider_than_a_box(self):
        remedy = "Start the tool again without deleting `mods.d` and `modules`: the next start finishes this run."
        box = errorboxes.Box("A", "m", "c", remedy, "a", "m", None, "ZM_BOX")
        self.assertEqual(errorboxes.remedy_paragraph(box),
                         "Start the tool again without\ndeleting mods.d and modules: the\nnext start finishes this run.")

    def test_remedies_the_box_would_show_otherwise(self):
        cases = [
            ("backticks alone", "Move `mods.d` away.", []),
            ("stars", "Move *mods.d* away.", ["holds Markdown"]),
            ("an escaped character", "Move mods\\.d away.", ["holds Markdown"]),
            ("two blanks", "Move it.  Then start.", ["holds a blank"]),
            ("a line break", "Move it.\nThen start.", ["holds a blank"]),
            ("a blank at the end", "Move it. ", ["holds a blank"]),
        ]
        for name, remedy, said in cases:
            with self.subTest(name):
                box = errorboxes.Box("A", "m", "c", remedy, "a", "m", None, "ZM_BOX")
                found = errorboxes.remedy_problems([box])
                self.assertEqual([next(s for s in said if s in line) for line in found], said, found)

    def test_users_cause_leaves_out_what_developers_meet(self):
        cases = [
            ("nothing to leave out", "The card was taken out. Nothing changed.", "The card was taken out. Nothing changed."),
            ("a sentence", "No device answered. With `ZMINSTALL_DEVICE` set, the folder is refused.", "No device answered."),
            ("an aside", "It crashed (on Linux by a signal), half-way.", "It crashed, half-way."),
            ("an aside kept", "It is full (the card), or the marker is gone.", ""),
            ("any letter case", "It broke. The Record is lost.", "It broke."),
            ("a word inside another", "It was recorded. Markers stay.", "It was recorded. Markers stay."),
        ]
        for name, cause, expected in cases:
            with self.subTest(name):
                self.assertEqual(errorboxes.users_cause(cause), expected)

    def test_constants(self):
        self.assertEqual(
            errorboxes.constants(self.root),
            {"failed": "A failed", "lost": "B lost", "gone": "Gone, all of it.", "lostGone": "Gone, all of it.",
             "tooLong": "Too long:\n", "notHere": "Not here:\n"},
        )

    def test_shell_form_gives_bash_each_text_byte_for_byte(self):
        # What a message may hold that a shell word would change: quotes,
        # backslashes, a "$", line breaks at the end, letters beyond ASCII.
        self.write("transfer/boxes.def", 'ZM_CAPTION(a, "It\'s \\ \\\\n $x \\"q\\" `c`")\n'
                   'ZM_BOX(m, a, "Ca\u0301rd\\n\\n\\\\x41", "y", "z")\n')
        expected = errorboxes.constants(self.root)
        script = os.path.join(SOURCE, "scripts", "errorboxes.py")
        shown = subprocess.run(
            ["bash", "-c", 'declare -A texts; eval "$(python3 "$0" shell "$1")"; printf "%s\\0" "${texts[a]}" "${texts[m]}"',
             script, self.root],
            capture_output=True, check=True).stdout
        self.assertEqual(shown.decode("utf-8").split("\0")[:2], [expected["a"], expected["m"]])
        self.assertEqual(expected["m"], "Ca\u0301rd\n\n\\x41")

    def test_shell_form_gives_each_rows_remedy_paragraph(self):
        script = os.path.join(SOURCE, "scripts", "errorboxes.py")
        shown = subprocess.run(
            ["bash", "-c", 'declare -A texts; eval "$(python3 "$0" shell "$1")"; '
             'printf "%s\\0" "${remedies[gone]}" "${remedies[lostGone]}" "${remedies[notHere]}"',
             script, self.root],
            capture_output=True, check=True).stdout
        self.assertEqual(shown.decode("utf-8").split("\0")[:3], ["\n\nLook here.", "\n\nLook there. Then wait.", "\n\nThen wait."])


class CheckingTheReadme(Fixture):
    def test_faults(self):
        cases = [
            ("a row missing", README_ROWS[:3], ["not in README.md: A failed | Not here:"]),
            (
                "a message changed",
                README_ROWS[:1] + ["| B lost | Gone. | It was lost. | Look there. |\n"] + README_ROWS[2:],
                ["in README.md, but no row of the table: B lost | Gone.", "not in README.md: B lost | Gone, all"],
            ),
            (
                "a cause changed",
                README_ROWS[:3] + ["| A failed | Not here:<br>*the file*<br>Then. | Held! | Wait. |\n"],
                ["in README.md, but no row of the table", "not in README.md"],
            ),
            ("another order", README_ROWS[1:] + README_ROWS[:1], ["README.md's table is not in the order"]),
        ]
        for name, rows, said in cases:
            with self.subTest(name):
                self.readme(rows)
                found = self.differences()
                self.assertEqual(len(found), len(said), found)
                for line, start in zip(found, said):
                    self.assertTrue(line.startswith(start), found)

    def test_no_table(self):
        self.write("README.md", "# Tool\n\nNo table here.\n")
        with self.assertRaisesRegex(errorboxes.SourceError, "no table"):
            self.differences()


class CheckingTheWidths(Fixture):
    LONG = "w" * (errorboxes.BOX_WIDTH + 1)
    FULL = "w" * errorboxes.BOX_WIDTH
    CASES = [
        ("a line wider than the box's", LONG, "gone", ["the message gone has a line wider than 36"]),
        ("lines as wide as the box's", FULL + "\n" + FULL, "gone", []),
        ("a message the tool was given", LONG, "noAnswer", []),
    ]

    def test_faults(self):
        two_literals = '"Gone, "\n       "all of it."'
        for name, message, message_name, said in self.CASES:
            with self.subTest(name):
                literal = '"%s"' % message.replace("\n", "\\n")
                self.write("transfer/boxes.def", TABLE.replace(two_literals, literal).replace("gone", message_name))
                self.write("transfer/unit.cpp", CODE.replace("boxes::gone", "boxes::" + message_name))
                shown = errorboxes.markdown_text(message)
                self.readme([row.replace("Gone, all of it.", shown) for row in README_ROWS])
                found = self.differences()
                self.assertEqual(len(found), len(said), found)
                for line, start in zip(found, said):
                    self.assertTrue(line.startswith(start), found)


class CheckingTheCode(Fixture):
    CASES = [
        (
            "a toolkit box",
            CODE + 'void h() { FXMessageBox::error(this, MBOX_OK, "A", "x"); }\n',
            ["transfer/unit.cpp: a message box outside"],
        ),
        ("a box shown directly", CODE + "void h() { errorBox().show(a, b); }\n", ["transfer/unit.cpp: a box shown outside"]),
        ("a box shown in a comment shows nothing", CODE + "// errorBox().show(a, b);\n", []),
    ]

    def test_faults(self):
        for name, code, said in self.CASES:
            with self.subTest(name):
                self.write("transfer/unit.cpp", code)
                found = self.differences()
                self.assertEqual(len(found), len(said), found)
                for line, start in zip(found, said):
                    self.assertTrue(line.startswith(start), found)


if __name__ == "__main__":
    unittest.main(verbosity=2)
