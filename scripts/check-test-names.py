#!/usr/bin/env python3
"""Checks that every QtTest object under tests/ is named Test<Name>.

The test object is the class handed to POLYVANE_TEST_MAIN, POLYVANE_TEST_MAIN_CORE or
QTEST_*MAIN, or the one whose instance a hand-written main() passes to QTest::qExec.
Prints the files and classes that break the pattern and fails when there are any.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PATTERN = re.compile(r"^Test[A-Z][A-Za-z0-9]*$")
MACRO = re.compile(r"\b(?:POLYVANE_TEST_MAIN(?:_CORE)?|QTEST_(?:GUILESS_|APPLESS_)?MAIN)\((\w+)\)")
EXEC = re.compile(r"QTest::qExec\(&(\w+)")


def test_objects(text):
    names = [m.group(1) for m in MACRO.finditer(text) if m.group(1) != "TestObject"]
    for m in EXEC.finditer(text):
        variable = m.group(1)
        declared = re.search(r"\b(\w+)\s+" + variable + r"\b\s*[({;]", text)
        if declared and declared.group(1) != "TestObject":
            names.append(declared.group(1))
    return names


def main():
    wrong = []
    for path in sorted((ROOT / "tests").rglob("*.cpp")):
        text = path.read_text(encoding="utf-8", errors="replace")
        for name in test_objects(text):
            if not PATTERN.match(name):
                wrong.append(f"  {path.relative_to(ROOT)}: {name}")
    if wrong:
        print("Test classes are named Test<Name>; these are not:", file=sys.stderr)
        print("\n".join(wrong), file=sys.stderr)
        return 1
    print("check-test-names: every test class is named Test<Name>")
    return 0


if __name__ == "__main__":
    sys.exit(main())
