"""How failures inside native code reach Python, through the test-only probe extension that
shares the module's boundary code."""

import pytest

import tamselpython


@pytest.mark.parametrize(
    "kind, message",
    [
        ("runtime_error", "probe: broken invariant"),
        ("empty_message", "native code failed without saying why"),
        ("not_an_exception", "native code failed without saying why"),
        ("undecodable", "probe: \ufffd\ufffd bytes"),
    ],
)
def test_native_failure_becomes_internal_failure(probe, kind, message):
    with pytest.raises(BaseException) as caught:
        try:
            probe.fail(kind)
        except Exception:  # InternalFailure must not be caught here
            pytest.fail("InternalFailure was caught by an Exception handler")
    failure = caught.value
    assert type(failure).__name__ == "InternalFailure"
    assert type(failure).__module__ == "extension_runtime"
    assert type(failure).__mro__[1:] == (BaseException, object)
    assert "BaseException" in type(failure).__doc__
    assert failure.args == (message,)


def test_internal_failure_is_one_class_and_the_probe_stays_usable(probe):
    classes = set()
    for _ in range(3):
        try:
            probe.fail("runtime_error")
        except BaseException as failure:
            classes.add(type(failure))
    assert len(classes) == 1
    assert probe.fail("nothing") == "no failure"
    assert not hasattr(tamselpython, "InternalFailure")


def test_bad_alloc_becomes_memory_error(probe):
    with pytest.raises(MemoryError):
        probe.fail("bad_alloc")
    assert probe.fail("nothing") == "no failure"
