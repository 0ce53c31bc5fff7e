"""Small helpers shared by the Python tests."""


class Holder:
    """A plain wrapper object: holds whatever attributes it is given (`_env`, `_v`, ...)."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)
