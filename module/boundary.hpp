// The line between CPython and native code. Every native failure stops here and becomes a
// Python exception; no C++ exception ever unwinds into the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>

namespace tamsel::boundary {

// Makes the class `extension_runtime.InternalFailure` in the interpreter that initialises
// the module, before any call can need it; false with an error set if that failed.
// `drop_internal_failure` lets it go when that module goes.
bool make_internal_failure();
void drop_internal_failure();

// Raises `extension_runtime.InternalFailure` with `message`, or with a fixed sentence when
// the failure carried no text of its own.
void raise_internal_failure(const char* message);

// Makes sure an error is set after a C API call that failed: CPython raises SystemError
// when a failing call set none, and so do we.
void ensure_error_set();

// Thrown by native code when a C API call it made failed and set a Python exception.
struct PythonError {};

// Returns NULL for a C API call that failed during a native call: exhausted memory stays a
// MemoryError; any other error is printed and reported as an internal failure.
PyObject* api_call_failed();

// Runs native code that returns a new reference, and returns it, or NULL with an exception
// set.
template <typename Native>
PyObject* call(Native&& native) noexcept {
  try {
    return native();
  } catch (const PythonError&) {
    return api_call_failed();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& failure) {
    raise_internal_failure(failure.what());
  } catch (...) {
    raise_internal_failure(nullptr);
  }
  return nullptr;
}

}  // namespace tamsel::boundary
