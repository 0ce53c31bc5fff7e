"""Orvela: building, evaluating and transforming optimisation models."""

from . import _ov
from ._ov import *  # noqa: F401,F403

__all__ = list(_ov.__all__)
__version__ = _ov.__version__
