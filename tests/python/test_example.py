"""The example of the user guide runs and draws its picture; cmake --install puts
a module that imports into the Python's site directory."""
import os
import subprocess
import sys

import matplotlib.image


def test_velocity_profile_example_writes_its_picture(tmp_path):
    script = os.path.join(os.environ["QUARNEL_SOURCE_DIR"], "examples", "velocity_profile.py")
    out = tmp_path / "profile.png"
    done = subprocess.run([sys.executable, script, str(out)], capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    picture = matplotlib.image.imread(out)
    assert picture.shape[:2] == (450, 750)
    # Not a blank canvas: the curves and the axes take many colours.
    assert len({tuple(px) for px in picture.reshape(-1, picture.shape[2])[::37]}) > 20


def test_installed_module_imports_and_computes(tmp_path):
    # Installed under a staging root (DESTDIR), the site directory's module
    # is imported alone, without the build tree on the path.
    done = subprocess.run([os.environ["QUARNEL_CMAKE"], "--install", os.environ["QUARNEL_BUILD_DIR"], "--component",
                           "python"], env={**os.environ, "DESTDIR": str(tmp_path)}, capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    site = str(tmp_path) + os.environ["QUARNEL_PYTHON_INSTALL_DIR"]
    assert any(name.startswith("quarnel.") and name.endswith(".so") for name in os.listdir(site))
    code = "import quarnel; s = quarnel.Study(); s.step(25); print(quarnel.__file__); print(s.velocity([[0.1, 0, 0]]))"
    done = subprocess.run([sys.executable, "-c", code], env={**os.environ, "PYTHONPATH": site}, capture_output=True,
                          text=True, timeout=120, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(site)
    assert "9.69131046e-01" in done.stdout  # the batch driver's 0.9691310456643249207
