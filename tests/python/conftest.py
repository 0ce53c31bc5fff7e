"""Turns on the module's hidden test hooks before the first import of the extension."""

import os

os.environ.setdefault("ORVELA_TESTING", "1")
