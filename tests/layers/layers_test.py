#!/usr/bin/env python3
"""The layers of src/ hold: an include points only down (core <- machines, core <- ui <-
programs), the core includes nothing but the C++ standard library, and inside the interface
a folder uses only the folders before it (controls, dialogs, pages, window). The include
roots already refuse most wrong-way includes; this also catches the ones a root allows.
Below the programs nothing reads the installed ports (Ports::Current()): an object gets its
ports at construction."""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")

STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
cwctype deque exception execution expected filesystem format forward_list fstream functional
future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
""".split())
# The core reaches files through the files port, never on its own.
NOT_IN_CORE = {"fstream", "filesystem"}
UI_ORDER = ["controls", "dialogs", "pages", "window"]
LAYER_ROOTS = {"core": ["core"], "machines": ["core", "machines"], "ui": ["core", "ui"]}

include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
current = re.compile(r"\bPorts\s*::\s*Current\s*\(")
# Where the installed ports are kept; only the programs' mains and the tests read them.
PORTS_HOME = {pathlib.Path("core/ports/ports.h"), pathlib.Path("core/ports/ports.cpp")}
faults = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp", ".in"):
        continue
    rel = path.relative_to(src)
    layer = rel.parts[0]
    if layer not in LAYER_ROOTS:
        continue  # the programs may use every layer
    text = path.read_text(errors="replace")
    if rel not in PORTS_HOME:
        for n, line in enumerate(text.splitlines(), 1):
            if current.search(line.split("//")[0]):
                faults.append(f"{rel}:{n}: reads the installed ports; take them at construction")
    for kind, name in include.findall(text):
        if kind == "<":
            if layer == "core" and (name not in STANDARD or name in NOT_IN_CORE):
                faults.append(f"{rel}: the core includes <{name}>")
            elif layer == "machines" and name.startswith("Q"):
                faults.append(f"{rel}: a machine includes Qt's <{name}>")
            continue
        if (path.parent / name).exists():
            continue  # beside the file
        found = [root for root in LAYER_ROOTS[layer] if (src / root / name).exists()]
        if not found and name != "adapter/build_settings.h":
            faults.append(f'{rel}: "{name}" is not in {" or ".join(LAYER_ROOTS[layer])}')
        if layer == "ui" and "ui" in found and len(rel.parts) > 2:
            mine, theirs = rel.parts[1], name.split("/")[0]
            if theirs in UI_ORDER and UI_ORDER.index(theirs) > UI_ORDER.index(mine):
                faults.append(f'{rel}: {mine} includes "{name}" from a later folder')

for fault in faults:
    print(fault)
print(f"{len(faults)} faults" if faults else "the layers hold")
sys.exit(1 if faults else 0)
