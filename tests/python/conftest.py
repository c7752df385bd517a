import os
import sys

import pytest


@pytest.fixture(scope="session")
def probe():
    """The test-only extension that fails on purpose inside the shared boundary code."""
    where = os.environ.get("TAMSEL_PROBE_DIR")
    if not where:
        pytest.skip("TAMSEL_PROBE_DIR is not set: build the C++ tests first (make test)")
    sys.path.insert(0, where)
    try:
        import tamsel_probe
    finally:
        sys.path.remove(where)
    return tamsel_probe
