// The extension module: `parse_string(str)` converts outline text to an HTML fragment.
//
// Written against the C API directly because the calling convention, the argument checks
// and every message are fixed to the byte. References are released on every path; every
// error path returns NULL with an exception set.
#include <atomic>
#include <cstring>
#include <string_view>

#include "boundary.hpp"
#include "lib.hpp"
#include "str_buffer.hpp"

namespace {

// Made by the initialisation that succeeds, in its interpreter, and let go with its module
// (see `holder`); only read in between.
PyObject* name_str = nullptr;      // "__name__"
PyObject* all_str = nullptr;       // "__all__"
PyObject* qualname_str = nullptr;  // "__qualname__"

bool intern_names() {
  const auto intern = [](PyObject*& slot, const char* name) {
    slot = PyUnicode_FromStringAndSize(name, static_cast<Py_ssize_t>(std::strlen(name)));
    if (slot == nullptr) return false;
    PyUnicode_InternInPlace(&slot);
    return true;
  };
  return intern(name_str, "__name__") && intern(all_str, "__all__") &&
         intern(qualname_str, "__qualname__");
}

void drop_names() {
  Py_CLEAR(name_str);
  Py_CLEAR(all_str);
  Py_CLEAR(qualname_str);
}

// Raises the conversion error for an argument that is not a `str`.
void raise_not_a_str(PyObject* argument) {
  PyObject* qualname =
      PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(argument)), qualname_str);
  if (qualname != nullptr && PyUnicode_Check(qualname)) {
    PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to 'PyString'", qualname);
  } else {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError,
                    "'<failed to extract type name>' object cannot be converted to 'PyString'");
  }
  Py_XDECREF(qualname);
}

// A conversion that failed with exactly TypeError is reported against the parameter, with
// the original's cause carried over; other errors (UnicodeEncodeError) pass unchanged.
void name_the_argument() {
  if (PyErr_Occurred() != PyExc_TypeError) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject* renamed = PyUnicode_FromFormat("argument 'str': %S", value);
  PyObject* replacement =
      renamed != nullptr ? PyObject_CallOneArg(PyExc_TypeError, renamed) : nullptr;
  Py_XDECREF(renamed);
  if (replacement == nullptr) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return;
  }
  if (PyObject* cause = PyException_GetCause(value)) PyException_SetCause(replacement, cause);
  PyErr_SetObject(PyExc_TypeError, replacement);
  Py_DECREF(replacement);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
}

// Finds the one argument `str` among the positional and keyword arguments, or raises the
// TypeError for the first thing wrong with the call.
PyObject* find_argument(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  if (nargs > 1) {
    PyErr_Format(PyExc_TypeError, "parse_string() takes 1 positional arguments but %zd were given",
                 nargs);
    return nullptr;
  }
  PyObject* argument = nargs == 1 ? args[0] : nullptr;
  const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t i = 0; i < nkw; ++i) {
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, i);
    Py_ssize_t size = 0;
    const char* name = PyUnicode_AsUTF8AndSize(keyword, &size);
    if (name == nullptr) return nullptr;
    if (std::string_view(name, static_cast<std::size_t>(size)) != "str") {
      PyErr_Format(PyExc_TypeError, "parse_string() got an unexpected keyword argument '%U'",
                   keyword);
      return nullptr;
    }
    if (nargs == 1) {
      PyErr_SetString(PyExc_TypeError, "parse_string() got multiple values for argument 'str'");
      return nullptr;
    }
    argument = args[nargs + i];
  }
  if (argument == nullptr) {
    PyErr_SetString(PyExc_TypeError,
                    "parse_string() missing 1 required positional argument: 'str'");
  }
  return argument;
}

PyObject* parse_string(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argument = find_argument(args, nargs, kwnames);
  if (argument == nullptr) return nullptr;
  if (!PyUnicode_Check(argument)) {
    raise_not_a_str(argument);
    name_the_argument();
    return nullptr;
  }
  // An ASCII str is its own UTF-8 and is read in place. Any other str is encoded into a
  // temporary bytes object that is released as soon as the conversion is done: asking
  // CPython for a str's UTF-8 would attach a copy to the caller's string for its lifetime.
  PyObject* encoded = nullptr;
  Py_ssize_t size = 0;
  const char* utf8 = nullptr;
  if (PyUnicode_IS_ASCII(argument)) {
    utf8 = static_cast<const char*>(PyUnicode_DATA(argument));
    size = PyUnicode_GET_LENGTH(argument);
  } else if ((encoded = PyUnicode_AsUTF8String(argument)) != nullptr) {
    utf8 = PyBytes_AS_STRING(encoded);
    size = PyBytes_GET_SIZE(encoded);
  }
  if (utf8 == nullptr) {
    name_the_argument();
    return nullptr;
  }
  const std::string_view text(utf8, static_cast<std::size_t>(size));
  PyObject* result = nullptr;
  char fragment[tamsel::short_fragment_room];
  if (const std::size_t fragment_size = tamsel::parse_short(text, fragment)) {
    // A text of one short heading, as a caller that converts a heading at a time passes, is
    // written without a buffer, whose setup was most of such a call's cost.
    result = PyUnicode_New(static_cast<Py_ssize_t>(fragment_size), 127);
    if (result != nullptr) std::memcpy(PyUnicode_1BYTE_DATA(result), fragment, fragment_size);
  } else {
    result = tamsel::boundary::call([&] {
      tamsel::module::StrBuffer buffer(tamsel::likely_output_size(text.size()));
      return buffer.release(tamsel::parse_file(text, buffer));
    });
  }
  Py_XDECREF(encoded);
  return result;
}

PyMethodDef parse_string_def = {
    "parse_string",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_string)),
    METH_FASTCALL | METH_KEYWORDS,
    "parse_string(str)\n--\n\n",
};

// The module that holds the process's one initialisation, or none. The module keeps
// process-wide state, so a second instance (after removal from sys.modules, or in another
// interpreter) is refused rather than silently shared while the first lives. But a module
// that does not live on gives its hold back when it is freed: one whose initialisation
// failed, and one CPython throws away, as it does from 3.12 in a sub-interpreter that
// refuses modules of single-phase initialisation, and from 3.13 with the module it first
// makes in the main interpreter on a sub-interpreter's behalf.
std::atomic<PyObject*> holder{nullptr};

void let_go(void* module) {
  PyObject* expected = static_cast<PyObject*>(module);
  if (holder.load() != expected) return;  // a module that was refused held nothing
  drop_names();
  tamsel::boundary::drop_internal_failure();
  holder.compare_exchange_strong(expected, nullptr);
}

// Takes the hold for `module`, if no module that lives has it. A module thrown away is freed
// by the cycle collector (its function refers back to it), so before refusing, the garbage
// of this interpreter is collected once.
bool take_hold(PyObject* module) {
  PyObject* none = nullptr;
  if (holder.compare_exchange_strong(none, module)) return true;
  PyGC_Collect();
  none = nullptr;
  return holder.compare_exchange_strong(none, module);
}

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "tamselpython",
    "Converts Org-style outline text to an HTML fragment of nested lists; a Python module "
    "with a native implementation.",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    let_go,
};

// Adds `function` to `module` under its own name and lists that name in `__all__`.
bool add_function(PyObject* module, PyObject* function) {
  PyObject* name = PyObject_GetAttr(function, name_str);
  if (name == nullptr) return false;
  PyObject* all = PyObject_GetAttr(module, all_str);
  if (all == nullptr && PyErr_ExceptionMatches(PyExc_AttributeError)) {
    PyErr_Clear();
    all = PyList_New(0);
    if (all != nullptr && PyObject_SetAttr(module, all_str, all) < 0) Py_CLEAR(all);
  }
  const bool added = all != nullptr && PyList_Append(all, name) == 0 &&
                     PyObject_SetAttr(module, name, function) == 0;
  Py_XDECREF(all);
  Py_DECREF(name);
  return added;
}

PyObject* make_function(PyObject* module) {
  const char* module_name = PyModule_GetName(module);
  if (module_name == nullptr) return nullptr;
  PyObject* module_name_str =
      PyUnicode_FromStringAndSize(module_name, static_cast<Py_ssize_t>(std::strlen(module_name)));
  if (module_name_str == nullptr) return nullptr;
  PyObject* function = PyCMethod_New(&parse_string_def, module, module_name_str, nullptr);
  Py_DECREF(module_name_str);
  return function;
}

}  // namespace

PyMODINIT_FUNC PyInit_tamselpython() {
  PyObject* module = PyModule_Create(&module_def);
  if (module == nullptr) {
    tamsel::boundary::ensure_error_set();
    return nullptr;
  }
  if (!take_hold(module)) {
    Py_DECREF(module);
    PyErr_SetString(PyExc_ImportError,
                    "tamselpython may be initialised only once per interpreter process");
    return nullptr;
  }
  PyObject* function =
      intern_names() && tamsel::boundary::make_internal_failure() ? make_function(module) : nullptr;
  const bool added = function != nullptr && add_function(module, function);
  Py_XDECREF(function);
  if (!added) {
    tamsel::boundary::ensure_error_set();
    Py_DECREF(module);  // and with it the hold
    return nullptr;
  }
#ifdef Py_GIL_DISABLED
  // Calls share nothing but what is made above and only read, so they may run side by
  // side on a free-threaded CPython, which would otherwise turn its lock on for everyone.
  if (PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED) < 0) {
    Py_DECREF(module);
    return nullptr;
  }
#endif
  return module;
}
