import pathlib
import subprocess
import sys

DEMO = pathlib.Path(__file__).resolve().parents[2] / "examples" / "demo.py"


def test_demo_runs_end_to_end():
    result = subprocess.run([sys.executable, str(DEMO)], capture_output=True, text=True, check=True)
    assert "Model: projects" in result.stdout
    assert "QUBO over 12 binaries" in result.stdout
    assert "objective value 18.0, feasible: True" in result.stdout
    assert "decoded model equals the original: True" in result.stdout
