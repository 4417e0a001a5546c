#!/usr/bin/env python3
"""errorboxes_test.py SOURCE: README.md's table of error boxes agrees with the
code and shows its pictures; and the reading of the boxes out of code and
table, on small sources that hold each form a box can take."""

import os
import re
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
import errorboxes  # noqa: E402

RUNTIME = errorboxes.RUNTIME
TABLE = "| Title | Message | Cause | What to do |\n|---|---|---|---|\n"


class TheRepository(unittest.TestCase):
    def test_readme_table_agrees_with_the_code(self):
        self.assertEqual(errorboxes.differences(SOURCE), [])

    def test_the_code_shows_boxes_at_all(self):
        # A reading that found nothing would agree with an empty table.
        boxes = errorboxes.code_boxes(SOURCE)
        self.assertIn(("CeRapiInit failed", "Sorry, I could not connect to your mobile device"), boxes)
        self.assertGreater(len(boxes), 10)

    def test_readme_shows_both_pictures(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
            pictures = re.findall(r"!\[[^\]]*\]\(([^)]+)\)", readme.read())
        self.assertTrue({"docs/main-window.png", "docs/error-box.png"} <= set(pictures), pictures)
        for picture in pictures:
            with open(os.path.join(SOURCE, picture), "rb") as image:
                self.assertEqual(image.read(8), b"\x89PNG\r\n\x1a\n", picture)


class Fixture(unittest.TestCase):
    """A source tree of its own: files under app/ and transfer/, and a README.md."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.write(
            "app/ZMInstallMGR.cpp",
            "void WindowErrorBox::show(const char* c, const char* m) {\n"
            '  FXMessageBox::error(owner, MBOX_OK, c, "%s", m);\n}\n'
            "void ZMInstallMGR::create() {\n  FXMainWindow::create();\n  show(PLACEMENT_SCREEN);\n}\n",
        )
        self.write(
            "transfer/errors.cpp",
            "void reportError(const char* caption, const char* message) {\n"
            "  errorBox().show(caption, message);\n  std::exit(-1);\n}\n"
            "void reportConnectionFailure(const char* caption, const char* message) {\n"
            "  errorBox().show(caption, message);\n  deviceAccess().deviceDisconnect();\n"
            "  std::exit(-1);\n}\n",
        )

    def tearDown(self):
        self.folder.cleanup()

    def write(self, path, text):
        path = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as source:
            source.write(textwrap.dedent(text))

    def boxes(self):
        return set(errorboxes.code_boxes(self.root))


class ReadingTheCode(Fixture):
    CASES = [
        ("a literal", 'void f() { reportError("A failed", "Sorry."); }', {("A failed", "Sorry.")}),
        ("escapes", r'void f() { reportError("A", "one\n two\t\"x\"\\"); }', {("A", 'one\n two\t"x"\\')}),
        ("adjacent literals", 'void f() {\n  reportError("A",\n    "one, "\n    "two");\n}', {("A", "one, two")}),
        (
            "constants of the file",
            'namespace {\nconst char* const failed = "A failed";\nconstexpr char text[] = "Sorry.";\n}\n'
            "void f() { if (x) reportError(failed, text); }",
            {("A failed", "Sorry.")},
        ),
        ("the box itself", 'void f() { errorBox().show("B", "No."); std::exit(-1); }', {("B", "No.")}),
        ("a failed connection", 'void f() { reportConnectionFailure("D", "Lost."); }', {("D", "Lost.")}),
        ("through a pointer", 'void f(W* w) { w->reportError("C", "Gone."); }', {("C", "Gone.")}),
        (
            "a message composed at run time",
            'void refusePath(const std::string& path) {\n  std::string message = "Too long:\\n";\n'
            '  message += path;\n  reportError("A", message.c_str());\n}',
            {("A", "Too long:\n" + RUNTIME)},
        ),
        (
            "a run-time part between two texts",
            'namespace m {\nconstexpr char after[] = "\\nThen.";\n}\n'
            'void refuse(const char* path) {\n  std::string message = "Not here:\\n";\n'
            "  message += path;\n  message += m::after;\n  reportError(\"A\", message.c_str());\n}",
            {("A", "Not here:\n" + RUNTIME + "\nThen.")},
        ),
        (
            "comments and texts that only look like calls",
            '// reportError("X", "commented out");\n/* errorBox().show("Y", "z"); */\n'
            'void f() { puts("reportError(\\"W\\", \\"v\\")"); }',
            set(),
        ),
        ("a declaration", "[[noreturn]] void reportError(const char* caption, const char* message);", set()),
        ("a raw literal", 'void f() { reportError(R"(A)", R"x(line "1")x"); }', {("A", 'line "1"')}),
    ]

    def test_cases(self):
        for name, source, expected in self.CASES:
            with self.subTest(name):
                self.write("transfer/unit.cpp", source)
                self.assertEqual(self.boxes(), expected)

    def test_constants_of_a_header_with_their_namespace(self):
        self.write(
            "transfer/messages.h",
            "namespace messages {\n"
            'inline constexpr char failed[] = "A failed";\n'
            'inline constexpr char gone[] = "Gone.";\n}\n',
        )
        self.write(
            "transfer/unit.cpp",
            '#include "transfer/messages.h"\n'
            "void f() { reportError(messages::failed, messages::gone); }\n",
        )
        self.assertEqual(self.boxes(), {("A failed", "Gone.")})

    def test_a_constant_of_one_file_does_not_reach_another(self):
        self.write("transfer/one.cpp", 'const char* const text = "One.";\nvoid f() { reportError("A", text); }\n')
        self.write("transfer/two.cpp", 'const char* const text = "Two.";\nvoid g() { reportError("A", text); }\n')
        self.assertEqual(self.boxes(), {("A", "One."), ("A", "Two.")})

    def test_refusals(self):
        cases = [
            ("a caption from nowhere", "void f(int n) { reportError(captions[n], \"x\"); }", "caption"),
            ("a wide caption", 'void f() { reportError(u"A", "x"); }', "caption"),
            ("a toolkit box", 'void f() { FXMessageBox::error(this, MBOX_OK, "A", "x"); }', "outside"),
            ("one argument", 'void f() { reportError("A"); }', "1 arguments"),
        ]
        for name, source, said in cases:
            with self.subTest(name):
                self.write("transfer/unit.cpp", source)
                with self.assertRaisesRegex(errorboxes.SourceError, said):
                    errorboxes.code_boxes(self.root)


class ReadingTheTable(Fixture):
    def readme(self, rows):
        self.write("README.md", "# Tool\n\n## Error boxes\n\n" + TABLE + "".join(rows) + "\nAfter the table.\n")

    def test_cells(self):
        self.readme(
            [
                "| A failed | Line one<br> line two. | x | y |\n",
                "| B | Too long:<br>*the path* | x | y |\n",
                "| C | Stars \\* and &amp; | x | y |\n",
            ]
        )
        self.assertEqual(
            errorboxes.readme_boxes(os.path.join(self.root, "README.md")),
            [
                ("A failed", "Line one\n line two."),
                ("B", "Too long:\n" + RUNTIME),
                ("C", "Stars * and &"),
            ],
        )

    def test_differences_both_ways(self):
        self.write("transfer/unit.cpp", 'void f() { reportError("A", "One."); reportError("A", "Two."); }')
        self.readme(["| A | One. | x | y |\n", "| A | Two | x | y |\n", "| A | One. | x | y |\n"])
        found = errorboxes.differences(self.root)
        self.assertEqual(len(found), 3, found)
        self.assertTrue(found[0].startswith("not in README.md: 'A' / 'Two.'"), found)
        self.assertTrue(found[1].startswith("in README.md, but no code shows it: 'A' / 'Two'"), found)
        self.assertTrue(found[2].startswith("in README.md 2 times: 'A' / 'One.'"), found)

    def test_no_table(self):
        self.write("README.md", "# Tool\n\nNo table here.\n")
        with self.assertRaisesRegex(errorboxes.SourceError, "no table"):
            errorboxes.differences(self.root)

    def test_as_text(self):
        self.readme(["| A | Too long:<br>*the path* | It did not fit. | Use `a shorter` one. |\n"])
        self.assertEqual(
            errorboxes.as_text(self.root),
            '"A"\n    Too long:\n    (the path)\n  Why: It did not fit.\n  What to do: Use a shorter one.\n',
        )


if __name__ == "__main__":
    unittest.main(verbosity=2)
