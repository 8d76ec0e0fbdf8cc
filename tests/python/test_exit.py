"""The process ends cleanly when the interpreter exits while a daemon thread
is inside a long command."""
import os
import subprocess
import sys
import textwrap

import pytest

# Each starts a daemon thread on a long command, waits until it is surely
# inside it, and lets the interpreter end; the thread prints "returned"
# should the command end first.
COMMANDS = {
    "step": "s.step(100000)",
    "step with progress": "s.step(100000, progress=lambda done, n: inside.set())",
    "velocity": "s.velocity(np.zeros((3000000, 3)))",
    "apply": "s.apply(rows=50, cols=50, rings=40)",
    "wall leak": "s.wall_leak(1000)",
}


def run_python(code, timeout=120):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout)


@pytest.mark.parametrize("command", COMMANDS.values(), ids=list(COMMANDS))
def test_interpreter_exits_cleanly_with_a_daemon_thread_inside_a_command(command):
    done = run_python(f"""
        import threading, time
        import numpy as np
        import quarnel
        s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
        inside = threading.Event()
        def work():
            inside.set()
            {command}
            print("returned", flush=True)
        threading.Thread(target=work, daemon=True).start()
        inside.wait()
        time.sleep(0.3)
        print("exiting", flush=True)
        """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["exiting"] and "terminate" not in done.stderr

