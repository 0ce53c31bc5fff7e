// The argument parser and its error messages, built only once a failure is certain.
#include "python/frame/arguments.hpp"

#include <vector>

#include "python/frame/py_ref.hpp"

namespace ov::py {

// Matches a vectorcall-style argument list against a `ParameterDescription`, filling an `out`
// array with borrowed references, and builds the TypeError messages in the interpreter's wording.
// `parse_arguments` clears `out` and places the positional arguments. It then hands each keyword
// to `parse_keywords`, and finally checks for missing required positional and keyword-only
// parameters, in that order. The message builders are cold functions called only once a failure is
// certain, so a successful parse allocates nothing. `parse_tuple_arguments` turns a tuple-and-dict
// call into the same vectorcall form.
std::string ParameterDescription::full_name() const {
  std::string name;
  if (!class_name.empty()) {
    name += class_name;
    name += '.';
  }
  name += function_name;
  name += "()";
  return name;
}

namespace {

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
void append_names(std::string& out, const std::vector<std::string_view>& names) {
  // With three or more names a comma goes before every separator, so the last name is joined by ",
  // and".
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) {
      if (names.size() > 2) out += ',';
      out += i == names.size() - 1 ? " and " : " ";
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
}

std::string_view utf8_view(PyObject* text) {
  Py_ssize_t size = 0;
  // A name that cannot be encoded shows as "?" with its error cleared, so building the message
  // never leaves a second exception pending.
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return std::string_view(data, static_cast<size_t>(size));
}

__attribute__((noinline, cold)) PendingPyError too_many_positional(const ParameterDescription& d,
                                                                   Py_ssize_t given) {
  std::string msg = d.full_name();
  msg += " takes ";
  // For example, with 1 required of 3 positional parameters and 4 given: "f() takes from 1 to 3
  // positional arguments but 4 were given". The range part is left out when every positional
  // parameter is required.
  if (d.required_positional != d.positional.size()) {
    msg += "from " + std::to_string(d.required_positional) + " to ";
  }
  msg += std::to_string(d.positional.size());
  msg += " positional arguments but " + std::to_string(given);
  msg += given == 1 ? " was given" : " were given";
  return LazyPyError(PyExc::TypeError, std::move(msg));
}

__attribute__((noinline, cold)) PendingPyError keyword_error(const ParameterDescription& d,
                                                             const char* what, PyObject* name) {
  std::string msg = d.full_name();
  // `what` ends with the opening quote, so only the closing quote is added after the name.
  msg += what;
  msg += utf8_view(name);
  msg += '\'';
  return LazyPyError(PyExc::TypeError, std::move(msg));
}

__attribute__((noinline, cold)) PendingPyError positional_only_as_keyword(
    const ParameterDescription& d, const std::vector<std::string_view>& names) {
  std::string msg = d.full_name();
  msg += " got some positional-only arguments passed as keyword arguments: ";
  append_names(msg, names);
  return LazyPyError(PyExc::TypeError, std::move(msg));
}

__attribute__((noinline, cold)) PendingPyError missing(const ParameterDescription& d,
                                                       const char* kind,
                                                       const std::vector<std::string_view>& names) {
  std::string msg = d.full_name();
  msg += " missing " + std::to_string(names.size()) + " required ";
  msg += kind;
  msg += names.size() == 1 ? " argument: " : " arguments: ";
  append_names(msg, names);
  return LazyPyError(PyExc::TypeError, std::move(msg));
}

bool name_is(PyObject* name, const char* expected) noexcept {
  // Only an exact, case-sensitive match counts, and the call sets no error.
  return PyUnicode_EqualToUTF8(name, expected) == 1;
}

__attribute__((noinline)) PyResult<void> parse_keywords(const ParameterDescription& d,
                                                        PyObject* const* kwvalues,
                                                        PyObject* kwnames, PyObject** out) {
  // Keyword-only parameters occupy `out` from index `npos` on, in description order.
  const size_t npos = d.positional.size();
  std::vector<std::string_view> positional_only_names;
  Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < count; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    PyObject* value = kwvalues[k];
    bool matched = false;
    // Keyword-only names are tried before positional names.
    for (size_t i = 0; i < d.keyword_only.size(); ++i) {
      if (!name_is(name, d.keyword_only[i].name)) continue;
      // A keyword-only slot is filled only by keywords, so a value already here came from an
      // earlier keyword with the same name.
      if (out[npos + i] != nullptr) {
        return py_fail(keyword_error(d, " got multiple values for argument '", name));
      }
      out[npos + i] = value;
      matched = true;
      break;
    }
    if (matched) continue;
    for (size_t i = 0; i < npos; ++i) {
      if (!name_is(name, d.positional[i])) continue;
      // Positional-only names given as keywords are collected rather than failing at once, so the
      // message can list them all. A later unexpected or repeated keyword still fails first.
      if (i < d.positional_only) {
        positional_only_names.push_back(d.positional[i]);
      } else if (out[i] != nullptr) {
        return py_fail(keyword_error(d, " got multiple values for argument '", name));
      } else {
        out[i] = value;
      }
      matched = true;
      break;
    }
    if (!matched) return py_fail(keyword_error(d, " got an unexpected keyword argument '", name));
  }
  if (!positional_only_names.empty()) {
    return py_fail(positional_only_as_keyword(d, positional_only_names));
  }
  return {};
}

__attribute__((noinline, cold)) PendingPyError missing_positional(const ParameterDescription& d,
                                                                  PyObject** out) {
  std::vector<std::string_view> names;
  for (size_t i = 0; i < d.required_positional; ++i) {
    if (out[i] == nullptr) names.push_back(d.positional[i]);
  }
  return missing(d, "positional", names);
}

__attribute__((noinline, cold)) PendingPyError missing_keyword(const ParameterDescription& d,
                                                               PyObject** out) {
  std::vector<std::string_view> names;
  for (size_t i = 0; i < d.keyword_only.size(); ++i) {
    if (d.keyword_only[i].required && out[d.positional.size() + i] == nullptr) {
      names.push_back(d.keyword_only[i].name);
    }
  }
  return missing(d, "keyword", names);
}

}  // namespace

PyResult<void> parse_arguments(const ParameterDescription& d, PyObject* const* args,
                               Py_ssize_t nargs, PyObject* kwnames, PyObject** out) noexcept {
  try {
    // PyVectorcall_NARGS strips the offset flag, leaving only the count.
    nargs = PyVectorcall_NARGS(nargs);
    const size_t npos = d.positional.size();
    const size_t total = d.size();
    // Null marks "not given", both for the checks below and for the caller, so every slot is
    // cleared first.
    for (size_t i = 0; i < total; ++i) out[i] = nullptr;
    // Checked before copying, so the copy below never writes past the positional slots.
    if (static_cast<size_t>(nargs) > npos) [[unlikely]] {
      return py_fail(too_many_positional(d, nargs));
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
      // The keyword values follow the positional ones in `args`.
      auto keywords = parse_keywords(d, args + nargs, kwnames, out);
      if (!keywords) return keywords;
    }
    // Only slots from the given count up to the required count can be empty. For example, with 3
    // required, 1 given and b passed by keyword, only c is missing. `missing_positional` then
    // rescans from 0 to name every gap.
    if (static_cast<size_t>(nargs) < d.required_positional) {
      for (size_t i = static_cast<size_t>(nargs); i < d.required_positional; ++i) {
        if (out[i] == nullptr) return py_fail(missing_positional(d, out));
      }
    }
    for (size_t i = 0; i < d.keyword_only.size(); ++i) {
      if (d.keyword_only[i].required && out[npos + i] == nullptr) {
        return py_fail(missing_keyword(d, out));
      }
    }
    return {};
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return py_fail_fetched();
  }
}

PyResult<void> parse_tuple_arguments(const ParameterDescription& desc, PyObject* args,
                                     PyObject* kwargs, PyObject** out) {
  // A null `args` counts as zero positional arguments.
  Py_ssize_t nargs = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
  if (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0) {
    // The tuple's item array is passed straight through as the vectorcall list, without copying.
    return parse_arguments(desc, args != nullptr ? &PyTuple_GET_ITEM(args, 0) : nullptr, nargs,
                           nullptr, out);
  }
  // Keywords given: lay the call out as a vectorcall (rare path, allocates).
  std::vector<PyObject*> flat;
  // `flat` holds the positional values, then the dict's values in iteration order. `names` is
  // filled in the same loop, so each keyword lines up with its value.
  flat.reserve(static_cast<size_t>(nargs + PyDict_GET_SIZE(kwargs)));
  for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GET_ITEM(args, i));
  PyRef names = PyRef::steal(PyTuple_New(PyDict_GET_SIZE(kwargs)));
  if (!names) return py_fail_fetched();
  Py_ssize_t pos = 0, k = 0;
  PyObject *key, *value;
  while (PyDict_Next(kwargs, &pos, &key, &value)) {
    // `names` takes new references to the keys. The values stay borrowed from `kwargs`, as do the
    // pointers later written to `out`.
    PyTuple_SET_ITEM(names.get(), k++, Py_NewRef(key));
    flat.push_back(value);
  }
  // `names` is released when this returns; `out` points only at values, never at names.
  return parse_arguments(desc, flat.data(), nargs, names.get(), out);
}

}  // namespace ov::py
