// Records for the analysis: the reading options, a file read as the command
// line reads it, values at hand prepared by the same steps.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "python/bindings.h"
#include "readers/options.h"

namespace py = pybind11;

namespace vortamel::python {

// Three routes lead to an Input, namely prepare_values, read_records and read_series, and each
// takes the ReadingOptions that reading_options parsed beforehand. Input and ResponseFile are
// handed out through shared_ptr, so Python, an analysis and the arrays viewing a record can hold
// the same object at once. A refused record does not raise in these routes: its reason stays in
// the Input's error property until analyse turns it into a ValueError.
void DefineRecords(py::module_ &m)
{
    // The options as the command line's grammar takes them, from (name,
    // text, label) triples: the command line's name, the value as its text,
    // and the name that a refusal gives (the keyword argument's).
    py::class_<ReadingOptions>(m, "ReadingOptions", "readers/options.h ReadingOptions: how a record is read")
        .def_property_readonly("given", [](const ReadingOptions &o) { return o.given; })
        .def_property_readonly("columns", [](const ReadingOptions &o) { return o.input.columns; })
        .def_property_readonly("bin_width_s", [](const ReadingOptions &o) { return o.input.bin_width_s; });
    // Parsing happens once, here, and the result is passed to the reading functions, so a wrong
    // option is refused before a file is opened.
    m.def(
        "reading_options",
        [](const std::vector<std::tuple<std::string, std::string, std::string>> &given) {
            // Both maps are keyed by the command line's name, so a name given twice keeps its last
            // text and its last label.
            std::map<std::string, std::string> values, labels;
            for (const auto &[name, text, label] : given) {
                values[name] = text;
                labels[name] = label;
            }
            // An option not given, which one given needs (irf for irf_column), as Python spells it.
            auto label = [&](const std::string &name) {
                // The label that came with the option wins, so a refusal speaks of the argument
                // the caller wrote. Both return statements yield a std::string by value, as the
                // lambda's single deduced return type needs.
                if (auto at = labels.find(name); at != labels.end())
                    return at->second;
                // Only hyphens change, so irf-column is spelt irf_column and a name without
                // hyphens comes back as it is.
                std::string spelt = name;
                std::replace(spelt.begin(), spelt.end(), '-', '_');
                return spelt;
            };
            ReadingOptions o;
            // An empty reason means success. Otherwise o is dropped with the exception, so Python
            // never receives options that were parsed only in part.
            if (std::string why = ParseReadingOptions(values, label, &o); !why.empty())
                throw py::value_error(why);
            return o;
        },
        py::arg("given"), "readers ParseReadingOptions; ValueError with the command line's reason");

    // An instrument response read or at hand, measured; its error, if any.
    py::class_<ResponseFile, std::shared_ptr<ResponseFile>>(m, "Response",
                                                            "readers/response.h ResponseFile: a response measured")
        .def_property_readonly("error", [](const ResponseFile &r) { return r.error; })
        .def_property_readonly("name", [](const ResponseFile &r) { return r.name; })
        .def_property_readonly(
            "counts",
            [](const ResponseFile &r) { return py::array_t<double>((py::ssize_t)r.counts.size(), r.counts.data()); })
        .def_property_readonly("window_start", [](const ResponseFile &r) { return r.window_start; })
        .def_property_readonly("baseline", [](const ResponseFile &r) { return r.baseline; });
    // The GIL stays held for the whole read because the hook calls a Python method. The error
    // field is not checked here: the caller finds it in the error property of the returned
    // Response.
    m.def(
        "read_response",
        [](const ReadingOptions &options) {
            py::object sha256 = py::module_::import("hashlib").attr("sha256")();
            // The bound method is looked up once and then called for each piece of the file.
            py::object update = sha256.attr("update");
            // py::bytes copies the piece, so the reader may reuse its buffer as soon as the hook
            // returns. An error raised by update travels through the reader as a C++ exception.
            const ByteHook hash = [&](std::string_view bytes) { update(py::bytes(bytes.data(), bytes.size())); };
            auto r = std::make_shared<ResponseFile>(ReadResponseFile(options.response, options.input, hash));
            // The digest is asked for only after the reader has returned, since an earlier one
            // would cover just the bytes seen so far.
            r->sha256 = sha256.attr("hexdigest")().cast<std::string>();
            return r;
        },
        py::arg("options"), "readers ReadResponseFile of the options' response, its checksum taken as it is read");
    // The flags c_style and forcecast let pybind11 turn a list, an integer array or a strided
    // slice into contiguous doubles, so data() can be read as one run.
    m.def(
        "response_of_counts",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &counts, const std::string &name) {
            // size() counts the elements of all dimensions, so without this test a 2 by 3 matrix
            // would be taken for a response of 6 bins.
            if (counts.ndim() != 1)
                throw py::value_error(name + " must be one-dimensional");
            // The counts are copied into a vector, so the response does not depend on the caller's
            // array afterwards.
            return std::make_shared<ResponseFile>(
                ResponseOfCounts(std::vector<double>(counts.data(), counts.data() + counts.size()), name));
        },
        py::arg("counts"), py::arg("name"), "readers ResponseOfCounts on counts per bin at hand");

    // The fields of the prepared record as they are; vortamel.Record shows them.
    py::class_<Input, std::shared_ptr<Input>>(m, "Input",
                                              "a prepared record (readers/input.h PreparedRecord) or its refusal")
        .def_property_readonly("error", [](const Input &i) { return i.read.result.error; })
        .def_property_readonly("warnings", [](const Input &i) { return i.read.result.warnings; })
        .def_property_readonly("name", [](const Input &i) { return i.name; })
        .def_property_readonly("path", [](const Input &i) { return i.source.path; })
        .def_property_readonly("sha256", [](const Input &i) { return i.source.sha256; })
        .def_property_readonly("column", [](const Input &i) { return i.source.column; })
        .def_property_readonly("column_name", [](const Input &i) { return i.read.column_name; })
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
            // The lambda takes the Python object rather than the Input so that it can name it as
            // the array's base. With a base pybind11 wraps the memory it is given; without one it
            // would copy.
            const Record &r = self.cast<const Input &>().read.result.record;
            return py::array_t<float>(r.size, r.values.data(), self);
        });

    // These are the steps analyse_many takes for each row of its matrix, in the same order:
    // RecordOptions, PrepareValues, then AttachResponse.
    m.def(
        "prepare_values",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &values, const ReadingOptions &options,
           const std::string &name, const std::shared_ptr<const ResponseFile> &response) {
            // A matrix would otherwise be run together into one long record, as size() ignores the
            // shape.
            if (values.ndim() != 1)
                throw py::value_error("values must be one-dimensional");
            auto in = std::make_shared<Input>();
            // The span borrows the array's memory, which the argument keeps alive until the call
            // returns. RecordOptions gets the response too, or null when there is none.
            in->read = PrepareValues(std::span<const double>(values.data(), (size_t)values.size()),
                                     RecordOptions(options, response.get()), name);
            // This has to follow PrepareValues, whose result replaces the whole of in->read and
            // would wipe out a response attached earlier. It is done for a refused record as well.
            if (response)
                AttachResponse(*response, &in->read);
            // Values at hand have no file, so the name serves as the path, no checksum is taken
            // and the column keeps its default.
            in->source.path = name;
            in->source.options = options.given;
            in->name = name;
            return in;
        },
        py::arg("values"), py::arg("options"), py::arg("name"), py::arg("response") = nullptr,
        "readers PrepareValues on values at hand, with the response attached when one is given");

    m.def(
        "read_records",
        [](const std::string &path, const ReadingOptions &options,
           const std::shared_ptr<const ResponseFile> &response) {
            // The checksum of the bytes as they are read, as the command line takes it.
            py::object sha256 = py::module_::import("hashlib").attr("sha256")();
            py::object update = sha256.attr("update");
            // The hook runs Python code, so the GIL must not be released around the read below.
            const ByteHook hash = [&](std::string_view bytes) { update(py::bytes(bytes.data(), bytes.size())); };
            std::vector<PreparedRecord> read = ReadFileRecords(path, options, hash, response.get());
            // One digest is taken for the whole file before the loop, and each column's Input
            // carries the same one.
            const std::string digest = sha256.attr("hexdigest")().cast<std::string>();
            std::vector<std::shared_ptr<Input>> out;
            for (size_t c = 0; c < read.size(); c++) {
                auto in = std::make_shared<Input>();
                // read[c] is emptied by the move, so the lines below take the column and the
                // suffix from in->read.
                in->read = std::move(read[c]);
                // The column is recorded only when more than one was asked for. With columns 2 and
                // 5 each Input keeps its own record's column; with one column or none named it is
                // 0.
                in->source = {path, digest, options.input.columns.size() > 1 ? in->read.column : 0, options.given};
                in->name = path + in->read.suffix;
                out.push_back(std::move(in));
            }
            return out;
        },
        py::arg("path"), py::arg("options"), py::arg("response") = nullptr,
        "a file as the command line reads it (readers ReadFileRecords); one Input per column asked for");

    // All the paths together make one Input, so a list of three files gives one record and not
    // three. Unlike the other two routes this one takes no response.
    m.def(
        "read_series",
        [](const std::vector<std::string> &paths, const ReadingOptions &options) {
            // The checksum of the bytes of every file in turn, as the command line takes it.
            py::object sha256 = py::module_::import("hashlib").attr("sha256")();
            py::object update = sha256.attr("update");
            // One hash runs on through all the files, so the digest depends on the order of the
            // paths as well as on their contents.
            const ByteHook hash = [&](std::string_view bytes) { update(py::bytes(bytes.data(), bytes.size())); };
            auto in = std::make_shared<Input>();
            in->read = ReadSeries(paths, options.input, hash);
            // An empty list is left for ReadSeries to judge. The test is here because paths[0]
            // must not be read from an empty vector.
            const std::string first = paths.empty() ? "" : paths[0];
            // The series goes by its first path, both as source and as name, and its column is 0
            // as for a file read without a choice of columns.
            in->source = {first, sha256.attr("hexdigest")().cast<std::string>(), 0, options.given};
            in->name = first;
            return in;
        },
        py::arg("paths"), py::arg("options"),
        "files of spectra as the command line reads them with --series (readers ReadSeries): one Input");
}

}   // namespace vortamel::python
