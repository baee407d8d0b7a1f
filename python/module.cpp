// The compiled part of the Python package vorlian: the engine, with results handed over as
// Python objects (messages as tuples, the selected-output table as numpy arrays by column).
// The package's __init__.py wraps it in the classes users see.
#include <cmath>
#include <mutex>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace py = pybind11;

namespace vorlian {
namespace {

// The engine behind one Python Engine; null after close().
struct python_engine {
    engine_handle engine;  // the one engine of the process while this object lives
};

engine& alive(python_engine& p) {
    if (p.engine == nullptr) {
        throw std::runtime_error("the engine has been closed");
    }
    return *p.engine;
}

// Runs a load or a run of the engine without the interpreter lock, so that other Python
// threads (a Dask worker's heartbeats during a long transport run) go on; the engine itself
// takes one call at a time.
// Closing takes the same lock, so an engine is never destroyed under a running call.
std::mutex one_call_at_a_time;

template <typename Call>
auto without_interpreter_lock(Call call) {
    const py::gil_scoped_release released;
    const std::lock_guard<std::mutex> lock(one_call_at_a_time);
    return call();
}

py::list message_tuples(const std::vector<engine_message>& messages) {
    py::list list;
    for (const engine_message& m : messages) {
        list.append(py::make_tuple(m.text, m.file, m.line, m.location));
    }
    return list;
}

// One column: float64 with NaN for missing cells when every cell is a number; otherwise an
// object array holding floats, strings and None.
py::object column_array(const selected_table& t, const std::size_t c) {
    bool numeric = true;
    for (const std::vector<selected_value>& row : t.rows) {
        numeric = numeric && row[c].kind != selected_text;
    }
    if (numeric) {
        py::array_t<double> values(static_cast<py::ssize_t>(t.rows.size()));
        double* out = values.mutable_data();
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const selected_value& v = t.rows[r][c];
            out[r] = v.kind == selected_number ? v.number : std::nan("");
        }
        return values;
    }
    py::list values;
    for (const std::vector<selected_value>& row : t.rows) {
        const selected_value& v = row[c];
        if (v.kind == selected_number) {
            values.append(py::float_(v.number));
        } else if (v.kind == selected_text) {
            values.append(py::str(v.text));
        } else {
            values.append(py::none());
        }
    }
    return py::module_::import("numpy").attr("array")(values, py::arg("dtype") = "object");
}

// The result as a dict: status, output, errors, warnings, headings (the column names in
// order, repeated names made unique with "_2", "_3", ...) and selected (name -> array).
py::dict result_dict(const run_result& r) {
    py::dict d;
    d["status"] = r.status;
    d["output"] = r.output;
    d["errors"] = message_tuples(r.errors);
    d["warnings"] = message_tuples(r.warnings);
    py::list names;
    py::dict selected;
    const selected_table& t = r.selected;
    for (std::size_t c = 0; c < t.headings.size(); ++c) {
        std::string name = t.headings[c];
        for (int k = 2; selected.contains(name); ++k) {
            name = t.headings[c] + "_" + std::to_string(k);
        }
        names.append(name);
        selected[py::str(name)] = column_array(t, c);
    }
    d["headings"] = names;
    d["selected"] = selected;
    return d;
}

}  // namespace
}  // namespace vorlian

PYBIND11_MODULE(_engine, m) {
    using namespace vorlian;
    m.doc() = "The compiled engine of the vorlian package; use vorlian.Engine.";
    py::class_<python_engine>(m, "_Engine")
        .def(py::init([]() {
            std::string error;
            python_engine p;
            p.engine = create_engine(error);
            if (p.engine == nullptr) {
                throw std::runtime_error(error);
            }
            return p;
        }))
        .def("load_file",
             [](python_engine& p, const std::string& path) {
                 engine& e = alive(p);
                 return result_dict(
                     without_interpreter_lock([&] { return load_database_file(e, path); }));
             })
        .def("load_text",
             [](python_engine& p, const std::string& text, const std::string& name) {
                 engine& e = alive(p);
                 return result_dict(
                     without_interpreter_lock([&] { return load_database_text(e, text, name); }));
             })
        .def("run_text",
             [](python_engine& p, const std::string& text, const std::string& name) {
                 engine& e = alive(p);
                 return result_dict(
                     without_interpreter_lock([&] { return run_input_text(e, text, name); }));
             })
        .def("run_file",
             [](python_engine& p, const std::string& path) {
                 engine& e = alive(p);
                 return result_dict(
                     without_interpreter_lock([&] { return run_input_file(e, path); }));
             })
        .def("database", [](python_engine& p) { return engine_database_name(alive(p)); })
        .def("close", [](python_engine& p) {
            without_interpreter_lock([&] {
                p.engine.reset();
                return true;
            });
        });
    m.def(
        "find_default_database",
        [](const std::vector<std::string>& folders) { return find_default_database(folders); },
        py::arg("extra_folders"));
}
