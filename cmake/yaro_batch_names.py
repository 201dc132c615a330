#!/usr/bin/env python3
"""Writes cmake/YaroBatchNames.cmake: what the batched compiles of the libraries need to know about
the names their sources define for themselves.

A library's sources are compiled in batches (cmake/YaroTargets.cmake), one generated file including
several of them, so that a file-local name (a static helper, a constant, a type or enumerator in an
anonymous namespace) that two modules of one library define would meet its twin. For each source
the list gives:
  - yaro_batch_rename: the file-local names it shares with another source of its library; in a
    batch each is spelt <name>_<file> in that source alone (a macro around its include);
  - yaro_batch_undef: the macros it defines, undefined after it, so that none reaches the next;
  - yaro_batch_apart: shared names that a header of the checkout spells too (a rename would reach
    the header), so that those sources go to different batches;
  - yaro_batch_alone: sources that change the code generation of what follows them (a target
    pragma), so that they stay out of batches: an inline function of a header that such a region
    is the first to use would carry that code generation into the other files of the batch; and
    modules with a function that a test program defines in their place (a double linked before
    the library): in a batch, the module would come along with its neighbours that the program
    does use, and its function would meet the double.

A configure runs it where universal-ctags is at hand; the list kept in the checkout serves where it
is not. Bring that up to date after adding or renaming a file-local name in a library:
    python3 cmake/yaro_batch_names.py > cmake/YaroBatchNames.cmake
"""
import collections
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The folders whose sources are compiled in batches, each one set of names (a folder's libraries).
GROUPS = ["platform", "runtime", "engine", "world", "gui", "client", "viewer", "community", "building",
          "server", "tools/gen", "tools/worldgen", "tests/peers", "tests/fixtures", "tests/support", "tests/fuzz"]
# Test folders keep their own hand-written lists (tests/CMakeLists.txt); the fuzz replays are one program.
TEST_SOURCES = {"tests/fuzz"}
KINDS = {"function", "variable", "struct", "class", "union", "enum", "enumerator", "typedef", "macro", "alias"}
# Names that only look defined (GoogleTest's test macros).
NOT_NAMES = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P"}


def sources(group):
    out = []
    for dirpath, _, files in os.walk(os.path.join(ROOT, group)):
        for f in files:
            if f.endswith(".cpp") and (group in TEST_SOURCES or not f.endswith("_test.cpp")):
                out.append(os.path.relpath(os.path.join(dirpath, f), ROOT))
    return sorted(out)


def defined_names(files):
    """{file: {name: kind}} of the names each file defines at its top or in an anonymous namespace."""
    tags = subprocess.check_output(["ctags", "--output-format=json", "--fields=+KZ", "--c++-kinds=+x",
                                    "--extras=-q", "-o", "-"] + files, cwd=ROOT, text=True)
    out = collections.defaultdict(dict)
    for line in tags.splitlines():
        t = json.loads(line)
        if t.get("_type") != "tag" or t.get("kind") not in KINDS:
            continue
        name, scope, kind = t["name"], t.get("scope", ""), t["kind"]
        if name.startswith("__anon") or name in NOT_NAMES:
            continue
        if scope and not scope.startswith("__anon"):
            # An enumerator of an enum at the top of the file is a top name as well.
            if not (kind == "enumerator" and t.get("scopeKind") == "enum" and "::" not in scope):
                continue
        if kind == "macro" or out[t["path"]].get(name) != "macro":
            out[t["path"]][name] = kind
    return out


def doubled_modules():
    """The library sources that define a function which a test source defines as well."""
    in_library = set()
    for group in GROUPS:
        if group not in TEST_SOURCES:
            in_library.update(sources(group))
    tests = []
    for dirpath, _, files in os.walk(os.path.join(ROOT, "tests")):
        for f in files:
            path = os.path.relpath(os.path.join(dirpath, f), ROOT)
            if f.endswith(".cpp") and path not in in_library:
                tests.append(path)

    def global_functions(files):
        tags = subprocess.check_output(["ctags", "--output-format=json", "--fields=+KZ", "--extras=-q", "-o", "-"]
                                       + sorted(files), cwd=ROOT, text=True)
        out = collections.defaultdict(set)
        for line in tags.splitlines():
            t = json.loads(line)
            if t.get("_type") == "tag" and t.get("kind") == "function" and not t.get("scope") \
                    and not t.get("file") and t["name"] != "main":
                out[t["name"]].add(t["path"])
        return out

    library = global_functions(in_library)
    doubled = set()
    for name in global_functions(tests):
        doubled.update(library.get(name, ()))
    return doubled


def header_words():
    words = set()
    for top in ["platform", "runtime", "engine", "world", "gui", "client", "viewer", "community", "building",
                "server", "tools", "tests"]:
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith((".h", ".hpp", ".inc")):
                    with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as h:
                        words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", h.read()))
    return words


def cmake_lines(command, names, files, width=110):
    line = "%s(%s" % (command, "/".join(sorted(names)))
    out = []
    for f in files:
        if len(line) + 1 + len(f) > width:
            out.append(line)
            line = " "
        line += " " + f
    out.append(line + ")")
    return out


def main():
    in_headers = header_words()
    doubled = doubled_modules()
    lines = ["# Generated by cmake/yaro_batch_names.py (run it again after adding or renaming a file-local",
             "# name in a library): the names that the batched compiles of the libraries rename, undefine",
             "# or keep apart (cmake/YaroTargets.cmake)."]
    for group in GROUPS:
        files = sources(group)
        if not files:
            continue
        names = defined_names(files)
        owners = collections.defaultdict(list)
        for f in files:
            for n in names.get(f, {}):
                owners[n].append(f)
        lines.append("# %s" % group)
        apart = collections.defaultdict(list)
        for f in files:
            own = names.get(f, {})
            macros = sorted(n for n, k in own.items() if k == "macro")
            shared = sorted(n for n, k in own.items() if k != "macro" and len(owners[n]) > 1)
            rename = [n for n in shared if n not in in_headers]
            for n in shared:
                if n in in_headers:
                    apart[n].append(f)
            if f in doubled:
                lines.append("yaro_batch_alone(%s)" % f)
                continue
            with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as src:
                if re.search(r"#\s*pragma\s+(GCC\s+(target|push_options|optimize)|clang\s+attribute)", src.read()):
                    lines.append("yaro_batch_alone(%s)" % f)
                    continue
            if rename:
                lines += cmake_lines("yaro_batch_rename", rename, [f])
            if macros:
                lines += cmake_lines("yaro_batch_undef", macros, [f])
        for n in sorted(apart):
            if len(apart[n]) > 1:
                lines += cmake_lines("yaro_batch_apart", [n], apart[n])
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
