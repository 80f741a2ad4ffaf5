#!/usr/bin/env python3
"""The layer check: every include of the engine's own sources against the layer rules.

The table of areas and their layers is the one docs/DEVELOPING.md shows ("Layers"), read
from between its two marker comments, so the guide and the check cannot drift apart.
Usage: check-layers.py [ROOT]. Prints one line per broken rule and exits 1 when there is
any; exits 2 when the table cannot be read. check-layers.py --self-test checks the checker
on a small tree of its own: one file per kind of broken rule, and the includes it allows.

The same guide lists every hook table that remains under Runtime/ (a struct named ...Hooks,
or a Set...Hooks setter without one), each with what it serves; a table the list does not
name fails the check, and so does a row whose table no source declares any more.
"""
import os
import re
import sys
import tempfile

LAYERS = ["Core", "Objects", "Graphics", "Render", "Player", "Shell"]
TABLE_BEGIN = "<!-- layer table: scripts/check-layers.py reads the rows below -->"
TABLE_END = "<!-- end of the layer table -->"
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
HOOKS_BEGIN = "<!-- hook tables: scripts/check-layers.py reads the rows below -->"
HOOKS_END = "<!-- end of the hook tables -->"
# A hook table's definition, and a setter's declaration or definition.
HOOK_TABLE = re.compile(r"^[ \t]*struct[ \t]+(\w+Hooks)\b[^;\n]*$", re.M)
HOOK_SETTER = re.compile(r"\bvoid[ \t]+(?:\w+::)?(Set\w*Hooks)[ \t]*\(")
SOURCES = (".cpp", ".h", ".inc")
# Tests, their support code, benchmarks and tools may include what they exercise.
EXEMPT = re.compile(r"(^|/)(Tests|TestSupport)/|^(Bench|Tools)/")


def read_table(guide):
    try:
        text = open(guide, encoding="utf-8").read()
    except OSError as error:
        sys.exit(f"check-layers: cannot read {guide}: {error.strerror}")
    if TABLE_BEGIN not in text or TABLE_END not in text:
        print(f"check-layers: {guide} has no layer table between its markers", file=sys.stderr)
        sys.exit(2)
    rows = []
    body = text.split(TABLE_BEGIN, 1)[1].split(TABLE_END, 1)[0]
    for line in body.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].startswith("`"):
            continue
        prefix, layer = cells[0].strip("`"), cells[1]
        if layer not in LAYERS:
            print(f"check-layers: the row of {prefix} names the layer '{layer}', not one of {LAYERS}", file=sys.stderr)
            sys.exit(2)
        rows.append((prefix, layer))
    if not rows:
        print(f"check-layers: the layer table of {guide} has no rows", file=sys.stderr)
        sys.exit(2)
    return rows


def read_hook_list(guide):
    text = open(guide, encoding="utf-8").read()
    if HOOKS_BEGIN not in text or HOOKS_END not in text:
        print(f"check-layers: {guide} has no list of hook tables between its markers", file=sys.stderr)
        sys.exit(2)
    names = set()
    body = text.split(HOOKS_BEGIN, 1)[1].split(HOOKS_END, 1)[0]
    for line in body.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not cells[0].startswith("`"):
            continue
        if not cells[2]:
            print(f"check-layers: the hook table {cells[0]} is listed without what it serves", file=sys.stderr)
            sys.exit(2)
        names.add(cells[0].strip("`"))
    return names


def unlisted_hooks(root, listed):
    """Hook tables and setters under Runtime/ that the list does not name, and rows of the list
    that name nothing any more."""
    problems, found = [], set()
    for folder, _, files in os.walk(os.path.join(root, "Runtime")):
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if EXEMPT.search(path):
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                text = source.read()
            for match in HOOK_TABLE.finditer(text):
                table = match.group(1)
                found.add(table)
                if table not in listed:
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{path}:{line}: the hook table {table} is not in the guide's list of hook tables")
            for match in HOOK_SETTER.finditer(text):
                setter = match.group(1)
                table = setter[len("Set"):]
                found.update((setter, table))
                if table not in listed and setter not in listed:
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{path}:{line}: the setter {setter} is not in the guide's list of hook tables")
    for name in sorted(listed - found):
        problems.append(f"docs/DEVELOPING.md: the list of hook tables names {name}, which no source under Runtime/ declares")
    return sorted(set(problems))


def matches(path, prefix):
    # A folder covers what is below it; "Name." covers a file's header and source;
    # "Name.h" the one file.
    return path == prefix or path.startswith(prefix + "/") or (prefix.endswith(".") and path.startswith(prefix))


def layer_of(path, rows):
    best, length = None, -1
    for prefix, layer in rows:
        if matches(path, prefix) and len(prefix) > length:
            best, length = layer, len(prefix)
    return best


def broken_rules(root, rows):
    problems = []
    for top in ("Runtime", "Classes", "Platform", "Managed", "Game"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if EXEMPT.search(path):
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for line_number, target in includes_of(text):
                    problem = rule_broken(path, target, rows)
                    if problem:
                        problems.append(f"{path}:{line_number}: includes {target}: {problem}")
    return problems


def includes_of(text):
    for match in INCLUDE.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def rule_broken(path, target, rows):
    area, used = path.split("/", 1)[0], target.split("/", 1)[0]
    if area == "Runtime":
        if used in ("Classes", "Managed", "Game", "Tools", "Tests", "Bench"):
            return f"the engine includes nothing of {used}/"
        if target.startswith("Platform/AotRuntime/") and not path.startswith("Runtime/Scripting/"):
            return "the managed runtime is reached only through Runtime/Scripting"
    if area in ("Managed", "Game") and used == "Runtime":
        return "managed code reaches the engine only through internal calls"
    if area == "Platform" and used == "Runtime" and not target.startswith("Runtime/Core/"):
        return "a platform layer uses nothing of the engine but Runtime/Core"
    if area in ("Runtime", "Classes") and used in ("Runtime", "Classes"):
        mine, theirs = layer_of(path, rows), layer_of(target, rows)
        if mine is None or theirs is None:
            return None
        if LAYERS.index(theirs) > LAYERS.index(mine):
            return f"the {mine} layer reaches up into the {theirs} layer"
    return None


def self_test():
    rows = [("Runtime/Core", "Core"), ("Runtime/Objects", "Objects"), ("Runtime/Graphics", "Graphics"),
            ("Runtime/Meshes/VertexData.", "Graphics"), ("Runtime", "Render"), ("Runtime/Player", "Player"),
            ("Runtime/Player/Hooks.h", "Objects"), ("Classes", "Shell")]
    files = {
        # Broken: each names the rule it breaks.
        "Runtime/Graphics/Clear.cpp": ('#include "Runtime/Camera/Camera.h"', "Graphics layer reaches up into the Render"),
        "Runtime/Meshes/VertexData.cpp": ('#include "Runtime/Meshes/Mesh.h"', "Graphics layer reaches up"),
        "Runtime/Core/Log.h": (' #  include "Runtime/Objects/Object.h"', "Core layer reaches up"),
        "Runtime/Camera/Hooks.cpp": ('#include "Runtime/Player/Loop.h"', "Render layer reaches up into the Player"),
        "Runtime/Audio/Filter.cpp": ('#include "Platform/AotRuntime/AotDeclare.h"', "only through Runtime/Scripting"),
        "Runtime/Camera/Shell.cpp": ('#include "Classes/Program.h"', "includes nothing of Classes/"),
        "Managed/Engine/Camera.cpp": ('#include "Runtime/Camera/Camera.h"', "only through internal calls"),
        "Platform/UIKit/View.cpp": ('#include "Runtime/Objects/Object.h"', "nothing of the engine but Runtime/Core"),
        # Allowed.
        "Runtime/Camera/Camera.cpp": ('#include "Runtime/Graphics/GfxDevice.h"\n#include "Runtime/Player/Hooks.h"', None),
        "Runtime/Scripting/Backend.cpp": ('#include "Platform/AotRuntime/AotDeclare.h"', None),
        "Runtime/Graphics/Tests/ClearTests.cpp": ('#include "Runtime/Camera/Camera.h"', None),
        "Classes/Program.cpp": ('#include "Runtime/Player/Loop.h"', None),
        "Platform/UIKit/Log.cpp": ('#include "Runtime/Core/Logging/Log.h"', None),
    }
    with tempfile.TemporaryDirectory() as root:
        for path, (text, _) in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write("// a file of the self-test\n" + text + "\n")
        problems = broken_rules(root, rows)
    failures = []
    for path, (_, reported) in files.items():
        found = [p for p in problems if p.startswith(path + ":")]
        if reported is None and found:
            failures.append(f"allowed, but reported: {found[0]}")
        elif reported is not None and not any(reported in p and ":2: " in p for p in found):
            failures.append(f"{path}: expected a line 2 report with '{reported}', got {found or 'nothing'}")
    failures += self_test_hooks()
    for failure in failures:
        print("check-layers self-test: " + failure)
    return 1 if failures else 0


def self_test_hooks():
    listed = {"ListedHooks", "SetOddHooks", "GoneHooks"}
    files = {
        "Runtime/Camera/Listed.h": "struct ListedHooks\n{\n};\nvoid SetListedHooks(const ListedHooks& hooks);",
        "Runtime/Camera/Odd.h": "void SetOddHooks(void (*frame)());",
        "Runtime/Camera/Unlisted.h": "struct UnlistedHooks\n{\n};\nstruct UnlistedHooks;",
        "Runtime/Camera/Setter.h": "struct Plain;\nvoid SetLooseHooks(const Plain& hooks);",
        "Runtime/Camera/Member.h": "class Reporter\n{\n    static void SetHooks(int hooks);\n};",
        "Runtime/Camera/Tests/Fake.h": "struct FakeHooks\n{\n};",
        "Classes/Services/Shell.h": "struct ShellHooks\n{\n};",
    }
    expected = [
        "Runtime/Camera/Member.h:4: the setter SetHooks is not in the guide's list",
        "Runtime/Camera/Setter.h:3: the setter SetLooseHooks is not in the guide's list",
        "Runtime/Camera/Unlisted.h:2: the hook table UnlistedHooks is not in the guide's list",
        "names GoneHooks, which no source under Runtime/ declares",
    ]
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write("// a file of the self-test\n" + text + "\n")
        problems = unlisted_hooks(root, listed)
    failures = []
    for report in expected:
        if not any(report in p for p in problems):
            failures.append(f"expected a hook report with '{report}', got {problems or 'nothing'}")
    for problem in problems:
        if not any(report in problem for report in expected):
            failures.append(f"a hook table allowed, but reported: {problem}")
    return failures


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rows = read_table(os.path.join(root, "docs", "DEVELOPING.md"))
    problems = broken_rules(root, rows)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) break the layer rules (docs/DEVELOPING.md, \"Layers\")")
    hooks = unlisted_hooks(root, read_hook_list(os.path.join(root, "docs", "DEVELOPING.md")))
    for problem in hooks:
        print(problem)
    if hooks:
        print(f"check-layers: {len(hooks)} hook table(s) differ from the guide's list (docs/DEVELOPING.md, \"Layers\")")
    return 1 if problems or hooks else 0


if __name__ == "__main__":
    sys.exit(main())
