#!/usr/bin/env python3
"""The source tree keeps its layers: a feature includes only what it may link, every source is
listed by name in its CMakeLists.txt, and QML types are declared where they are defined."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])

# What each folder may include besides itself (tests may also use the test support).
allowed = {
    "Tavrin/App": {"Tavrin/Archive", "Tavrin/Lock", "Tavrin/Settings", "Tavrin/Import", "Tavrin/Library",
                   "Tavrin/Kit", "Tavrin/Config", "Prefs", "Platform"},
    "Tavrin/Archive": {"Tavrin/Library", "Tavrin/Kit", "Tavrin/Config", "Prefs", "Platform"},
    "Tavrin/Settings": {"Tavrin/Lock", "Tavrin/Library", "Tavrin/Kit", "Tavrin/Config", "Prefs", "Platform"},
    "Tavrin/Lock": {"Tavrin/Kit", "Prefs", "Platform"},
    "Tavrin/Import": {"Tavrin/Library", "Tavrin/Kit", "Platform"},
    "Tavrin/Library": {"Platform"},
    "Tavrin/Kit": {"Platform"},
    "Tavrin/Config": set(),
    "Prefs": {"Platform"},
    "Platform": set(),
}
include = re.compile(r'^#include "((?:Tavrin/\w+)|Prefs|Platform)/', re.M)
faults = []


def layer_of(path):
    rel = path.relative_to(root).as_posix()
    return next((layer for layer in sorted(allowed, key=len, reverse=True) if rel.startswith(layer + "/")), None)


for source in sorted(list(root.glob("Tavrin/**/*.[ch]*")) + list(root.glob("Prefs/**/*.[ch]*"))
                     + list(root.glob("Platform/**/*.[ch]*"))):
    if source.suffix not in (".cpp", ".h"):
        continue
    layer = layer_of(source)
    text = source.read_text(encoding="utf-8")
    for used in include.findall(text):
        if used != layer and used not in allowed[layer]:
            faults.append(f"{source.relative_to(root)} includes {used}/, which {layer} may not use")
    if "qmlRegister" in text and "/tests/" not in source.as_posix():
        faults.append(f"{source.relative_to(root)} registers QML types by hand; declare them in the header")

for cmake in root.glob("**/CMakeLists.txt"):
    rel = cmake.relative_to(root).as_posix()
    if rel.startswith("build") or "/build" in rel:
        continue
    if "file(GLOB" in cmake.read_text(encoding="utf-8"):
        faults.append(f"{rel} collects sources with file(GLOB); list them")

# Every C++ source and QML file of a feature is named in its CMakeLists.txt.
for feature in sorted(list((root / "Tavrin").iterdir()) + [root / "Prefs", root / "Platform"]):
    cmake = feature / "CMakeLists.txt"
    if not feature.is_dir():
        continue
    if not cmake.exists():
        faults.append(f"{feature.relative_to(root)} has no CMakeLists.txt")
        continue
    listed = cmake.read_text(encoding="utf-8")
    for path in sorted(feature.rglob("*")):
        if path.suffix in (".cpp", ".h", ".qml", ".js") and path.relative_to(feature).as_posix() not in listed:
            faults.append(f"{path.relative_to(root)} is not listed in {cmake.relative_to(root)}")

print("\n".join(faults) if faults else "layers, lists and declarations hold")
sys.exit(1 if faults else 0)
