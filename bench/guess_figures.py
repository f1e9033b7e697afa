#!/usr/bin/env python3
"""How well `plaintx import --codepage auto` guesses a file's encoding.

Usage: bench/guess_figures.py PLAINTX [CORPUS_DIR]

Re-encodes a paragraph of each language with Python's codecs into every DOS
code page that serves the language (and into UTF-8 and Windows-1252 where
they can hold it), imports each file and counts the guesses that are right.
With CORPUS_DIR (a folder with a MANIFEST.tsv whose notes name the encoding)
its files are counted too: a file is taken as 437 unless its notes say
UTF-8, 866, Windows-1252, or it is binary.
"""
import pathlib
import re
import subprocess
import sys
import tempfile

# Text written for this measurement, in the languages the DOS code pages
# serve; box drawing stands around some of it as DOS files had it.
TEXTS = {
    "English": "The program reads the whole file into memory before it starts, so a large file needs "
               "a machine with enough memory. Press any key to continue, or Escape to return to the menu.",
    "German": "Die Datei wird vollständig in den Speicher gelesen, bevor das Programm beginnt. Größere "
              "Dateien brauchen daher mehr Speicher. Drücken Sie eine Taste, um fortzufahren; für Hilfe F1.",
    "French": "Le programme lit le fichier entier en mémoire avant de commencer. Un fichier plus grand "
              "demande donc davantage de mémoire. Appuyez sur une touche pour continuer, ou Échap pour revenir.",
    "Portuguese": "O programa lê o arquivo inteiro na memória antes de começar. Um arquivo maior exige "
                  "mais memória. Pressione uma tecla para continuar, ou Esc para voltar ao menu principal.",
    "Icelandic": "Forritið les alla skrána inn í minnið áður en það byrjar. Stærri skrá þarf því meira "
                 "minni. Ýttu á einhvern hnapp til að halda áfram, eða á Esc til að fara aftur í valmyndina.",
    "Danish": "Programmet læser hele filen ind i hukommelsen, før det går i gang. En større fil kræver "
              "derfor mere hukommelse. Tryk på en tast for at fortsætte, eller på Esc for at vende tilbage.",
    "Polish": "Program wczytuje cały plik do pamięci, zanim zacznie pracę. Większy plik wymaga więc "
              "więcej pamięci. Naciśnij dowolny klawisz, aby kontynuować, lub Esc, aby wrócić do menu.",
    "Czech": "Program načte celý soubor do paměti dříve, než začne pracovat. Větší soubor proto "
             "potřebuje více paměti. Stiskněte libovolnou klávesu pro pokračování nebo Esc pro návrat.",
    "Lithuanian": "Programa įkelia visą failą į atmintį prieš pradėdama darbą. Didesniam failui reikia "
                  "daugiau atminties. Paspauskite bet kurį klavišą, kad tęstumėte, arba Esc, kad grįžtumėte.",
    "Turkish": "Program başlamadan önce dosyanın tamamını belleğe okur. Daha büyük bir dosya bu yüzden "
               "daha fazla bellek ister. Devam etmek için bir tuşa, ana menüye dönmek için Esc tuşuna basın.",
    "Russian": "Программа читает весь файл в память, прежде чем начать работу. Поэтому большому файлу "
               "нужно больше памяти. Нажмите любую клавишу, чтобы продолжить, или Esc, чтобы вернуться в меню.",
    "Greek": "Το πρόγραμμα διαβάζει ολόκληρο το αρχείο στη μνήμη πριν ξεκινήσει. Ένα μεγαλύτερο αρχείο "
             "χρειάζεται επομένως περισσότερη μνήμη. Πατήστε ένα πλήκτρο για να συνεχίσετε ή Esc για επιστροφή.",
    "Hebrew": "התוכנית קוראת את כל הקובץ לזיכרון לפני שהיא מתחילה לעבוד. לכן קובץ גדול יותר צריך יותר "
              "זיכרון. לחצו על מקש כלשהו כדי להמשיך, או על Esc כדי לחזור לתפריט הראשי של התוכנית.",
}

# The code pages each language is written in on DOS.
PAGES = {
    "English": [437], "German": [437, 850], "French": [437, 850, 863], "Portuguese": [850, 860],
    "Icelandic": [850, 861], "Danish": [850, 865], "Polish": [852], "Czech": [852], "Lithuanian": [775],
    "Turkish": [857], "Russian": [866, 855], "Greek": [737, 869], "Hebrew": [862],
}

BOX = "┌────────────────────────────────┐\r\n│ {} │\r\n└────────────────────────────────┘\r\n"


def lines(text, width=70):
    out, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            out.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return "\r\n".join(out + [line]) + "\r\n"


def guess(plaintx, path):
    r = subprocess.run([plaintx, "import", str(path), "-o", "-", "--format", "text"],
                       capture_output=True, text=True, errors="replace")
    m = re.search(r"taken as code page (\d+)", r.stderr)
    if "UTF-8 text" in r.stderr:
        return "UTF-8"
    if "Windows-1252 text" in r.stderr:
        return "1252"
    if "UTF-16" in r.stderr:
        return "UTF-16"
    return m.group(1) if m else "437"


def main():
    plaintx = sys.argv[1]
    rows = {}
    with tempfile.TemporaryDirectory() as tmp:
        for lang, text in TEXTS.items():
            body = lines(text)
            for framed in (False, True):
                doc = (BOX.format(lang.ljust(30)) if framed else "") + body * 3
                targets = [str(p) for p in PAGES[lang]] + ["UTF-8"]
                try:
                    doc.encode("cp1252")
                    targets.append("1252")
                except UnicodeEncodeError:
                    pass
                for target in targets:
                    codec = {"UTF-8": "utf-8", "1252": "cp1252"}.get(target, f"cp{target}")
                    if target == "1252" and framed:
                        continue  # Windows-1252 has no box drawing
                    try:
                        data = doc.encode(codec)
                    except UnicodeEncodeError:
                        continue
                    path = pathlib.Path(tmp) / f"{lang}-{target}-{int(framed)}.txt"
                    path.write_bytes(data)
                    got = guess(plaintx, path)
                    if max(data) < 0x80:
                        target = "437"  # ASCII files are DOS files
                    kind = target
                    right, total, wrong = rows.get(kind, (0, 0, []))
                    got_codec = {"UTF-8": "utf-8", "1252": "cp1252"}.get(got, f"cp{got}")
                    ok = got != target and data.decode(got_codec, errors="replace") == data.decode(codec)
                    rows[kind] = (right + (got == target), total + 1,
                                  wrong + ([] if got == target else [f"{lang}{' boxed' if framed else ''}: {got}"
                                                                       + (" (same text)" if ok else "")]))
    if len(sys.argv) > 2:
        corpus = pathlib.Path(sys.argv[2])
        for line in (corpus / "MANIFEST.tsv").read_text().splitlines()[1:]:
            name, notes = line.split("\t")[0], line.split("\t")[8]
            if name.startswith("binary/"):
                continue
            target = ("UTF-8" if "UTF-8" in notes else "866" if "866" in notes
                      else "1252" if "1252" in notes else "437")
            got = guess(plaintx, corpus / name)
            kind = "corpus " + target
            right, total, wrong = rows.get(kind, (0, 0, []))
            rows[kind] = (right + (got == target), total + 1, wrong + ([] if got == target else [f"{name}: {got}"]))
    print("(same text): the guess is another page that reads the file's bytes as the same characters.")
    print("| kind | guessed right | wrong (guess) |")
    print("|---|---|---|")
    for kind, (right, total, wrong) in sorted(rows.items()):
        print(f"| {kind} | {right} of {total} | {'; '.join(wrong)} |")


if __name__ == "__main__":
    main()
