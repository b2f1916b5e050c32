#!/usr/bin/env python3
"""Renders sheets with `keyfall-sheet listen` and measures what came out.

    python3 songs/listen_check.py --sheet-tool build/release/keyfall-sheet [--png DIR] SHEET.json...

For each sheet it renders the whole song and the main line alone, then
reports, from the sound itself:
  - tempo: the beat the onsets repeat at (autocorrelation of the onset
    strength) against the sheet's beat and tile period;
  - dead air: the longest stretch quieter than -45 dBFS inside the song,
    and each paragraph's loudness as the tool prints it;
  - accompaniment: how much louder the whole song is than its main line,
    overall and below 250 Hz (where bass lines live).
With --png it also writes a spectrogram of each rendering for a look.
Needs sox.
"""

from __future__ import annotations

import argparse
import array
import json
import math
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HOP = 0.01  # seconds per envelope frame


def render(tool, sheet: Path, wav: Path):
    res = subprocess.run([tool, "listen", str(sheet), "--wav", str(wav)], capture_output=True, text=True, check=True)
    return res.stdout


def samples(wav: Path, rate=8000):
    raw = subprocess.run(["sox", str(wav), "-c", "1", "-r", str(rate), "-t", "raw", "-e", "signed", "-b", "16", "-"],
                         capture_output=True, check=True).stdout
    a = array.array("h")
    a.frombytes(raw)
    return a, rate


def envelope(wav: Path, window=0.04):
    """RMS every HOP seconds over a window long enough to hold a low note's cycle."""
    a, rate = samples(wav)
    hop, win = int(rate * HOP), int(rate * window)
    squares = array.array("d", (float(v) * v for v in a))
    prefix = array.array("d", [0.0])
    total = 0.0
    for x in squares:
        total += x
        prefix.append(total)
    env = []
    for i in range(0, len(a) - win, hop):
        env.append(math.sqrt((prefix[i + win] - prefix[i]) / win) / 32768.0)
    return env


def db(x):
    return 20 * math.log10(max(x, 1e-9))


def rms_db(wav: Path, effect=()):
    res = subprocess.run(["sox", str(wav), "-n", *effect, "stat"], capture_output=True, text=True)
    m = re.search(r"RMS\s+amplitude:\s+([0-9.]+)", res.stderr)
    return db(float(m.group(1)))


def beat_of(env, lo=0.2, hi=1.6):
    """The lag (seconds) at which the onset strength repeats best."""
    onset = [max(0.0, db(env[i]) - db(env[i - 1])) for i in range(1, len(env))]
    mean = sum(onset) / len(onset)
    o = [x - mean for x in onset]
    best, best_lag = None, None
    for lag in range(int(lo / HOP), int(hi / HOP)):
        c = sum(o[i] * o[i + lag] for i in range(0, len(o) - lag, 2))
        if best is None or c > best:
            best, best_lag = c, lag
    return best_lag * HOP


def onsets(env, rise=6.0, gap=0.06):
    """Frames where the level jumps by `rise` dB over the quietest of the last
    50 ms, at least `gap` seconds apart."""
    back = int(0.05 / HOP)
    found = []
    for i in range(back, len(env)):
        if db(env[i]) < -50:
            continue
        if db(env[i]) - min(db(x) for x in env[i - back:i]) >= rise and (not found or (i - found[-1]) * HOP >= gap):
            found.append(i)
    return found


def on_grid(env, beat, tolerance=0.02):
    """Share of clear onsets that fall on the sheet's grid (a quarter beat,
    or coarser when that is too fine to tell from chance)."""
    peaks = onsets(env)
    grid = beat / 4
    while grid < 0.1:
        grid *= 2
    # Samples start their attack a little after the note: take the phase
    # (within one grid step) that puts the most onsets on the grid.
    best = 0
    for k in range(int(grid / 0.005)):
        phase = k * 0.005
        hits = sum(1 for i in peaks if abs(((i * HOP - phase) / grid + 0.5) % 1 - 0.5) * grid <= tolerance)
        best = max(best, hits)
    return best, len(peaks), grid


def longest_quiet(env, song_seconds, floor_db=-45):
    run = longest = 0
    for x in env[: int(song_seconds / HOP)]:
        run = run + 1 if db(x) < floor_db else 0
        longest = max(longest, run)
    return longest * HOP


def main_only(sheet: dict) -> dict:
    out = json.loads(json.dumps(sheet))
    for p in out["musics"]:
        p["scores"] = [p["scores"][0], "R"]  # a rest stands in for the accompaniment
        p["instruments"] = p.get("instruments", ["piano"])[:1] + ["piano"]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sheet-tool", required=True)
    ap.add_argument("--png")
    ap.add_argument("sheets", nargs="+")
    args = ap.parse_args()
    for path in map(Path, args.sheets):
        sheet = json.loads(path.read_text(encoding="utf-8"))
        beat = 60 / sheet["baseBpm"]
        period = beat * sheet["musics"][0]["baseBeats"]
        with tempfile.TemporaryDirectory() as tmp:
            full, solo = Path(tmp) / "full.wav", Path(tmp) / "solo.wav"
            report = render(args.sheet_tool, path, full)
            solo_sheet = Path(tmp) / path.name
            solo_sheet.write_text(json.dumps(main_only(sheet)), encoding="utf-8")
            render(args.sheet_tool, solo_sheet, solo)
            song_seconds = float(re.search(r"\(([0-9.]+) s of song\)", report).group(1))
            env = envelope(full)
            lag = beat_of(env)
            # The grid is judged on the main line alone: one instrument, one attack.
            hits, peaks, grid = on_grid(envelope(solo), beat)
            quiet = longest_quiet(env, song_seconds)
            total, total_solo = rms_db(full), rms_db(solo)
            low, low_solo = rms_db(full, ["sinc", "-250"]), rms_db(solo, ["sinc", "-250"])
            paras = re.findall(r"paragraph (\d+): .*?, (-?[0-9.]+ dBFS|silent)", report)
            if args.png:
                for wav, tag in ((full, ""), (solo, "-main")):
                    subprocess.run(["sox", str(wav), "-n", "remix", "-", "rate", "8k", "spectrogram", "-x", "1200", "-y", "257",
                                    "-t", path.stem + tag, "-o", str(Path(args.png) / f"{path.stem}{tag}.png")], check=True)
        ratio = lag / beat
        print(f"{path.stem}: {song_seconds:.1f} s; beat {beat:.3f} s, tile {period:.3f} s, onsets repeat every "
              f"{lag:.2f} s ({ratio:.2f} beats), {hits} of {peaks} main-line onsets on the {grid:.3f} s grid; longest quiet {quiet:.2f} s; paragraphs "
              + ", ".join(f"{n}: {v}" for n, v in paras)
              + f"; whole {total:.1f} dB vs main line {total_solo:.1f} dB, below 250 Hz {low:.1f} vs {low_solo:.1f} dB")


if __name__ == "__main__":
    sys.exit(main())
