"""Runs the reader program over damaged .xls workbooks and counts the sanitizers' reports.

Usage: fuzz_xls.py <velm-reader> <mutants> <seed>; see fuzz-xls.sh. Runs VELM_JOBS readers at once
(default 3).
"""
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

REPORT_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def seed_workbooks(folder):
    """Small .xls files the office suite writes: texts (Cyrillic), numbers, dates, empty cells, and
    formulas of every kind of result."""
    office = shutil.which("soffice") or shutil.which("libreoffice")
    if not office:
        sys.exit("soffice is needed to write the seed workbooks (scripts/install-deps.sh installs it)")
    sources = []
    for n, rows in enumerate((12, 300)):
        path = os.path.join(folder, "seed%d.csv" % n)
        with open(path, "w", encoding="utf-8") as f:
            f.write("Кадастровый номер,Площадь,Дата,Адрес,Пусто\n")
            for r in range(rows):
                f.write('61:44:%d:%d,%s,%02d.%02d.20%02d,"г. Ростов-на-Дону, ул. Ёлочная, %d",\n'
                        % (r // 7, r + 1, r * 1.25 + 0.1, r % 28 + 1, r % 12 + 1, r % 30, r))
        sources.append(path)
    profile = tempfile.mkdtemp(prefix="fuzz-office-")
    subprocess.run([office, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                    "--infilter=CSV:44,34,76", "--convert-to", "xls", "--outdir", folder] + sources,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(profile, ignore_errors=True)
    seeds = []
    for path in sources:
        with open(path[:-4] + ".xls", "rb") as f:
            seeds.append(f.read())
    # The workbooks of formulas the tests read, whose results the reader takes from their records.
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "excel", "import", "data")
    for name in ("formulas.xls", "formula-long-text.xls"):
        with open(os.path.join(data, name), "rb") as f:
            seeds.append(f.read())
        shutil.copy(os.path.join(data, name), os.path.join(folder, "seed%d.xls" % (len(seeds) - 1)))
    return seeds


def mutate(base, rnd):
    data = bytearray(base)
    n = len(data)
    kind = rnd.randrange(4)
    if kind == 0:
        for _ in range(rnd.randint(1, 8)):
            data[rnd.randrange(n)] = rnd.randrange(256)
    elif kind == 1:
        del data[rnd.randrange(n):]
    elif kind == 2:
        at = rnd.randrange(n)
        data[at:at + 64] = bytes(len(data[at:at + 64]))
    else:
        src, dst = rnd.randrange(n), rnd.randrange(n)
        length = min(200, n - src, n - dst)
        data[dst:dst + length] = data[src:src + length]
    return bytes(data)


def inside_freexl(text):
    """Whether the report's innermost frame of the program's own binaries is the freexl library's:
    a fault of the library, which ends the reader only."""
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("#") and " in __interceptor_" not in line and "libsanitizer" not in line:
            return "libfreexl" in line
    return False


def run_reader(reader, path, results):
    """How the reader ended on `path`, and what it wrote to its standard error. The reader writes
    its records to descriptor 3, here the file `results`."""
    try:
        run = subprocess.run(["sh", "-c", 'exec "$@" 3>"$0"', results, reader, str(os.getpid()), "xls", path],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    except subprocess.TimeoutExpired:
        return "timeout", ""
    text = run.stderr.decode("utf-8", "replace")
    if run.returncode != 0:
        return "status %d" % run.returncode, text
    # The reader's last record: the end of the sheet ('E'), or its message.
    with open(results, "rb") as f:
        f.seek(0, os.SEEK_END)
        f.seek(max(0, f.tell() - 1))
        return ("read through" if f.read() == b"E" else "refused with a message"), text


def main():
    reader, mutants, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    jobs = int(os.environ.get("VELM_JOBS", "3"))
    rnd = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="fuzz-xls-")
    results = os.path.join(folder, "results")
    ends = {}
    reports = []
    try:
        seeds = seed_workbooks(folder)
        for n in range(len(seeds)):
            end, _ = run_reader(reader, os.path.join(folder, "seed%d.xls" % n), results)
            if end != "read through":
                sys.exit("the seed workbook seed%d.xls is not read: %s" % (n, end))
        # The mutants are made in order from the one random stream, whatever the number of workers.
        made = [(i, mutate(seeds[i % len(seeds)], rnd)) for i in range(mutants)]

        def one(job):
            i, data = job
            path = os.path.join(folder, "m%d.xls" % i)
            with open(path, "wb") as f:
                f.write(data)
            end, text = run_reader(reader, path, path + ".results")
            kept = None
            if any(mark in text for mark in REPORT_MARKS):
                kept = os.path.join(tempfile.gettempdir(), "fuzz-xls-report-%d.xls" % i)
                shutil.copy(path, kept)
                with open(kept + ".txt", "w", encoding="utf-8") as f:
                    f.write(text)
            os.remove(path)
            os.remove(path + ".results")
            return end, kept, text

        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for end, kept, text in pool.map(one, made):
                ends[end] = ends.get(end, 0) + 1
                if kept:
                    reports.append((kept, inside_freexl(text), text.strip().splitlines()[0:3]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("mutants: %d (seed %d)" % (mutants, seed))
    print("reader ends: " + ", ".join("%s: %d" % kv for kv in sorted(ends.items())))
    in_library = sum(1 for _, freexl, _ in reports if freexl)
    print("sanitizer reports: %d (%d inside libfreexl, ending the reader only)" % (len(reports), in_library))
    for kept, freexl, lines in reports[:20]:
        print("  %s%s: %s" % (kept, " (libfreexl)" if freexl else "", " | ".join(lines)))
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())
