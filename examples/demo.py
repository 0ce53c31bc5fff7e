"""End-to-end demo of Orvela."""

import orvela


def main() -> None:
    print(f"orvela {orvela.__version__}")


if __name__ == "__main__":
    main()
