#include "boundary.hpp"

#include <cstring>

namespace tamsel::boundary {
namespace {

constexpr const char* fallback_message = "native code failed without saying why";

// Made once the module is, and read only after that, so calls on threads that hold no
// lock between them (free-threaded CPython) never race to make it. Not a module
// attribute: nothing should be able to catch it by name by accident.
PyObject* internal_failure = nullptr;

}  // namespace

bool make_internal_failure() {
  internal_failure = PyErr_NewExceptionWithDoc(
      "extension_runtime.InternalFailure",
      "Raised when the native code called from Python fails.\n\n"
      "Like SystemExit it derives from BaseException, not Exception, so that it normally\n"
      "propagates all the way up and ends the interpreter.",
      PyExc_BaseException, nullptr);
  return internal_failure != nullptr;
}

void drop_internal_failure() {
  Py_CLEAR(internal_failure);
}

void raise_internal_failure(const char* message) {
  if (message == nullptr || *message == '\0') message = fallback_message;
  // The text of a C++ exception need not be UTF-8: undecodable bytes become U+FFFD.
  PyObject* text =
      PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(std::strlen(message)), "replace");
  if (text == nullptr) return;
  PyErr_SetObject(internal_failure, text);
  Py_DECREF(text);
}

void ensure_error_set() {
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
}

PyObject* api_call_failed() {
  ensure_error_set();
  if (PyErr_ExceptionMatches(PyExc_MemoryError)) return nullptr;
  PyErr_Print();
  raise_internal_failure("Python API call failed");
  return nullptr;
}

}  // namespace tamsel::boundary
