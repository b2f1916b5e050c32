#!/usr/bin/env python3
"""Builds the song library from songs/abc/*.abc.

    python3 songs/build.py [--sheet-tool build/release/keyfall-sheet] [NAME...]
    python3 songs/build.py --check [--sheet-tool TOOL] [NAME | FILE.abc ...]

For every source it writes assets/Sheets/<file>.json, either straight from
the ABC (songs/abcsheet.py) or, for sources marked `%%kf-route import`,
through abc2midi and `keyfall-sheet import-midi`; then it writes the
catalogue assets/Data/song.csv from the sources' directives and runs
`keyfall-sheet check` over every sheet. Names limit the sheets rebuilt (the
catalogue is always written whole).

Every source is played through abc2midi first, and any warning it gives (a
bar that does not add up to the time signature, voices of different
lengths) fails the build: abc2midi counts what a musician reads, the
sheet's accompaniment is built bar by bar.

--check writes nothing: it holds each source (or the .abc files named) to
the library's rules: no abc2midi warning, and every onset of the tune on
the sheet's beat grid (a sixteenth of its beat).
"""

from __future__ import annotations

import argparse
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
from fractions import Fraction as F
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))

import abcsheet  # noqa: E402

SHEETS = ROOT / "assets" / "Sheets"
TABLE = ROOT / "assets" / "Data" / "song.csv"
HEADER = ["SongID", "SongName", "SongFile", "Author", "LevelToUnlock", "VideoToUnlock", "MusicToUnlock",
          "DiamondToUnlock", "CardImage"]

LENGTH = {"H": 8, "I": 4, "J": 2, "K": 1, "L": 0.5, "M": 0.25, "N": 0.125, "O": 0.075}
REST = {"Q": 8, "R": 4, "S": 2, "T": 1, "U": 0.5, "V": 0.25, "W": 0.125, "X": 0}


def score_length(score: str) -> tuple[float, str]:
    if "[" in score:
        block = score[score.index("[") + 1:score.index("]")]
        core = score.replace("[" + block + "]", "")
        return sum(LENGTH[c] for c in block), core
    return sum(REST[c] for c in score), ""


def tiles_report(sheet: dict) -> list[str]:
    """What would make bad tiles: the rules the library test holds the sheets to."""
    problems = []
    queue = []
    for para in sheet["musics"]:
        base = para["baseBeats"]
        main = [s for bar in para["scores"][0].split(";") for s in bar.split(",") if s]
        for s in main:
            length, core = score_length(s)
            queue.append((para["id"], length, core, base))
    i = 0
    while i < len(queue):
        pid, length, core, base = queue[i]
        if length <= 0:
            problems.append(f"paragraph {pid}: a score of no length")
        if length >= base:
            if length > base:
                first = core.split("@")[0].split("%")[0].split("$")[0].strip("()")
                if not first or set(first) <= set("QRSTUVWX"):
                    problems.append(f"paragraph {pid}: long tile {core or 'rest'} starts silent")
            i += 1
            continue
        if i + 1 >= len(queue):
            problems.append(f"paragraph {pid}: a lone half tile ends the song")
            break
        pid2, length2, _, _ = queue[i + 1]
        if pid2 != pid or length2 != length:
            problems.append(f"paragraph {pid}: a half tile of {length} pairs with one of {length2} (paragraph {pid2})")
        i += 2
    return problems


def sources(names):
    paths = sorted((HERE / "abc").glob("*.abc"))
    return [p for p in paths if not names or p.stem in names]


def abc2midi_warnings(path: Path) -> list[str]:
    """What abc2midi says about a source, one line each (nothing for a clean one)."""
    with tempfile.TemporaryDirectory() as tmp:
        res = subprocess.run(["abc2midi", str(path), "-o", str(Path(tmp) / "check.mid")], capture_output=True, text=True)
    lines = (res.stdout + res.stderr).splitlines()
    said = [l.strip() for l in lines if l.lstrip().lower().startswith(("warning", "error"))]
    if res.returncode != 0 and not said:
        said.append(f"abc2midi exited with {res.returncode}")
    return [f"{path.name}: abc2midi: {l}" for l in said]


def off_grid_onsets(sheet: dict) -> list[str]:
    """Onsets of the main line (tiles and the parts of complex scores) that
    fall off a sixteenth of the sheet's beat."""
    steps = {"@": 4, "^": 4, "%": 8, "&": 8, "$": 16}
    problems = []
    t = F(0)
    for para in sheet["musics"]:
        for bar in para["scores"][0].split(";"):
            for score in bar.split(","):
                if not score:
                    continue
                length, core = score_length(score)
                length = F(length).limit_denominator(1000)
                onsets = [t] if core and not set(core) <= set("QRSTUVWX") else []
                sep = next((c for c in "@^%$&" if c in core), None)
                if sep:
                    parts = core.split(sep)
                    step = length / steps[sep]
                    onsets = [t + k * step for k, part in enumerate(parts) if part.strip("()")]
                for at in onsets:
                    if (at * 4).denominator != 1:
                        problems.append(f"paragraph {para['id']}: an onset of the tune at beat {float(at):g} lies off "
                                        "the sixteenth grid")
                t += length
    return problems


def import_route(path: Path, tune: abcsheet.Tune, tool: Path, out: Path):
    with tempfile.TemporaryDirectory() as tmp:
        mid = Path(tmp) / (path.stem + ".mid")
        subprocess.run(["abc2midi", str(path), "-o", str(mid), "-silent"], check=True, stdout=subprocess.DEVNULL)
        args = tune.directives.get("import", "").split()
        subprocess.run([str(tool), "import-midi", str(mid), "--out", str(out)] + args, check=True)


def check(names, tool: Path) -> int:
    """The library's rules over sources, without writing anything; the exit status."""
    files = [Path(n) for n in names if n.endswith(".abc")]
    stems = [n for n in names if not n.endswith(".abc")]
    paths = files + (sources(stems) if stems or not files else [])
    problems = []
    for path in paths:
        problems += abc2midi_warnings(path)
        try:
            tune = abcsheet.parse_file(str(path))
        except abcsheet.SourceError as e:
            problems.append(str(e))
            continue
        d = tune.directives
        if d.get("route") == "import":
            committed = SHEETS / (d["file"] + ".json")
            if not committed.exists():
                problems.append(f"{path.name}: no sheet {committed.name}")
                continue
            sheet = json.loads(committed.read_text(encoding="utf-8"))
        else:
            try:
                sheet = abcsheet.to_sheet(tune)
            except abcsheet.SourceError as e:
                problems.append(str(e))
                continue
        problems += [f"{path.name}: {p}" for p in off_grid_onsets(sheet) + tiles_report(sheet)]
    for p in problems:
        print(p, file=sys.stderr)
    print(f"{len(paths)} sources checked, {len(problems)} problems")
    return 1 if problems else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sheet-tool", default=str(ROOT / "build" / "release" / "keyfall-sheet"))
    ap.add_argument("--check", action="store_true", help="check the sources, write nothing")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    tool = Path(args.sheet_tool)
    if args.check:
        sys.exit(check(args.names, tool))

    rows, failed = [], False
    for path in sources([]):
        try:
            tune = abcsheet.parse_file(str(path))
        except abcsheet.SourceError as e:
            print(e, file=sys.stderr)
            failed = True
            continue
        d = tune.directives
        name = tune.fields["T"]
        out = SHEETS / (d["file"] + ".json")
        rows.append([d["id"], name, d["file"], d["author"], d.get("level", "0"), "0", d.get("music", "0"),
                     d.get("diamond", "0"), d["card"]])
        if args.names and path.stem not in args.names:
            continue
        warned = abc2midi_warnings(path)
        if warned:
            print("\n".join(warned), file=sys.stderr)
            failed = True
            continue
        try:
            if d.get("route") == "import":
                import_route(path, tune, tool, out)
                sheet = json.loads(out.read_text(encoding="utf-8"))
            else:
                sheet = abcsheet.to_sheet(tune)
                out.write_text(abcsheet.sheet_json(sheet), encoding="utf-8")
        except (abcsheet.SourceError, subprocess.CalledProcessError) as e:
            print(e, file=sys.stderr)
            failed = True
            continue
        for problem in tiles_report(sheet):
            print(f"{out.name}: {problem}", file=sys.stderr)
            failed = True
        base = sheet["musics"][0]["baseBeats"]
        tps = sheet["baseBpm"] / 60 / base
        print(f"{d['id']:>4} {name:<36} level {d.get('level', '0'):>3}  tps {tps:.3f}  {d.get('route', 'direct')}")

    ids = [r[0] for r in rows]
    if len(set(ids)) != len(ids):
        print("song ids are not unique", file=sys.stderr)
        failed = True
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(HEADER)
    for r in sorted(rows, key=lambda r: int(r[0])):
        w.writerow(r)
    TABLE.write_text(buf.getvalue(), encoding="utf-8")

    if tool.exists():
        sheets = sorted(str(p) for p in SHEETS.glob("*.json"))
        res = subprocess.run([str(tool), "check"] + sheets, capture_output=True, text=True)
        noisy = [l for l in res.stdout.splitlines() if ": ok, " not in l]
        if res.returncode != 0 or noisy:
            print(res.stdout + res.stderr, file=sys.stderr)
            failed = True
    else:
        print(f"({tool} not built: sheets not checked)", file=sys.stderr)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
