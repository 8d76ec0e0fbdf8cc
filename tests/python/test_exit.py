"""The process ends cleanly however it ends: the interpreter exiting while a
daemon thread is inside a long command, and memory running out under an
address-space limit (a MemoryError, or the size refusal naming the field,
never an abort)."""
import os
import resource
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
    # Enough frames that the points take seconds even on many threads.
    "velocity": "s.apply(rings=400, rows=3, cols=3); s.velocity(np.zeros((3000000, 3)))",
    "apply": "s.apply(rows=50, cols=50, rings=40)",
    "wall leak": "s.wall_leak(1000)",
}


def run_python(code, timeout=120, limit=None):
    def limited():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout, preexec_fn=limited)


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


@pytest.mark.skipif(os.environ.get("QUARNEL_SANITIZED") == "1",
                    reason="AddressSanitizer reserves more address space than any limit here")
def test_a_study_under_an_address_space_limit_gets_memory_error():
    # The room the interpreter and numpy take here, then limits from there
    # up to past what the study needs: each gets its refusal, none aborts.
    code = """
        import quarnel
        print(int([l.split()[1] for l in open("/proc/self/status") if l.startswith("VmPeak")][0]) * 1024)
        """
    base = int(run_python(code).stdout)
    code += """
        try:
            quarnel.Study(rows=30, cols=30)
            print("made")
        except (MemoryError, ValueError) as e:
            print(type(e).__name__)
        """
    seen = set()
    for extra in range(0, 72, 4):
        done = run_python(code, limit=base + extra * 2**20)
        # The limit is below what the import itself needs here: the module, or a
        # library it loads (libgcc_s, say), could not be mapped.
        if done.returncode != 0 and ("ImportError" in done.stderr or
                                     ("quarnel" in done.stderr and "import" in done.stderr)):
            continue
        # Or so close to it that the interpreter could not read its own status
        # (nothing printed yet): the study was never reached.
        if done.returncode != 0 and not done.stdout.strip():
            continue
        assert done.returncode == 0, (extra, done.returncode, done.stderr)
        seen.add(done.stdout.split()[-1])
    assert "MemoryError" in seen, seen
