// A test-only extension that fails on purpose inside the shared boundary code, so the
// tests can see how native failures reach Python. Never installed.
#include <stdexcept>
#include <string>
#include <string_view>

#include "boundary.hpp"

namespace {

// Lets Python pick, by name, a C++ failure to throw inside `tamsel::boundary::call`. `fail` reads
// the name as UTF-8, then runs `fail_as` and `to_str` within that call, so whatever they throw
// meets the boundary first. A name that matches no kind throws nothing and comes back as the
// string "no failure".
std::string fail_as(std::string_view kind) {
  if (kind == "runtime_error") throw std::runtime_error("probe: broken invariant");
  if (kind == "empty_message") throw std::runtime_error("");
  if (kind == "undecodable") throw std::runtime_error("probe: \xff\xfe bytes");
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "not_an_exception") throw 42;
  return "no failure";
}

PyObject* to_str(const std::string& utf8) {
  PyObject* result = PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
  if (result == nullptr) throw tamsel::boundary::PythonError();
  return result;
}

PyObject* fail(PyObject*, PyObject* kind) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(kind, &size);
  if (utf8 == nullptr) return nullptr;
  const std::string_view name(utf8, static_cast<std::size_t>(size));
  // The view is captured by value, but its bytes belong to `kind`, which the caller keeps alive
  // for the length of the call.
  return tamsel::boundary::call([name] { return to_str(fail_as(name)); });
}

PyMethodDef methods[] = {
    {"fail", fail, METH_O, "fail(kind)\n--\n\nThrows the named C++ failure."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "tamsel_probe", nullptr, 0, methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_tamsel_probe() {
  // Has to succeed before the module exists: a null return makes the import fail.
  if (!tamsel::boundary::make_internal_failure()) return nullptr;
  return PyModule_Create(&probe_def);
}
