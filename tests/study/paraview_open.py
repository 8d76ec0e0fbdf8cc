"""The script a series is written with, run by Debian's pvbatch (on an
Xvfb server of its own: Debian's ParaView renders through X): a series with a streamline
and a grid opens coloured by Speed in a picture that is not empty and whose
frames' front corners are not coloured as still fluid; coloured by |V| (0 at
the corners) the same check finds them so, which shows it sees the fault.

usage: paraview_open.py QUARNEL_BATCH PARAVIEW_CHECK OUTPUT_FOLDER

Exit status 77 (a skipped test) when pvbatch or Xvfb is missing. The
pictures are kept in OUTPUT_FOLDER for a look.
"""
import os
import shutil
import subprocess
import sys
import tempfile

BATCH, CHECK, OUTPUT = sys.argv[1:4]
for tool in ("pvbatch", "Xvfb"):
    if shutil.which(tool) is None:
        print(tool, "is missing (Debian's paraview, python3-paraview and xvfb)")
        sys.exit(77)


def start_x_server():
    # An X server of its own on a display it chooses itself (-displayfd), so
    # that tests started at the same moment never share or race for one.
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number.decode().strip()


failures = []
with tempfile.TemporaryDirectory() as folder:
    subprocess.run([BATCH, "--rings", "8", "--rows", "3", "--cols", "3", "--streamline", "0.05,0.01,0.02,0.8,0.02",
                    "--vtp-series", "ser", "--grid", "30,9,9", "--steps", "6"], cwd=folder, check=True,
                   capture_output=True, timeout=300)
    script = os.path.join(folder, "ser", "open_in_paraview.py")
    if not os.path.isfile(script):
        sys.exit("the series has no open_in_paraview.py")
    os.makedirs(OUTPUT, exist_ok=True)
    server, display = start_x_server()
    try:
        for array, expected in (("Speed", 0), ("|V|", 3)):
            picture = os.path.join(OUTPUT, "paraview_%s.png" % ("speed" if array == "Speed" else "magnitude"))
            # Debian's pvbatch 5.11 fails its own test of the X display now and
            # then ("bad X server connection") on a server that is there.
            done = subprocess.run(["pvbatch", "--disable-xdisplay-test", CHECK, script, os.path.join(folder, "ser"), picture, array],
                                  capture_output=True, text=True, timeout=240, env=dict(os.environ, DISPLAY=display))
            said = [line for line in done.stdout.splitlines() if line.strip()]
            print(array + ":", " / ".join(said))
            if done.returncode != expected:
                errors = [line for line in done.stderr.splitlines() if "ERR|" in line or "Error" in line]
                failures.append("coloured by %s: status %d, not %d\n%s\n%s" %
                                (array, done.returncode, expected, done.stdout, "\n".join(errors[:20])))
    finally:
        server.terminate()
        server.wait(timeout=30)
for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
