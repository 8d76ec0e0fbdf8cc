"""pip builds a wheel of the sources (pyproject.toml, setup.py driving CMake)
without the network, a fresh venv installs it, and the installed module,
imported without PYTHONPATH and away from the sources, gives the batch
driver's velocity bit for bit."""
import json
import os
import shutil
import subprocess
import sys


def test_wheel_builds_installs_and_computes_in_a_fresh_venv(tmp_path):
    source, root = tmp_path / "source", os.environ["QUARNEL_SOURCE_DIR"]

    # The sources alone, without the build folders beside them.
    def ignored(folder, names):
        at_root = os.path.samefile(folder, root)
        return [n for n in names if n in (".git", "__pycache__", ".pytest_cache") or (at_root and n.startswith("build"))]

    shutil.copytree(root, source, ignore=ignored)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True, env=env,
                   timeout=120)
    pip = [str(venv / "bin" / "python"), "-m", "pip", "--disable-pip-version-check", "--no-cache-dir"]
    dist = tmp_path / "dist"
    done = subprocess.run(pip + ["wheel", "--no-build-isolation", "--no-index", "--no-deps", "-w", str(dist),
                                 str(source)], env=env, capture_output=True, text=True, timeout=1500)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    wheels = list(dist.glob("quarnel-*.whl"))
    assert len(wheels) == 1, wheels
    # numpy, the declared dependency, is Debian's, seen through the system site.
    done = subprocess.run(pip + ["install", "--no-index", str(wheels[0])], env=env, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]

    code = ("import quarnel; s = quarnel.Study(); s.step(25); print(quarnel.__file__); print(quarnel.__version__); "
            "print(','.join(quarnel.shortest_text(x) for x in s.velocity([['0.1', '0.05', '0.02']])[0]))")
    done = subprocess.run([str(venv / "bin" / "python"), "-c", code], env=env, capture_output=True, text=True,
                          timeout=300, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    path, version, velocity = done.stdout.split("\n")[:3]
    assert path.startswith(str(venv)), path
    batch_version = subprocess.run([os.environ["QUARNEL_BATCH"], "--version"], capture_output=True, text=True,
                                   timeout=60).stdout.split("\n")[0]
    assert batch_version == "quarnel-batch " + version
    batch = subprocess.run([os.environ["QUARNEL_BATCH"], "--steps", "25", "--velocity", "0.1,0.05,0.02", "--format",
                            "json"], capture_output=True, text=True, timeout=300)
    assert batch.returncode == 0, batch.stderr
    assert velocity.split(",") == json.loads(batch.stdout)["velocity"]
