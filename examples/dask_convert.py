#!/usr/bin/env python3
"""Converts every PIC picture under a folder on a Dask cluster, through the
pic2cgm package on the workers.

    dask_convert.py --scheduler ADDRESS [--form FORM] [options] INPUT_DIR OUTPUT_DIR

Every file under INPUT_DIR that begins with the PIC signature is a picture,
whatever its name. Its output goes under OUTPUT_DIR in the same relative
folder, named as the tool names it (the picture's name with the form's
extension: part/a.pic and part/a.dat both give part/a.svg, the later one
then refused), written whole: into a temporary file beside it, then
renamed. INPUT_DIR and OUTPUT_DIR must be on storage that every worker sees
under the same path; the client only lists names and writes the report.

The report has one JSON object a line per file found, written as each
picture ends:

    {"input": "in/a.pic", "output": "out/a.svg", "status": 0, "message": "",
     "bytesIn": 702, "bytesOut": 5120, "ms": 1.9}

status is 0 for a picture converted (or skipped with --skip-existing), the
filter's status for one it refused (the message is then the tool's failure
line without its "pic2cgm: "), and -1 for a file the batch did not convert
for another reason: no picture, unreadable, its output taken by an earlier
input or not writable, a form that could not be made of it. The exit
status is 0 when every picture was converted (or skipped), 1 when any was
not, 2 for a usage error. A summary goes to standard error.
"""

import argparse
import json
import os
import sys
import tempfile
import time
from pathlib import Path

FORM_EXTENSIONS = {"exact": ".cgm", "portable": ".cgm", "svg": ".svg", "pdf": ".pdf", "png": ".png"}
SIGNATURE_SIZE = 17
# Status of a file the batch did not convert for a reason of its own.
NOT_CONVERTED = -1


def record(input_path, output=None, status=0, message="", bytes_in=0, bytes_out=0, ms=0.0):
    """One line of the report."""
    return {
        "input": input_path,
        "output": output,
        "status": status,
        "message": message,
        "bytesIn": bytes_in,
        "bytesOut": bytes_out,
        "ms": round(ms, 3),
    }


def sniff(paths):
    """On a worker: for each path, (kind, size): the kind True when the
    file begins with the PIC signature, False when not, or the reason it
    cannot be read."""
    import pic2cgm

    kinds = []
    for path in paths:
        try:
            with open(path, "rb") as f:
                kinds.append((pic2cgm.is_pic(f.read(SIGNATURE_SIZE)), os.fstat(f.fileno()).st_size))
        except OSError as error:
            kinds.append((f"cannot read: {error.strerror}", 0))
    return kinds


def write_whole(path, data):
    """Writes `data` to `path` through a temporary file beside it, synced
    and renamed: a reader sees the old file or the whole new one."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".", suffix=".part")
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def convert_one(input_path, output, form, options):
    """On a worker: converts one picture and writes its output; its
    record in the report."""
    import pic2cgm

    start = time.perf_counter()

    def done(output_written, status, message, size, written):
        return record(input_path, output_written, status, message, size, written, (time.perf_counter() - start) * 1000)

    try:
        with open(input_path, "rb") as f:
            data = f.read()
    except OSError as error:
        return done(None, NOT_CONVERTED, f"{input_path}: cannot read: {error.strerror}", 0, 0)
    try:
        converted = pic2cgm.convert(data, form, name=input_path, **options)
    except pic2cgm.PicError as error:
        return done(None, error.status or NOT_CONVERTED, str(error), len(data), 0)
    try:
        write_whole(output, converted)
    except OSError as error:
        return done(None, NOT_CONVERTED, f"{output}: cannot write: {error.strerror}", len(data), 0)
    return done(output, 0, "", len(data), len(converted))


def convert_chunk(jobs, form, options):
    """On a worker: the records of the (input, output) pairs converted."""
    return [convert_one(input_path, output, form, options) for input_path, output in jobs]


def readable_name(path):
    """A path as valid UTF-8 for the report: each byte that is no UTF-8
    becomes U+FFFD, as the tool writes names."""
    return path.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def list_files(input_dir, output_dir, report):
    """Every file under input_dir in name order, leaving out output_dir
    when it lies inside; a folder that cannot be read is reported and
    passed over."""
    skip = os.path.realpath(output_dir)
    found = []

    def unreadable(error):
        name = readable_name(error.filename)
        report(record(name, None, NOT_CONVERTED, f"{name}: cannot read the folder: {error.strerror}"), "failed")

    for folder, dirs, files in os.walk(input_dir, onerror=unreadable):
        dirs[:] = sorted(d for d in dirs if os.path.realpath(os.path.join(folder, d)) != skip)
        found.extend(os.path.join(folder, name) for name in sorted(files))
    return found


def output_for(input_path, input_dir, output_dir, form):
    relative = Path(os.path.relpath(input_path, input_dir))
    return str(Path(output_dir) / relative.with_suffix(FORM_EXTENSIONS[form]))


def chunks(items, size):
    return [items[i : i + size] for i in range(0, len(items), size)]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", required=True, help="the Dask scheduler's address, tcp://HOST:8786")
    parser.add_argument("--form", choices=sorted(FORM_EXTENSIONS), default="portable", help="default: portable")
    parser.add_argument("--width", type=int, help="the width of a PNG in pixels (960)")
    parser.add_argument("--palette", help="a palette file, as the tool's --palette")
    parser.add_argument("--pic-codepage", type=int, choices=[437, 850], default=437)
    parser.add_argument("--text-encoding", choices=["none", "utf-8"], default="none")
    parser.add_argument("--skip-existing", action="store_true", help="leave pictures whose output exists")
    parser.add_argument("--report", default="-", help="the report's file (default: standard output)")
    parser.add_argument("--chunk", type=int, default=16, help="pictures a task converts (16)")
    parser.add_argument("input_dir")
    parser.add_argument("output_dir")
    arguments = parser.parse_args(argv)
    if not os.path.isdir(arguments.input_dir):
        parser.error(f"{arguments.input_dir}: not a folder")
    if arguments.width is not None and arguments.form != "png":
        parser.error("--width applies to a PNG (--form png)")
    if arguments.chunk < 1:
        parser.error("--chunk must be at least 1")
    return arguments


def conversion_options(arguments):
    options = {"code_page": arguments.pic_codepage, "utf8": arguments.text_encoding == "utf-8"}
    if arguments.width is not None:
        options["width"] = arguments.width
    if arguments.palette is not None:
        with open(arguments.palette, encoding="latin-1") as f:
            options["palette"] = f.read()
    return options


def run(arguments, client, report):
    """The batch: the files found, which of them are pictures, their
    conversions on the cluster. Each record goes to `report` with what
    became of the file: "converted", "skipped" or "failed"."""
    from dask.distributed import as_completed

    options = conversion_options(arguments)
    files = list_files(arguments.input_dir, arguments.output_dir, report)
    kinds = []
    for part in client.gather(client.map(sniff, chunks(files, 256), pure=False)):
        kinds.extend(part)
    jobs = []
    written = set()
    for path, (kind, size) in zip(files, kinds):
        name = readable_name(path)
        if kind is False:
            report(record(name, None, NOT_CONVERTED, f"{name}: not a PIC picture, skipped", size), "skipped")
            continue
        if kind is not True:
            report(record(name, None, NOT_CONVERTED, f"{name}: {kind}"), "failed")
            continue
        output = output_for(path, arguments.input_dir, arguments.output_dir, arguments.form)
        if os.path.realpath(output) in written:
            words = f"{name}: the output {readable_name(output)} was already written by an earlier input"
            report(record(name, None, NOT_CONVERTED, words, size), "failed")
            continue
        written.add(os.path.realpath(output))
        if arguments.skip_existing and os.path.exists(output):
            report(record(name, readable_name(output), 0, f"{name}: skipped, its output exists", size), "skipped")
            continue
        jobs.append((path, output))
    futures = client.map(convert_chunk, chunks(jobs, arguments.chunk), form=arguments.form, options=options, pure=False)
    for future in as_completed(futures):
        for line in future.result():
            line["input"] = readable_name(line["input"])
            line["message"] = readable_name(line["message"])
            if line["output"] is not None:
                line["output"] = readable_name(line["output"])
            report(line, "converted" if line["status"] == 0 else "failed")


def main(argv=None):
    arguments = parse_arguments(argv)
    from dask.distributed import Client

    out = sys.stdout if arguments.report == "-" else open(arguments.report, "w", encoding="utf-8")
    tally = {"converted": 0, "skipped": 0, "failed": 0}

    def report(line, outcome="failed"):
        out.write(json.dumps(line, ensure_ascii=False) + "\n")
        out.flush()
        tally[outcome] += 1

    try:
        with Client(arguments.scheduler, timeout="60s") as client:
            run(arguments, client, report)
    finally:
        if out is not sys.stdout:
            out.close()
    print(", ".join(f"{count} {outcome}" for outcome, count in tally.items()), file=sys.stderr)
    return 1 if tally["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
