#!/usr/bin/env bash
# Fails when an identifier in a folder the project named in English carries
# one of the German words of the glossary (docs/glossary.md) or of the verbs
# helpers were once named with ("Laufe", "Baue" …). Allowed are the system's
# own names wherever they are used (an identifier that the system's folders
# use too: `VerweilKnopf`, `StartLaden`, `MerkdateiName`), the names the
# system's own files carry, and every comment and string literal, since the
# texts the user sees and the log shows are German.
#   scripts/check-english-names.sh [FOLDER...]   (default: the English folders)
set -euo pipefail
cd "$(dirname "$0")/.."

python3 - "$@" <<'PY'
import os, re, sys

# The English folders, and the system's own, whose names are the allowed ones.
ENGLISH = sys.argv[1:] or ["base", "engine", "protocol", "platform", "net", "view", "media",
                           "hosts", "server", "bench", "tests"]
SYSTEM = ["start", "school", "stoves", "device", "interaction", "content", "experience", "scenes"]

# Lower case, umlauts as the code spells them (ae, oe, ue, ss). Words that
# are English too ("hand", "stock", "info") are left out.
WORDS = set("""
ablauf anker antwort anzeige ausfall auswahl berechnet beschriftung bestand altbestand blick
blickpunkt ergebnis erlebnis faltung fehler fehlertext fertig feuer feuerwerk frage frist
wartefrist gnadenfrist haeppchen haende handmodell kennung klang klaenge knopf korb laden lauf
meldung merkdatei oefen pfad ordner verzeichnis pruefsumme rahmen restzeit richtig falsch
sanduhr schaltflaeche schule standbild steuerung stoecke stufe szene tafel verweil verweildauer
verweilziel zaehlstimme
laufe laufen baue bauen springe hoere zuruecksetzen warte pruefe setze zeige schritt richtung
sekunden ende bis faelle winkel gezeigt geber mindest trage wecker beschreibe endung reserviert
""".split())

comment_or_text = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
identifier = re.compile(r"\b[A-Za-z_][A-Za-z0-9_]*\b")
word = re.compile(r"[A-Z]?[a-z]+|[A-Z]+(?![a-z])")


def sources(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(root, name)


def code_of(path):
    with open(path, encoding="utf-8") as f:
        return comment_or_text.sub(lambda m: "\n" * m.group(0).count("\n"), f.read())


def german_words(name):
    """The German words of `name` outside a system name it starts with
    (`VerweilKnopfWithoutHitTest` is about the VerweilKnopf)."""
    words = word.findall(name)
    for n in range(len(words), 0, -1):
        if "".join(words[:n]) in allowed:
            words = words[n:]
            break
    return [w for w in words if w.lower() in WORDS]


allowed = set()
for folder in SYSTEM:
    for path in sources(folder):
        allowed.update(identifier.findall(code_of(path)))
        allowed.add(os.path.splitext(os.path.basename(path))[0])

faults = []
for folder in ENGLISH:
    for path in sources(folder):
        for number, line in enumerate(code_of(path).split("\n"), 1):
            for name in identifier.findall(line):
                if name in allowed:
                    continue
                german = german_words(name)
                if german:
                    faults.append(f"{path}:{number}: {name} ({', '.join(german)})")
for fault in faults:
    print(fault)
if faults:
    sys.exit(f"check-english-names: {len(faults)} German word(s) in English identifiers; "
             "name it in English, or use the system's own name")
print(f"check-english-names: the identifiers of {', '.join(ENGLISH)} are English")
PY
