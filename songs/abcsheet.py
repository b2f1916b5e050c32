"""Turns the library's ABC sources into song sheets.

The sources are plain ABC (abc2midi plays them as they stand) written in a
subset: notes, rests, chords, ties, broken rhythm, key and meter changes,
quoted chord symbols and voices. No repeats, no tuplets: every length has to
be a sum of the sheet's length letters. A few directives, which abc2midi
ignores, carry what ABC cannot say:

    %%kf-id 227              catalogue song id
    %%kf-file canon          sheet name (assets/Sheets/<file>.json)
    %%kf-author ...          author column
    %%kf-level N             level song (N > 0), -1 for neither group
    %%kf-music N / %%kf-diamond N   price of a paid song
    %%kf-card 4               card picture name (the card table's names: "0" to "20", or a named card)
    %%kf-route import        made by abc2midi + keyfall-sheet import-midi
    %%kf-beat 1/8            the note value of one sheet beat (default 1/4)
    %%kf-para baseBeats=1    (in the first voice) a new paragraph starts here
    %%kf-comp off|on         (first voice) chord-symbol accompaniment off/on
    %%MIDI gchord fzcz       (first voice) accompaniment pattern per bar

The first voice is the main line: the tiles. It is cut into tiles on the
paragraph's period grid: a note that starts on a period and lasts to the next
onset on the grid is one tile (longer than a period: a long tile, the held
note); two notes half a period each make a double; anything finer inside a
tile becomes a complex node on the finest step that fits. Every other voice,
and the bass and chords drawn from the chord symbols, become sub lines.
"""

from __future__ import annotations

import json
import re
import sys
from dataclasses import dataclass, field
from fractions import Fraction as F

# ---------------------------------------------------------------- notation

LENGTH_LETTERS = [(F(8), "H"), (F(4), "I"), (F(2), "J"), (F(1), "K"), (F(1, 2), "L"), (F(1, 4), "M"), (F(1, 8), "N")]
REST_LETTERS = [(F(8), "Q"), (F(4), "R"), (F(2), "S"), (F(1), "T"), (F(1, 2), "U"), (F(1, 4), "V"), (F(1, 8), "W")]
COMPLEX_STEPS = [(4, "@"), (8, "%"), (16, "$")]

SHARP_NAMES = ["C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B"]

# General MIDI percussion keys to the game's drum names.
DRUMS = {
    36: "kick", 35: "kick2", 38: "snare", 40: "snare2", 37: "rimshot", 39: "clap", 42: "hat-closed",
    44: "hat-pedal", 46: "hat-open", 45: "tom-low", 47: "tom-mid", 50: "tom-high", 49: "crash",
    57: "crash2", 51: "ride", 53: "ride-bell", 55: "splash", 52: "china", 54: "tambourine",
    56: "cowbell", 70: "shaker", 75: "claves", 76: "woodblock-high", 77: "woodblock-low",
    63: "conga-high", 64: "conga-low", 60: "bongo-high", 61: "bongo-low", 81: "triangle",
}

RANGES = {"piano": (21, 108), "bass": (28, 55), "bass2": (28, 55)}


class SourceError(Exception):
    pass


def letters(length: F, table) -> str:
    if length <= 0:
        raise SourceError(f"length {length} is not above 0")
    out, rest = "", length
    for value, letter in table:
        while rest >= value:
            out += letter
            rest -= value
    if rest:
        raise SourceError(f"length {length} beats is no sum of the sheet's letters")
    return out


def note_name(midi: int, instrument: str) -> str:
    lo, hi = RANGES.get(instrument, (0, 127))
    if not lo <= midi <= hi:
        raise SourceError(f"note {midi} is out of the {instrument}'s range")
    return f"{SHARP_NAMES[midi % 12]}-{midi // 12 - 1}"


def sound_text(pitches, instrument: str) -> str:
    if instrument == "drum":
        names = []
        for p in pitches:
            if p not in DRUMS:
                raise SourceError(f"no drum sounds on key {p}")
            names.append(DRUMS[p])
    else:
        names = [note_name(p, instrument) for p in sorted(set(pitches))]
    return names[0] if len(names) == 1 else "(" + ".".join(names) + ")"


def normalise_instrument(name: str) -> str:
    for key in ("bass2", "bass", "drum", "piano"):
        if key in name:
            return key
    return "piano"


# ---------------------------------------------------------------- ABC subset

KEY_SHARPS = {"C": 0, "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F#": 6, "C#": 7,
              "F": -1, "Bb": -2, "Eb": -3, "Ab": -4, "Db": -5, "Gb": -6, "Cb": -7}
MODE_SHIFT = {"": 0, "maj": 0, "m": -3, "min": -3, "dor": -2, "mix": -1}
SHARP_ORDER = "FCGDAEB"
BASE_PC = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def key_signature(text: str) -> dict:
    m = re.match(r"\s*([A-G][#b]?)\s*(maj|min|m|dor|mix)?", text)
    if not m:
        raise SourceError(f"unknown key {text!r}")
    tonic, mode = m.group(1), (m.group(2) or "")
    # Minor and modes: the major key of the same signature.
    shift = MODE_SHIFT[mode]
    fifths = {v: k for k, v in KEY_SHARPS.items()}
    if tonic not in KEY_SHARPS:
        raise SourceError(f"unknown key {text!r}")
    n = KEY_SHARPS[tonic] + shift
    if n not in fifths:
        raise SourceError(f"unknown key {text!r}")
    sig = {}
    if n > 0:
        for c in SHARP_ORDER[:n]:
            sig[c] = 1
    elif n < 0:
        for c in reversed(SHARP_ORDER[n:]):
            sig[c] = -1
    return sig


CHORD_QUALITIES = {
    "": [0, 4, 7], "m": [0, 3, 7], "min": [0, 3, 7], "7": [0, 4, 7, 10], "m7": [0, 3, 7, 10],
    "maj7": [0, 4, 7, 11], "dim": [0, 3, 6], "dim7": [0, 3, 6, 9], "aug": [0, 4, 8], "+": [0, 4, 8],
    "sus4": [0, 5, 7], "sus2": [0, 2, 7], "6": [0, 4, 7, 9], "m6": [0, 3, 7, 9], "9": [0, 4, 7, 10],
    "7sus4": [0, 5, 7, 10], "m7b5": [0, 3, 6, 10],
}


def pitch_class(name: str) -> int:
    pc = BASE_PC[name[0]]
    for c in name[1:]:
        pc += 1 if c == "#" else -1
    return pc % 12


def parse_chord_symbol(text: str):
    """(root pc, intervals, bass pc) or None for no chord."""
    if text in ("N.C.", "NC", ""):
        return None
    m = re.fullmatch(r"([A-G][#b]?)([^/]*)(?:/([A-G][#b]?))?", text)
    if not m or m.group(2) not in CHORD_QUALITIES:
        raise SourceError(f"unknown chord symbol {text!r}")
    root = pitch_class(m.group(1))
    bass = pitch_class(m.group(3)) if m.group(3) else root
    return root, CHORD_QUALITIES[m.group(2)], bass


@dataclass
class Event:
    start: F
    length: F
    pitches: list  # empty: a rest
    bar: int


@dataclass
class Voice:
    vid: str
    name: str = ""
    drum: bool = False
    events: list = field(default_factory=list)
    chords: list = field(default_factory=list)  # (time, parsed symbol)
    bar_starts: list = field(default_factory=list)
    paragraphs: list = field(default_factory=list)  # (time, baseBeats, line)
    gchords: list = field(default_factory=list)  # (time, pattern)
    comp: list = field(default_factory=list)  # (time, on)
    meters: list = field(default_factory=list)  # (time, bar length)
    drums: dict = field(default_factory=lambda: {"drum": [], "hats": []})  # layer -> (time, (pattern, keys))
    drumon: list = field(default_factory=list)  # (time, on)
    end: F = F(0)


@dataclass
class Tune:
    path: str
    fields: dict
    directives: dict
    voices: list
    beat: F  # whole-note fraction of one sheet beat
    bpm: int


NOTE_RE = re.compile(r"(\^\^|\^|__|_|=)?([A-Ga-g])([',]*)(\d*(?:/+\d*)?)")
REST_RE = re.compile(r"([zx])(\d*(?:/+\d*)?)")


def parse_length(text: str) -> F:
    if not text:
        return F(1)
    if "/" not in text:
        return F(int(text))
    num, _, rest = text.partition("/")
    n = int(num) if num else 1
    slashes = 1 + len(rest) - len(rest.lstrip("/"))
    rest = rest.lstrip("/")
    if rest:
        return F(n, int(rest) * (2 ** (slashes - 1)))
    return F(n, 2 ** slashes)


def parse_meter(text: str) -> F:
    text = text.strip()
    if text == "C":
        return F(1)
    if text == "C|":
        return F(1)
    a, b = text.split("/")
    return F(int(a), int(b))


class Parser:
    def __init__(self, path: str, text: str):
        self.path = path
        self.text = text
        self.line_no = 0

    def fail(self, msg):
        raise SourceError(f"{self.path}:{self.line_no}: {msg}")

    def parse(self) -> Tune:
        fields, directives = {}, {}
        voices: dict[str, Voice] = {}
        order: list[str] = []
        lines = self.text.splitlines()
        i = 0
        # Header: up to K:.
        while i < len(lines):
            self.line_no = i + 1
            line = lines[i].strip()
            i += 1
            if not line or line.startswith("%") and not line.startswith("%%"):
                continue
            if line.startswith("%%"):
                self.directive(line, directives)
                continue
            m = re.match(r"([A-Za-z]):\s*(.*)$", line)
            if not m:
                self.fail("header line expected")
            key, value = m.group(1), m.group(2).split("%")[0].strip()
            if key == "V":
                self.voice_def(value, voices, order)
                continue
            fields.setdefault(key, value)
            if key == "K":
                break
        for k in ("T", "M", "L", "Q", "K"):
            if k not in fields:
                self.fail(f"header field {k}: missing")
        beat = F(directives.get("beat", "1/4"))
        self.beat = beat
        q = fields["Q"]
        qm = re.fullmatch(r"(\d+)/(\d+)\s*=\s*(\d+)", q)
        if not qm:
            self.fail("Q: must read like 1/4=120")
        bpm = F(int(qm.group(1)), int(qm.group(2))) * int(qm.group(3)) / beat
        if bpm.denominator != 1:
            self.fail(f"tempo {bpm} beats per minute is no whole number")
        # Per-voice state.
        state = {}

        def st(vid):
            if vid not in state:
                if vid not in voices:
                    voices[vid] = Voice(vid)
                    order.append(vid)
                state[vid] = {
                    "t": F(0), "unit": F(fields["L"]),
                    "key": key_signature(fields["K"]), "acc": {}, "bar": 0, "tie": None,
                    "meter": parse_meter(fields["M"]),
                }
                voices[vid].bar_starts.append(F(0))
                voices[vid].meters.append((F(0), parse_meter(fields["M"])))
            return state[vid]

        current = order[0] if order else "1"
        st(current)
        while i < len(lines):
            self.line_no = i + 1
            raw = lines[i]
            i += 1
            line = raw.strip()
            if not line:
                continue
            if line.startswith("%%"):
                self.body_directive(line, voices[current], st(current))
                continue
            if line.startswith("%"):
                continue
            m = re.match(r"([A-Za-z]):\s*(.*)$", line)
            if m and not line.startswith("|"):
                key, value = m.group(1), m.group(2).split("%")[0].strip()
                if key == "V":
                    current = self.voice_def(value, voices, order)
                    st(current)
                elif key == "K":
                    st(current)["key"] = key_signature(value)
                    st(current)["acc"] = {}
                elif key == "L":
                    st(current)["unit"] = F(value)
                elif key == "M":
                    s = st(current)
                    s["meter"] = parse_meter(value)
                    voices[current].meters.append((s["t"], s["meter"]))
                elif key in ("P", "T", "W", "w"):
                    pass
                else:
                    self.fail(f"field {key}: is not supported in the body")
                continue
            self.music(line.split("%")[0], voices[current], st(current))
        for v in voices.values():
            s = state[v.vid]
            if s["tie"] is not None:
                self.fail(f"voice {v.vid} ends in a tie")
            v.end = s["t"]
            # A last bar line leaves an empty bar behind.
            while len(v.bar_starts) > 1 and v.bar_starts[-1] >= v.end:
                v.bar_starts.pop()
        return Tune(self.path, fields, directives, [voices[k] for k in order], beat, int(bpm))

    def directive(self, line, directives):
        m = re.match(r"%%kf-(\w+)\s*(.*)$", line)
        if m:
            directives[m.group(1)] = m.group(2).strip()

    def voice_def(self, value, voices, order):
        parts = value.split(None, 1)
        vid = parts[0]
        if vid not in voices:
            voices[vid] = Voice(vid)
            order.append(vid)
        rest = parts[1] if len(parts) > 1 else ""
        m = re.search(r'(?:nm|name)="([^"]*)"', rest)
        if m:
            voices[vid].name = m.group(1)
            voices[vid].drum = "drum" in m.group(1)
        return vid

    def body_directive(self, line, voice, s):
        m = re.match(r"%%kf-para\s*(.*)$", line)
        if m:
            args = dict(a.split("=", 1) for a in m.group(1).split())
            voice.paragraphs.append((s["t"], F(args.get("baseBeats", "1")), self.line_no))
            return
        m = re.match(r"%%kf-comp\s+(on|off)", line)
        if m:
            voice.comp.append((s["t"], m.group(1) == "on"))
            return
        m = re.match(r"%%MIDI\s+gchord\s+(\S+)", line)
        if m:
            voice.gchords.append((s["t"], m.group(1)))
            return
        # abc2midi's drum pattern (one hit at a time); %%kf-hats adds a second
        # layer in the same form that only the sheet gets.
        m = re.match(r"%%(?:MIDI\s+drum|kf-(hats))\s+(\S+)\s+(.*)$", line)
        if m:
            layer = "hats" if m.group(1) else "drum"
            pattern = m.group(2)
            hits = sum(1 for c in pattern if c == "d")
            keys = [int(x) for x in m.group(3).split()][:hits]
            if len(keys) != hits:
                self.fail("a drum pattern needs a key for every hit")
            voice.drums[layer].append((s["t"], (pattern, keys)))
            return
        m = re.match(r"%%MIDI\s+drum(on|off)", line)
        if m:
            voice.drumon.append((s["t"], m.group(1) == "on"))

    def add(self, voice, s, pitches, length, tie_after):
        """One note, chord or rest of `length` beats (ties joined)."""
        if s["tie"] is not None:
            prev = s["tie"]
            if sorted(prev.pitches) != sorted(pitches):
                self.fail("a tie joins different notes")
            prev.length += length
            s["t"] += length
            s["tie"] = prev if tie_after else None
            return
        ev = Event(s["t"], length, pitches, len(voice.bar_starts) - 1)
        voice.events.append(ev)
        s["t"] += length
        s["tie"] = ev if tie_after else None

    def note_pitch(self, acc, letter, octs, s):
        base = letter.upper()
        midi = 60 + BASE_PC[base] + (12 if letter.islower() else 0)
        midi += 12 * octs.count("'") - 12 * octs.count(",")
        if acc:
            alter = {"^": 1, "^^": 2, "_": -1, "__": -2, "=": 0}[acc]
            s["acc"][(base, midi // 12)] = alter
        else:
            alter = s["acc"].get((base, midi // 12), s["key"].get(base, 0))
        return midi + alter

    def music(self, text, voice, s):
        pos = 0
        pending_broken = None  # factor for the next note
        last = None
        n = len(text)
        while pos < n:
            c = text[pos]
            if c in " \t`y\\":
                pos += 1
                continue
            if c == '"':
                end = text.index('"', pos + 1)
                sym = text[pos + 1:end]
                if not sym.startswith(("^", "_", "<", ">", "@")):
                    try:
                        voice.chords.append((s["t"], parse_chord_symbol(sym)))
                    except SourceError as e:
                        self.fail(str(e))
                pos = end + 1
                continue
            if c == "!" or c == "+":
                end = text.index(c, pos + 1)
                pos = end + 1
                continue
            if c == "{":
                pos = text.index("}", pos) + 1
                continue
            if c in ".~HLMOPSTuv":
                pos += 1
                continue
            if c == "(":
                self.fail("tuplets and slurs are not supported (write lengths out)")
            if c == ")":
                pos += 1
                continue
            if c == ":":
                self.fail("repeats are not supported (write the music out)")
            if c == "|" or text.startswith("[|", pos):
                pos += 1
                while pos < n and text[pos] in "|]":
                    pos += 1
                if pos < n and text[pos] == ":":
                    self.fail("repeats are not supported (write the music out)")
                if pos < n and text[pos].isdigit():
                    self.fail("endings are not supported")
                s["acc"] = {}
                if voice.bar_starts[-1] != s["t"]:
                    voice.bar_starts.append(s["t"])
                continue
            if c == "-":
                # A tie is read with the note before it; one standing alone is a mistake.
                self.fail("a tie without a note before it")
            if c in "<>":
                cnt = 1
                while pos + cnt < n and text[pos + cnt] == c:
                    cnt += 1
                if last is None or last[1] is None:
                    self.fail("broken rhythm without a note before it")
                ev_len = last[0]
                short = F(1, 2 ** cnt)
                long_ = 2 - short
                first, second = (long_, short) if c == ">" else (short, long_)
                # Stretch the note just written.
                ev = last[1]
                delta = ev_len * (first - 1)
                ev.length += delta
                s["t"] += delta
                pending_broken = second
                pos += cnt
                continue
            if c == "[" and pos + 1 < n and text[pos + 1] in "KLMPV" and pos + 2 < n and text[pos + 2] == ":":
                end = text.index("]", pos)
                key, value = text[pos + 1], text[pos + 3:end]
                if key == "K":
                    s["key"] = key_signature(value)
                    s["acc"] = {}
                elif key == "L":
                    s["unit"] = F(value)
                elif key == "M":
                    s["meter"] = parse_meter(value)
                    voice.meters.append((s["t"], s["meter"]))
                pos = end + 1
                continue
            if c == "[":
                end = text.index("]", pos)
                inner = text[pos + 1:end]
                pitches, lens, ipos = [], [], 0
                while ipos < len(inner):
                    m = NOTE_RE.match(inner, ipos)
                    if not m:
                        self.fail(f"bad chord [{inner}]")
                    pitches.append(self.note_pitch(m.group(1), m.group(2), m.group(3), s))
                    lens.append(parse_length(m.group(4)))
                    ipos = m.end()
                if len(set(lens)) != 1:
                    self.fail(f"chord notes of different lengths [{inner}]")
                pos = end + 1
                m = re.match(r"\d*(?:/+\d*)?", text[pos:])
                mult = parse_length(m.group(0)) if m.group(0) else F(1)
                pos += m.end()
                length = lens[0] * mult * s["unit"] / self.beat
                pos, tie = self.tie(text, pos)
                if pending_broken is not None:
                    length *= pending_broken
                    pending_broken = None
                self.add(voice, s, pitches, length, tie)
                last = (length, voice.events[-1])
                continue
            m = NOTE_RE.match(text, pos)
            if m:
                pitch = self.note_pitch(m.group(1), m.group(2), m.group(3), s)
                length = parse_length(m.group(4)) * s["unit"] / self.beat
                pos = m.end()
                pos, tie = self.tie(text, pos)
                if pending_broken is not None:
                    length *= pending_broken
                    pending_broken = None
                self.add(voice, s, [pitch], length, tie)
                last = (length, voice.events[-1])
                continue
            m = REST_RE.match(text, pos)
            if m:
                length = parse_length(m.group(2)) * s["unit"] / self.beat
                if pending_broken is not None:
                    length *= pending_broken
                    pending_broken = None
                if s["tie"] is not None:
                    self.fail("a tie into a rest")
                self.add(voice, s, [], length, False)
                last = (length, voice.events[-1])
                pos = m.end()
                continue
            m = re.match(r"Z(\d*)", text[pos:])
            if m:
                bars = int(m.group(1) or 1)
                length = s["meter"] * bars / self.beat
                self.add(voice, s, [], length, False)
                pos += m.end()
                continue
            self.fail(f"cannot read {text[pos:pos + 12]!r}")
        if pending_broken is not None:
            self.fail("broken rhythm at the end of a line")

    @staticmethod
    def tie(text, pos):
        if pos < len(text) and text[pos] == "-":
            return pos + 1, True
        return pos, False


def parse_file(path: str) -> Tune:
    with open(path, encoding="utf-8") as f:
        return Parser(path, f.read()).parse()


# ---------------------------------------------------------------- arrangement

def voicing_near(root, intervals, prev):
    """Chord notes around the tenor register, close to the previous chord."""
    pcs = [(root + i) % 12 for i in intervals]
    if len(pcs) > 3:
        pcs = [pcs[0], pcs[1], pcs[3]] if len(pcs) == 4 else pcs[:3]  # drop the fifth of sevenths
    best, best_cost = None, None
    for inv in range(len(pcs)):
        order = pcs[inv:] + pcs[:inv]
        for low in range(45, 57):
            if low % 12 != order[0]:
                continue
            notes = [low]
            for pc in order[1:]:
                n = notes[-1] + 1
                while n % 12 != pc:
                    n += 1
                notes.append(n)
            if notes[-1] > 64:
                continue
            center = sum(notes) / len(notes)
            cost = abs(center - (sum(prev) / len(prev) if prev else 53))
            if best_cost is None or cost < best_cost:
                best, best_cost = notes, cost
    return best


def bass_note(pc, fifth=False, root=None):
    if fifth:
        pc = (root + 7) % 12
    return 36 + pc  # C2 .. B2


def pattern_slots(pattern: str):
    slots, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        i += 1
        mult = ""
        while i < len(pattern) and pattern[i].isdigit():
            mult += pattern[i]
            i += 1
        slots.append((c, int(mult or 1)))
    return slots


DEFAULT_GCHORD = {F(2, 4): "fc", F(3, 4): "fzczcz", F(4, 4): "fzczfzcz", F(6, 8): "fzcfzc",
                  F(2, 2): "fzcz", F(9, 8): "fzcfzcfzc", F(12, 8): "fzcfzcfzcfzc", F(3, 8): "fcc"}


def at_time(items, t, default):
    value = default
    for time, v in items:
        if time <= t:
            value = v
        else:
            break
    return value


def drum_layers(tune: Tune, melody: Voice):
    """Drum events of the per-bar drum patterns of the first voice."""
    layers = []
    bars = melody.bar_starts + [melody.end]
    for layer in ("drum", "hats"):
        if not melody.drums[layer]:
            continue
        events = []
        for b in range(len(bars) - 1):
            start, end = bars[b], bars[b + 1]
            if end <= start or not at_time(melody.drumon, start, False):
                continue
            pattern_keys = at_time(melody.drums[layer], start, None)
            if pattern_keys is None:
                continue
            pattern, keys = pattern_keys
            meter = at_time(melody.meters, start, parse_meter(tune.fields["M"]))
            bar_len = meter / tune.beat
            slots = pattern_slots(pattern)
            unit = bar_len / sum(m for _, m in slots)
            t = start if end - start >= bar_len else end - bar_len
            hit = 0
            for k, (c, mult) in enumerate(slots):
                length = unit * mult
                for c2, m2 in slots[k + 1:]:
                    if c2 != "z":
                        break
                    length += unit * m2
                if c == "d":
                    if start <= t < end:
                        events.append(Event(t, min(length, end - t), [keys[hit]], b))
                    hit += 1
                t += unit * mult
        layers.append(events)
    return layers


def accompaniment(tune: Tune, melody: Voice):
    """Bass and chord events drawn from the chord symbols of the first voice."""
    if not melody.chords:
        return [], []
    bass, chords = [], []
    prev_voicing = None
    bars = melody.bar_starts + [melody.end]
    for b in range(len(bars) - 1):
        start, end = bars[b], bars[b + 1]
        if end <= start:
            continue
        meter = at_time(melody.meters, start, parse_meter(tune.fields["M"]))
        bar_len = meter / tune.beat
        if not at_time(melody.comp, start, True):
            continue
        pattern = at_time(melody.gchords, start, DEFAULT_GCHORD.get(meter))
        if pattern is None:
            raise SourceError(f"{tune.path}: no accompaniment pattern for meter {meter}")
        slots = pattern_slots(pattern)
        unit = bar_len / sum(m for _, m in slots)
        t = start if end - start >= bar_len else end - bar_len  # a pickup bar ends on the beat
        f_count = 0
        for k, (c, mult) in enumerate(slots):
            # A sound lasts through the rests that follow it in the pattern.
            length = unit * mult
            for c2, m2 in slots[k + 1:]:
                if c2 != "z":
                    break
                length += unit * m2
            if t >= start and t < end:
                sym = at_time(melody.chords, t, None)
                if sym is not None:
                    root, intervals, bass_pc = sym
                    length = min(length, end - t)
                    if c in "fb":
                        use_fifth = f_count % 2 == 1 and bass_pc == root
                        bass.append(Event(t, length, [bass_note(bass_pc, use_fifth, root)], b))
                        f_count += 1
                    if c in "cb":
                        prev_voicing = voicing_near(root, intervals, prev_voicing)
                        chords.append(Event(t, length, prev_voicing, b))
                    if c in "ghijGHIJ":
                        # Arpeggios run over the chord in root position from the third octave.
                        idx = "ghij".index(c.lower())
                        tones = [48 + root + i for i in intervals]
                        note = tones[idx % len(tones)] + 12 * (idx // len(tones)) - (12 if c.isupper() else 0)
                        chords.append(Event(t, length, [note], b))
            t += unit * mult
    return bass, chords


# ---------------------------------------------------------------- sheet lines

def slice_events(events, start, end):
    return [e for e in events if start <= e.start < end]


def sub_line(events, bar_starts, p_start, p_end, instrument):
    """Score text of one accompaniment line inside a paragraph."""
    evs = slice_events(events, p_start, p_end)
    bars: dict[int, list] = {}
    t = p_start
    bar_of = lambda time: max(i for i, b in enumerate(bar_starts) if b <= time) if bar_starts else 0
    for e in evs:
        if e.start > t:
            bars.setdefault(bar_of(t), []).append(letters(e.start - t, REST_LETTERS))
        if e.pitches:
            text = sound_text(e.pitches, instrument) + "[" + letters(e.length, LENGTH_LETTERS) + "]"
        else:
            text = letters(e.length, REST_LETTERS)
        bars.setdefault(bar_of(e.start), []).append(text)
        t = e.start + e.length
    if not bars:
        bars[0] = [letters(p_end - p_start, REST_LETTERS)]
    return ";".join(",".join(bars[k]) for k in sorted(bars))


def main_line(events, bar_starts, p_start, p_end, base, instrument, where):
    """Tiles of the first voice inside a paragraph."""
    evs = slice_events(events, p_start, p_end)
    if not evs or evs[0].start != p_start:
        raise SourceError(f"{where}: the first voice must start the paragraph")
    if (p_end - p_start) % base:
        raise SourceError(f"{where}: the paragraph lasts {p_end - p_start} beats, no whole number of periods of {base}")
    # Tile starts: every period boundary on which an event begins.
    starts = sorted({e.start for e in evs if (e.start - p_start) % base == 0} | {p_start})
    starts.append(p_end)
    bar_of = lambda time: max(i for i, b in enumerate(bar_starts) if b <= time)
    out: dict[int, list] = {}
    for s, e in zip(starts, starts[1:]):
        inside = [ev for ev in evs if s <= ev.start < e]
        notes = [ev for ev in inside if ev.pitches]
        span = e - s
        scores = []
        first = inside[0]
        if not notes:
            # A rest in the melody: silent short tiles, the accompaniment goes on.
            for k in range(int(span / base)):
                scores.append(letters(base, REST_LETTERS))
        elif len(inside) == 1 or (len(notes) == 1 and notes[0] is first):
            scores.append(sound_text(first.pitches, instrument) + "[" + letters(span, LENGTH_LETTERS) + "]")
        elif (span == base and len(notes) == 2 and notes[0] is first and notes[1].start == s + base / 2):
            for ev in notes:
                scores.append(sound_text(ev.pitches, instrument) + "[" + letters(base / 2, LENGTH_LETTERS) + "]")
        else:
            if not first.pitches and span > base:
                raise SourceError(f"{where}: a long tile at beat {s} would start silent; tie or rewrite")
            for steps, sep in COMPLEX_STEPS:
                step = span / steps
                if all((ev.start - s) % step == 0 for ev in notes):
                    break
            else:
                raise SourceError(f"{where}: notes at beat {s} fit no complex step")
            parts = [""] * steps
            for ev in notes:
                parts[int((ev.start - s) / step)] = sound_text(ev.pitches, instrument).strip("()")
            while parts and parts[-1] == "":
                parts.pop()
            scores.append(sep.join(parts) + "[" + letters(span, LENGTH_LETTERS) + "]")
        out.setdefault(bar_of(s), []).extend(scores)
    return ";".join(",".join(out[k]) for k in sorted(out))


def fmt_number(x: F):
    return int(x) if x.denominator == 1 else float(x)


def to_sheet(tune: Tune) -> dict:
    melody = tune.voices[0]
    if not melody.paragraphs or melody.paragraphs[0][0] != 0:
        raise SourceError(f"{tune.path}: the first voice must open with %%kf-para")
    bass, chords = accompaniment(tune, melody)
    lines = []  # (instrument name, events, bar starts, drum?)
    for v in tune.voices[1:]:
        lines.append((v.name or "piano", v.events, v.bar_starts))
    if bass:
        lines.append(("bass", bass, melody.bar_starts))
    if chords:
        lines.append(("piano", chords, melody.bar_starts))
    for events in drum_layers(tune, melody):
        lines.append(("drums", events, melody.bar_starts))
    musics = []
    paras = melody.paragraphs + [(melody.end, None, None)]
    for idx, ((p_start, base, line_no), (p_end, _, _)) in enumerate(zip(paras, paras[1:])):
        where = f"{tune.path}: paragraph {idx + 1} (line {line_no})"
        instruments = [melody.name or "piano"] + [name for name, _, _ in lines]
        scores = [main_line(melody.events, melody.bar_starts, p_start, p_end, base,
                            normalise_instrument(instruments[0]), where)]
        for name, events, bar_starts in lines:
            try:
                scores.append(sub_line(events, bar_starts, p_start, p_end, normalise_instrument(name)))
            except SourceError as e:
                raise SourceError(f"{where}: {name}: {e}")
        musics.append({"id": idx + 1, "baseBeats": fmt_number(base), "instruments": instruments, "scores": scores})
    return {"baseBpm": tune.bpm, "musics": musics}


def sheet_json(sheet: dict) -> str:
    return json.dumps(sheet, ensure_ascii=False, indent=2) + "\n"


if __name__ == "__main__":
    try:
        for p in sys.argv[1:]:
            print(sheet_json(to_sheet(parse_file(p))))
    except SourceError as e:
        print(e, file=sys.stderr)
        sys.exit(1)
