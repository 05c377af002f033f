"""The Dask batch (examples/dask_convert.py) on a scheduler and two
workers of this machine, started with this interpreter on 127.0.0.1 and
stopped by the test: 200 generated pictures in nested folders, each output
against the tool's conversion of the same picture, and the report.

Environment: PIC2CGM_TOOL, PIC2CGM_MAKE_PICTURES, PIC2CGM_DASK_SCRIPT.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

TOOL = os.environ["PIC2CGM_TOOL"]
SCRIPT = os.environ["PIC2CGM_DASK_SCRIPT"]
SIGNATURE = bytes([0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44])
# Every wait of the test is bounded; the processes also stop themselves
# (the scheduler when idle, the workers when the scheduler is gone) should
# the test itself be killed.
START_TIMEOUT = 60
BATCH_TIMEOUT = 180


def start(args, log):
    return subprocess.Popen(
        [sys.executable, "-m"] + args, stdout=log, stderr=subprocess.STDOUT, start_new_session=True
    )


def stop(process):
    """Stops a process and its children (a worker's nanny and worker)."""
    if process.poll() is not None:
        return
    os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=15)


@pytest.fixture(scope="module")
def scheduler(tmp_path_factory):
    """The address of a scheduler with two workers."""
    from dask.distributed import Client

    folder = tmp_path_factory.mktemp("cluster")
    log = open(folder / "cluster.log", "w")
    address_file = folder / "scheduler.json"
    common = ["--no-dashboard"]
    processes = [
        start(
            ["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0", "--scheduler-file",
             str(address_file), "--idle-timeout", "120"] + common,
            log,
        )
    ]
    try:
        deadline = time.monotonic() + START_TIMEOUT
        while not address_file.exists() or not address_file.read_text().strip().endswith("}"):
            assert processes[0].poll() is None, (folder / "cluster.log").read_text()
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        address = json.loads(address_file.read_text())["address"]
        for i in range(2):
            processes.append(
                start(
                    ["distributed.cli.dask_worker", address, "--host", "127.0.0.1", "--nthreads", "2",
                     "--death-timeout", "30", "--local-directory", str(folder / f"worker-{i}")] + common,
                    log,
                )
            )
        with Client(address, timeout=f"{START_TIMEOUT}s") as client:
            client.wait_for_workers(2, timeout=START_TIMEOUT)
        yield address
    finally:
        for process in reversed(processes):
            stop(process)
        log.close()


def run_batch(address, *args):
    return subprocess.run(
        [sys.executable, SCRIPT, "--scheduler", address] + list(args),
        capture_output=True,
        timeout=BATCH_TIMEOUT,
    )


def read_report(path):
    lines = [json.loads(line) for line in Path(path).read_text().splitlines()]
    for line in lines:
        assert set(line) == {"input", "output", "status", "message", "bytesIn", "bytesOut", "ms"}
    return {line["input"]: line for line in lines}


def tool_output(picture: Path, work: Path, *options):
    out = work / "tool-output"
    done = subprocess.run([TOOL, "convert"] + list(options) + [str(picture), "-o", str(out)], capture_output=True)
    assert done.returncode == 0, done.stderr
    return out.read_bytes()


def is_picture(path: Path):
    return path.read_bytes()[: len(SIGNATURE)] == SIGNATURE


def test_a_batch_of_200_pictures_gives_what_the_tool_gives(scheduler, tmp_path):
    pictures = tmp_path / "in"
    subprocess.run([os.environ["PIC2CGM_MAKE_PICTURES"], "batch", "200", str(pictures)], check=True)
    outputs = tmp_path / "out"
    report = tmp_path / "report.jsonl"
    done = run_batch(scheduler, "--form", "svg", "--report", str(report), str(pictures), str(outputs))
    assert done.returncode == 0, done.stderr.decode()

    found = sorted(p for p in pictures.rglob("*") if p.is_file())
    lines = read_report(report)
    assert sorted(lines) == sorted(str(p) for p in found)
    converted = 0
    for path in found:
        line = lines[str(path)]
        assert line["bytesIn"] == path.stat().st_size
        if not is_picture(path):
            assert (line["output"], line["status"]) == (None, -1)
            assert "not a PIC picture" in line["message"]
            continue
        expected_output = outputs / path.relative_to(pictures).with_suffix(".svg")
        assert (line["output"], line["status"], line["message"]) == (str(expected_output), 0, "")
        written = expected_output.read_bytes()
        assert line["bytesOut"] == len(written) and line["ms"] >= 0
        assert written == tool_output(path, tmp_path, "--format", "svg")
        converted += 1
    assert converted == 200
    # Nothing but the outputs: no temporary file left beside them.
    assert sorted(p for p in outputs.rglob("*") if p.is_file()) == sorted(
        outputs / p.relative_to(pictures).with_suffix(".svg") for p in found if is_picture(p)
    )


def test_failures_collisions_and_a_resumed_batch(scheduler, tmp_path):
    sample = Path(os.environ["PIC2CGM_SAMPLES_DIR"]) / "chart.pic"
    pictures = tmp_path / "in"
    (pictures / "a").mkdir(parents=True)
    shutil.copyfile(sample, pictures / "a" / "chart.pic")
    shutil.copyfile(Path(os.environ["PIC2CGM_SAMPLES_DIR"]) / "fan.pic", pictures / "a" / "chart.dat")
    (pictures / "a" / "cut.pic").write_bytes(sample.read_bytes()[:300])
    # The output folder inside the input folder, with a picture in it that
    # the batch did not write: never an input, never replaced.
    outputs = pictures / "out"
    (outputs / "a").mkdir(parents=True)
    shutil.copyfile(sample, outputs / "a" / "old.pic")
    report = tmp_path / "report.jsonl"
    done = run_batch(scheduler, "--form", "portable", "--report", str(report), str(pictures), str(outputs))
    assert done.returncode == 1
    lines = read_report(report)
    assert sorted(lines) == [str(pictures / "a" / n) for n in ("chart.dat", "chart.pic", "cut.pic")]

    first = lines[str(pictures / "a" / "chart.dat")]
    assert first["status"] == 0 and first["output"] == str(outputs / "a" / "chart.cgm")
    assert (outputs / "a" / "chart.cgm").read_bytes() == tool_output(pictures / "a" / "chart.dat", tmp_path)
    second = lines[str(pictures / "a" / "chart.pic")]
    assert (second["status"], second["output"]) == (-1, None)
    assert "already written by an earlier input" in second["message"]
    cut = lines[str(pictures / "a" / "cut.pic")]
    tool = subprocess.run([TOOL, "convert", str(pictures / "a" / "cut.pic"), "-o", str(tmp_path / "x.cgm")],
                          capture_output=True)
    assert "pic2cgm: " + cut["message"] == tool.stderr.decode().splitlines()[-1]
    assert cut["status"] == 0x9D04 and cut["output"] is None
    assert (outputs / "a" / "old.pic").read_bytes() == sample.read_bytes()

    # Run again with --skip-existing: the converted picture is left alone.
    before = (outputs / "a" / "chart.cgm").stat().st_mtime_ns
    again = tmp_path / "again.jsonl"
    done = run_batch(scheduler, "--skip-existing", "--report", str(again), str(pictures), str(outputs))
    resumed = read_report(again)
    assert "skipped" in resumed[str(pictures / "a" / "chart.dat")]["message"]
    assert (outputs / "a" / "chart.cgm").stat().st_mtime_ns == before
    assert resumed[str(pictures / "a" / "cut.pic")]["status"] == 0x9D04
