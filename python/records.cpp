// Records for the analysis: the reading options, a file read as the command
// line reads it, values at hand prepared by the same steps.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <span>
#include <vector>

#include "python/bindings.h"

namespace py = pybind11;

namespace vortamel::python {

using Given = std::vector<std::pair<std::string, std::string>>;

void DefineRecords(py::module_ &m)
{
    py::class_<InputOptions>(m, "InputOptions", "core/input.h InputOptions: how a record is read and prepared")
        .def(py::init<>())
        .def_readwrite("counts", &InputOptions::counts)
        .def_readwrite("columns", &InputOptions::columns)
        .def_readwrite("time_column", &InputOptions::time_column)
        .def_readwrite("time_unit_s", &InputOptions::time_unit_s)
        .def_readwrite("bin_width_s", &InputOptions::bin_width_s)
        .def_readwrite("background", &InputOptions::background)
        .def_readwrite("background_tail", &InputOptions::background_tail)
        .def_readwrite("start", &InputOptions::start)
        .def_readwrite("start_at_peak", &InputOptions::start_at_peak)
        .def_readwrite("end", &InputOptions::end)
        .def_readwrite("rebin", &InputOptions::rebin)
        .def_readwrite("rebin_auto", &InputOptions::rebin_auto);

    // The fields of the prepared record as they are; vortamel.Record shows them.
    py::class_<Input, std::shared_ptr<Input>>(m, "Input", "a prepared record (core/input.h PreparedRecord) or its refusal")
        .def_property_readonly("error", [](const Input &i) { return i.read.result.error; })
        .def_property_readonly("warnings", [](const Input &i) { return i.read.result.warnings; })
        .def_property_readonly("name", [](const Input &i) { return i.name; })
        .def_property_readonly("path", [](const Input &i) { return i.source.path; })
        .def_property_readonly("sha256", [](const Input &i) { return i.source.sha256; })
        .def_property_readonly("column", [](const Input &i) { return i.source.column; })
        .def_property_readonly("header", [](const Input &i) { return i.read.header; })
        .def_property_readonly("values_read", [](const Input &i) { return i.read.values_read; })
        .def_property_readonly("first_bin", [](const Input &i) { return i.read.first_bin; })
        .def_property_readonly("last_bin", [](const Input &i) { return i.read.last_bin; })
        .def_property_readonly("first_bin_time_s", [](const Input &i) { return i.read.first_bin_time_s; })
        .def_property_readonly("background_used", [](const Input &i) { return i.read.background_used; })
        .def_property_readonly("negative_bins", [](const Input &i) { return i.read.negative_bins; })
        .def_property_readonly("rebin", [](const Input &i) { return i.read.rebin; })
        .def_property_readonly("bins_left_out", [](const Input &i) { return i.read.bins_left_out; })
        .def_property_readonly("bin_width_s", [](const Input &i) { return i.read.bin_width_s; })
        .def_property_readonly("bin_width_source", [](const Input &i) { return i.read.bin_width_source; })
        .def_property_readonly("total", [](const Input &i) { return i.read.result.record.total(); })
        .def_property_readonly("meanlife", [](const Input &i) { return i.read.result.record.meanlife; })
        // The values analysed, without the hold to 8000 bins: a view that keeps the record alive.
        .def_property_readonly("values", [](const py::object &self) {
            const Record &r = self.cast<const Input &>().read.result.record;
            return py::array_t<float>(r.size, r.values.data(), self);
        });

    m.def(
        "prepare_values",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &values, const InputOptions &options,
           const std::string &name, const Given &given) {
            if (values.ndim() != 1)
                throw py::value_error("values must be one-dimensional");
            auto in = std::make_shared<Input>();
            in->read = PrepareValues(std::span<const double>(values.data(), (size_t)values.size()), options, name);
            in->source.path = name;
            in->source.options = given;
            in->name = name;
            return in;
        },
        py::arg("values"), py::arg("options"), py::arg("name"), py::arg("given"),
        "core PrepareValues on values at hand; `given` are the options as the JSON shows them");

    m.def(
        "read_records",
        [](const std::string &path, const InputOptions &options, bool plain, const Given &given) {
            // The checksum of the bytes as they are read, as the command line takes it.
            py::object sha256 = py::module_::import("hashlib").attr("sha256")();
            py::object update = sha256.attr("update");
            const ByteHook hash = [&](std::string_view bytes) { update(py::bytes(bytes.data(), bytes.size())); };
            std::vector<PreparedRecord> read;
            if (plain)
                read.push_back(ReadPlainRecord(path, hash));
            else
                read = ReadRecords(path, options, hash);
            const std::string digest = sha256.attr("hexdigest")().cast<std::string>();
            std::vector<std::shared_ptr<Input>> out;
            for (size_t c = 0; c < read.size(); c++) {
                auto in = std::make_shared<Input>();
                in->read = std::move(read[c]);
                in->source = {path, digest, options.columns.size() > 1 ? options.columns[c] : 0, given};
                in->name = path + in->read.suffix;
                out.push_back(std::move(in));
            }
            return out;
        },
        py::arg("path"), py::arg("options"), py::arg("plain"), py::arg("given"),
        "a file as the command line reads it: core ReadPlainRecord when `plain` (no option asked for), else "
        "ReadRecords; one Input per column asked for");

    m.def(
        "parse_duration",
        [](const std::string &text) {
            double seconds;
            std::string why;
            if (!ParseDuration(text, &seconds, &why))
                throw py::value_error(why);
            return seconds;
        },
        py::arg("text"), "core ParseDuration: seconds, or ValueError with the reason");
}

} // namespace vortamel::python
