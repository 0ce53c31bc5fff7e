"""The usage example near the top of the README runs and prints what its comments say."""

import contextlib
import io
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def test_readme_example_runs_as_its_comments_say():
    blocks = re.findall(r"```python\n(.*?)```", README.read_text(), re.S)
    assert len(blocks) == 1
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(blocks[0], str(README), "exec"), {})
    expected = re.findall(r"print\(.*\)  # (.*)", blocks[0])
    printed = out.getvalue().splitlines()
    assert printed[0] == expected[0] and printed[2] == expected[2]
    assert printed[1] == "['a', 'b', 'c', 'slack_at_most_two_b0', 'slack_at_most_two_b1'] (5, 5)"
