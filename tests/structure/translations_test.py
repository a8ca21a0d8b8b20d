#!/usr/bin/env python3
"""Every user-visible string has its English translation: lupdate reads each feature's sources into a
copy of its .ts, and any message without a finished translation fails, as does a feature with
strings but no .ts, or a .ts its CMakeLists.txt does not compile.

    translations_test.py LUPDATE SOURCE_ROOT"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

lupdate, root = sys.argv[1], pathlib.Path(sys.argv[2])
LANGUAGE = "en"
SKIPPED = {"tests", "testing"}


def features():
    for folder in sorted((root / "Tavrin").iterdir()) + [root / "Platform", root / "Prefs"]:
        if (folder / "CMakeLists.txt").exists():
            yield folder


def sources(folder):
    for path in sorted(folder.rglob("*")):
        if path.suffix in (".cpp", ".h", ".qml", ".js") and not SKIPPED & set(path.relative_to(folder).parts[:-1]):
            yield path


def untranslated(ts):
    """(context, source) of each message without a finished translation."""
    missing = []
    for context in ET.parse(ts).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            translation = message.find("translation")
            forms = [] if translation is None else list(translation.iter("numerusform")) or [translation]
            if (translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished")
                    or any(not (form.text or "").strip() for form in forms)):
                missing.append((name, message.findtext("source", "")))
    return missing


def message_count(ts):
    return sum(1 for _ in ET.parse(ts).getroot().iter("message"))


faults = []
counts = []
with tempfile.TemporaryDirectory(prefix="tavrin-ts-") as scratch:
    for folder in features():
        feature = folder.relative_to(root).as_posix()
        name = "tavrin_" + folder.name.lower() + "_" + LANGUAGE + ".ts"
        ts = folder / "translations" / name
        copy = pathlib.Path(scratch) / name
        if ts.exists():
            shutil.copy(ts, copy)
        listing = pathlib.Path(scratch) / (folder.name + ".lst")
        listing.write_text("\n".join(str(path) for path in sources(folder)) + "\n", encoding="utf-8")
        result = subprocess.run([lupdate, "-silent", "-locations", "none", "-no-obsolete", "-source-language", "ko",
                                 "-target-language", LANGUAGE, "-I", str(root), "@" + str(listing), "-ts", str(copy)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            faults.append(f"{feature}: lupdate failed: {result.stderr.strip()}")
            continue
        messages = message_count(copy) if copy.exists() else 0
        if not ts.exists():
            if messages:
                faults.append(f"{feature} has {messages} user strings but no translations/{name}")
            continue
        if "translations/" + name not in (folder / "CMakeLists.txt").read_text(encoding="utf-8"):
            faults.append(f"{feature}/CMakeLists.txt does not compile translations/{name} (tavrin_add_translations)")
        missing = untranslated(copy)
        for context, source in missing:
            faults.append(f"{feature}/translations/{name}: {context}: no translation of {source!r}")
        counts.append(f"{feature}: {messages - len(missing)}/{messages}")

print("\n".join(counts))
print("\n".join(faults) if faults else "every string has its translation")
sys.exit(1 if faults else 0)
