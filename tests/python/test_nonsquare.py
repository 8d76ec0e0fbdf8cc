"""A tube lower than wide and longer than 1 (H = 0.3, W = 0.5, L = 1.3), where a
height taken for a width, or a length taken as 1, shows. The batch driver's
diagnostics and exports are checked against computations of this file that
share no code with them: numpy's Gauss-Legendre rules over the module's
velocity(), the walls' outward normals from their planes, the grid and frame
geometry from the tube's sides, and VTK's own readers."""
import decimal
import math
import numpy as np
import pytest

import quarnel
from conftest import assert_bits, bits, longs, run_batch

L, H, W, U = (np.longdouble(t) for t in ("1.3", "0.3", "0.5", "1.0"))
TUBE = ["--length", "1.3", "--height", "0.3", "--width", "0.5", "--rings", "8", "--rows", "2", "--cols", "3",
        "--h", "0.04", "--dt", "0.05", "--steps", "3"]


@pytest.fixture(scope="module")
def study():
    s = quarnel.Study(length="1.3", height="0.3", width="0.5", rings=8, rows=2, cols=3, h="0.04")
    s.step(3, dt="0.05")
    # The study of this process is the batch driver's, bit for bit: its
    # velocities are the oracle's integrand.
    state = run_batch(*TUBE, "--state")[0][0]["state"]
    assert_bits(s.gammas, longs(state["gammas"]))
    assert_bits(s.free_frames["corners"], longs([f["corners"] for f in state["free_frames"]]))
    return s


def result(name, *actions):
    return [line[name] for line in run_batch(*TUBE, *actions)[0] if name in line]


def rule(order):
    nodes, weights = np.polynomial.legendre.leggauss(order)
    return nodes.astype(np.longdouble), weights.astype(np.longdouble)


def close(actual, expected, scale, tolerance=1e-12):
    """Quadratures whose nodes are numpy's doubles against the driver's 80-bit
    nodes: equal to far below any fault of a weight or a side."""
    return abs(float(actual) - float(expected)) <= tolerance * scale


def section_flux(study, x, order):
    t, w = rule(order)
    points = np.array([[x, H / 2 * a, W / 2 * b] for a in t for b in t], dtype=np.longdouble)
    vx = study.velocity(points)[:, 0].reshape(order, order)
    return np.sum(np.outer(H / 2 * w, W / 2 * w) * vx)


def test_flux_is_the_gauss_legendre_sum_of_the_velocity_over_the_section(study):
    flux = result("flux", "--flux", "5,8")[0]
    assert_bits(longs(flux["reference"]), U * H * W)
    assert len(flux["sections"]) == 5
    for k, section in enumerate(flux["sections"]):
        x = longs(section["x"])
        assert close(x, -L / 2 + L * k / 4, 1, 1e-15)
        assert close(longs(section["flux"]), section_flux(study, x, 8), U * H * W), (k, section)


def test_cell_flux_is_the_mean_over_its_ring_cell(study):
    rings = sorted(set(float(x) for x in study.bound_frames["corners"][:, 0, 0]))
    cells = result("cell_flux", "--cell-flux", "5,4")[0]
    t, w = rule(4)
    for section in cells["sections"]:
        a, b = longs(section["cell"])
        assert float(a) in rings and float(b) in rings and a < b
        assert rings.index(float(b)) == rings.index(float(a)) + 1  # neighbouring rings
        x = longs(section["x"])
        assert a <= x <= b
        # A section on a ring takes the cell after it, the outlet's the last.
        on = [r for r in rings if abs(r - float(x)) < 1e-9]
        if on:
            assert float(a) == on[0] or (float(b) == on[0] == rings[-1]), section
        mean = sum(w[i] / 2 * section_flux(study, (a + b) / 2 + (b - a) / 2 * t[i], 4) for i in range(4))
        assert close(longs(section["flux"]), mean, U * H * W), section


# Each wall: its name, the axis across the tube it closes, its side and the
# size of the wall along its other axis.
WALLS = {"y = +H/2": (1, 1, W), "z = +W/2": (2, 1, H), "y = -H/2": (1, -1, W), "z = -W/2": (2, -1, H)}


def wall_point(wall, x, across):
    axis, side, _ = WALLS[wall]
    p = [x, np.longdouble(0), np.longdouble(0)]
    p[axis] = side * (H if axis == 1 else W) / 2
    p[3 - axis] = across
    return p


def test_wall_leak_is_the_outward_normal_velocity_at_the_cell_centres(study):
    n = 3
    leak = result("wall_leak", "--wall-leak", str(n))[0]
    assert len(leak["points"]) == 4 * n * n
    for point in leak["points"]:
        axis, side, size = WALLS[point["wall"]]
        i, j = point["i"], point["j"]
        expected = wall_point(point["wall"], -L / 2 + L * (2 * i + 1) / (2 * n), -size / 2 + size * (2 * j + 1) / (2 * n))
        p = longs(point["p"])
        assert all(close(a, b, 1, 1e-15) for a, b in zip(p, expected)), point
        v = study.velocity(p.reshape(1, 3))[0]
        assert_bits(longs(point["vn"]), side * v[axis])


def test_wall_panels_are_the_outward_flow_between_two_rings(study):
    panels = result("wall_panels", "--wall-panels")[0]
    assert len(panels["panels"]) == 4 * 8  # eight ring cells
    t, w = rule(8)
    for panel in panels["panels"]:
        axis, side, size = WALLS[panel["wall"]]
        a, b = longs(panel["x"])
        points = np.array([wall_point(panel["wall"], (a + b) / 2 + (b - a) / 2 * s, size / 2 * r) for s in t for r in t],
                          dtype=np.longdouble)
        vn = side * study.velocity(points)[:, axis].reshape(8, 8)
        flow = np.sum(np.outer((b - a) / 2 * w, size / 2 * w) * vn)
        assert close(longs(panel["flow"]), flow, U * H * W), panel


def test_profile_is_the_velocity_at_equally_spaced_points(study):
    p1, p2 = longs(["0.2", "-0.149", "-0.249"]), longs(["0.2", "0.149", "0.249"])
    profile = result("profile", "--profile", "0.2,-0.149,-0.249,0.2,0.149,0.249,7")[0]
    for k, point in enumerate(profile["points"]):
        p = longs(point["p"])
        assert all(close(a, b, 1, 1e-15) for a, b in zip(p, p1 + (p2 - p1) * k / 6))
        v = study.velocity(p.reshape(1, 3))[0]
        assert_bits(longs(point["v"]), v)
        assert close(longs(point["cp"]), 1 - np.sum(v * v) / (U * U), 1, 1e-15)


def test_inflow_csv_is_the_calc_points_their_velocities_and_intensities(study, tmp_path):
    pd = pytest.importorskip("pandas")
    run_batch(*TUBE, "--export-csv", str(tmp_path / "t.csv"))
    table = pd.read_csv(tmp_path / "t-inflow.csv", dtype=str)
    assert len(table) == 14
    assert_bits(longs(table[["x", "y", "z"]].to_numpy()), study.calc_points)
    assert_bits(longs(table[["vx", "vy", "vz"]].to_numpy()), study.velocity(study.calc_points))
    assert_bits(longs(table["gamma"].to_numpy()), study.gammas)
    # The calc points of the walls on the top wall, those of the inflow grid
    # at the centres of its 2 x 3 cells.
    top = study.calc_points[:8]
    assert np.all(top[:, 1] == H / 2) and np.all(top[:, 2] == 0)
    inflow = study.calc_points[8:]
    assert sorted(set(float(y) for y in inflow[:, 1])) == [-0.075, 0.075]
    assert sorted(set(round(float(z), 12) for z in inflow[:, 2])) == [round(-1 / 6, 12), 0.0, round(1 / 6, 12)]


def test_vti_grid_spans_the_tube_and_its_wake_and_holds_the_velocity(study, tmp_path):
    vtk = pytest.importorskip("vtkmodules.vtkIOXML")
    run_batch(*TUBE, "--grid", "5,4,3", "--export-vti", str(tmp_path / "g.vti"))
    reader = vtk.vtkXMLImageDataReader()
    reader.SetFileName(str(tmp_path / "g.vti"))
    reader.Update()
    image = reader.GetOutput()
    assert image.GetDimensions() == (5, 4, 3)
    # x from -L/2 to L/2 plus L (no wake length), y across H, z across W.
    box = (-0.65, 1.95, -0.15, 0.15, -0.25, 0.25)
    assert all(math.isclose(a, b, abs_tol=1e-15) for a, b in zip(image.GetOrigin(), box[::2]))
    assert all(math.isclose(a, (box[2 * i + 1] - box[2 * i]) / (n - 1), rel_tol=1e-15)
               for i, (a, n) in enumerate(zip(image.GetSpacing(), (5, 4, 3))))
    v = image.GetPointData().GetArray("Velocity")
    ids = [0, 7, 31, 59]
    # A grid point's double, written as its exact decimal, reads back as it.
    points = np.array([[np.longdouble(str(decimal.Decimal(c))) for c in image.GetPoint(i)] for i in ids])
    for i, expected in zip(ids, study.velocity(points)):
        assert all(math.isclose(a, float(b), rel_tol=2.3e-16, abs_tol=1e-300) for a, b in zip(v.GetTuple3(i), expected))


def test_vtp_kinds_follow_the_frames_geometry(study, tmp_path):
    vtk = pytest.importorskip("vtkmodules.vtkIOXML")
    run_batch(*TUBE, "--streamline", "0.1,0.05,-0.1,0.2,0.05", "--export-vtp", str(tmp_path / "s.vtp"))
    reader = vtk.vtkXMLPolyDataReader()
    reader.SetFileName(str(tmp_path / "s.vtp"))
    reader.Update()
    poly = reader.GetOutput()
    kinds = poly.GetCellData().GetArray("Kind")
    free = study.free_frames["corners"].astype(float)

    def kind_by_geometry(cell):
        ids = poly.GetCell(cell).GetPointIds()
        p = np.array([poly.GetPoint(ids.GetId(k)) for k in range(ids.GetNumberOfIds())])
        if len(p) == 1:
            return 0  # a calc point
        span = p.max(axis=0) - p.min(axis=0)
        if len(p) == 5 and span[0] == 0 and np.allclose(span[1:], [0.3, 0.5]):
            return 2 if math.isclose(p[0, 0], 0.65) else 1  # a ring, the outlet's last
        if len(p) == 5 and span[0] == 0 and p[0, 0] == 0 and np.allclose(span[1:], [0.15, 0.5 / 3]):
            return 3  # an inflow frame: a cell of the 2 x 3 grid
        if len(p) == 5 and any(np.allclose(p[:4], f, rtol=0, atol=1e-15) for f in free):
            return 4
        return 5

    found = [int(kinds.GetValue(c)) for c in range(poly.GetNumberOfCells())]
    assert found == [kind_by_geometry(c) for c in range(poly.GetNumberOfCells())]
    assert [found.count(k) for k in range(6)] == [14, 7, 1, 6, 3, 1]


def test_wake_length_drops_exactly_the_frames_wholly_behind_the_bound(tmp_path):
    # One step from the same state with and without a wake length: the frames
    # move alike, and the bound drops those whose corners all lie beyond it.
    saved = str(tmp_path / "s.quarnel")
    run_batch(*TUBE[:-1], "40", "--save", saved)
    free = {}
    for limit in ("", "0.9"):
        state = run_batch("--load", saved, "--wake-length", limit, "--steps", "1", "--state")[0][0]["state"]
        free[limit] = [(f["gamma"], longs(f["corners"])) for f in state["free_frames"]]
    bound = L / 2 + np.longdouble("0.9")
    kept = [(g, c) for g, c in free[""] if not np.all(c[:, 0] > bound)]
    assert 0 < len(kept) < len(free[""])
    assert [g for g, _ in free["0.9"]] == [g for g, _ in kept]
    for (_, a), (_, b) in zip(free["0.9"], kept):
        assert bits(a) == bits(b)


def test_an_inflow_speed_other_than_1_scales_cp_and_the_flux_reference():
    # U = 2.5 on the same tube: cp = 1 - |V|^2 / U^2 and the reference U*H*W.
    steady = TUBE[:-2]  # no steps: the steady solution is linear in U
    lines, _ = run_batch(*steady, "--speed", "2.5", "--profile", "0.2,-0.1,0.1,0.3,0.1,-0.2,4", "--flux", "3,2")
    profile, flux = lines[0]["profile"], lines[1]["flux"]
    u = np.longdouble("2.5")
    assert_bits(longs(profile["inflow_speed"]), u)
    for point in profile["points"]:
        v = longs(point["v"])
        assert close(longs(point["cp"]), 1 - np.sum(v * v) / (u * u), 1, 1e-15)
    assert_bits(longs(flux["reference"]), u * H * W)
    # The steady field scales with U: every flux is 2.5 times that of U = 1.
    ones = run_batch(*steady, "--flux", "3,2")[0][0]["flux"]
    for a, b in zip(flux["sections"], ones["sections"]):
        assert close(longs(a["flux"]), u * longs(b["flux"]), U * H * W)


def test_proximity_flags_follow_the_frames_corners_and_ribs(study):
    # skipped_frames: the frames with a corner closer than h to the point;
    # near_frame: a rib of any frame closer than h. Points along a line 0.01
    # inside the edge y = +H/2, z = +W/2, past the rings' and the inflow
    # grid's corners.
    h = 0.04
    frames = np.concatenate([study.bound_frames["corners"], study.free_frames["corners"]]).astype(float)
    profile = result("profile", "--profile", "-0.6,0.14,0.24,0.6,0.14,0.24,41")[0]

    def segment_distance(p, a, b):
        t = np.clip(np.dot(p - a, b - a) / np.dot(b - a, b - a), 0, 1)
        return np.linalg.norm(p - (a + t * (b - a)))

    skipped = near = 0
    for point in profile["points"]:
        p = longs(point["p"]).astype(float)
        corners = np.linalg.norm(frames - p, axis=2)
        assert not np.any(np.abs(corners - h) < 1e-12), "no corner at h itself"
        ribs = [segment_distance(p, f[k], f[(k + 1) % 4]) for f in frames for k in range(4)]
        assert point["skipped_frames"] == int(np.sum(np.any(corners < h, axis=1))), point
        assert point["near_frame"] == (min(ribs) < h), point
        skipped += point["skipped_frames"]
        near += point["near_frame"]
    assert skipped > 0 and 0 < near < len(profile["points"])
