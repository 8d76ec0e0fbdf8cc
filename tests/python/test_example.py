"""The example of the README runs and draws its picture."""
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
