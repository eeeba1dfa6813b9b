// d88cut._core: the library as Python sees it, over its public API. An Image owns the
// library's image; its disks are light handles whose facts are read when first asked for.
// Every read, cut and write runs with the GIL released, under the image's own mutex, so
// threads on different images run in parallel.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <d88cut/image.h>

#include "core/text.h"
#include "platform/platform.h"

namespace py = pybind11;

namespace {

// The disk A this module knows: ZOREN's. Read only, so shared by every thread.
const d88cut::DiskLayout& diskLayout() {
    static const d88cut::DiskLayout zoren;
    return zoren;
}
constexpr int kMostFiles = d88cut::DiskLayout::kMostFiles;

// A failure of the operating system: raised as the OSError Python maps its errno to.
struct SystemFailure : std::exception {
    SystemFailure(int code, std::string file) : error(code), path(std::move(file)) {}
    int error;
    std::string path;
};

// Another program held the image longer than the put's timeout: TimeoutError.
struct HeldTooLong : std::exception {
    explicit HeldTooLong(std::string file) : path(std::move(file)) {}
    std::string path;
};

// A message of the library without the newline that ends it.
std::string messageOf(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A refusal in the library's words: raised as d88cut.Error (or d88cut.DiskIndexError, an
// Error and an IndexError, when it names a disk that is not there), with its kind as the
// programs' JSON names it and the fields that apply.
struct Refusal : std::exception {
    Refusal(const char* kindName, std::string words) : kind(kindName), text(messageOf(std::move(words))) {}
    const char* kind;
    std::string text;
    bool noDisk = false;
    std::optional<int> disk;
    std::optional<std::string> file;
    std::optional<int> track;
    std::optional<int> sector;
    std::optional<std::string> path;
};

// Paths cross as bytes, as the file system holds them; names shown to Python are str again.
// A NUL inside would end the path early at the system's door: refused, as open() refuses it.
std::string pathBytes(const py::object& path) {
    std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

// The bytes of any object with the buffer protocol, exactly as bytes(object) gives them: a
// strided, reversed or many-dimensional view is gathered in C order, never read as one block.
// An object that cannot give a buffer raises its own TypeError or BufferError.
std::vector<unsigned char> bufferBytes(const py::handle& object) {
    Py_buffer view;
    if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_FULL_RO) != 0) throw py::error_already_set();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(view.len));
    const int copied = PyBuffer_ToContiguous(bytes.data(), &view, view.len, 'C');
    PyBuffer_Release(&view);
    if (copied != 0) throw py::error_already_set();
    return bytes;
}
py::object pathText(const std::string& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}
py::str decoded(const std::string& text) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                                                "surrogateescape"));
}

// What the system refused, and raises OSError: an errno value, or a path that is no regular
// file (a FIFO, a device), which has none. The tool's own reasons stay refusals.
bool fromTheSystem(int error) { return error > 0 || error == platform::kNotRegularFile; }

void translate(std::exception_ptr thrown) {
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const SystemFailure& failure) {
        // OSError(errno, text, filename) gives the subclass of the errno: FileNotFoundError ...
        const py::object code = failure.error > 0 ? py::object(py::int_(failure.error)) : py::object(py::none());
        const py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(
            code, platform::errorText(failure.error), pathText(failure.path));
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    } catch (const HeldTooLong& held) {
        const py::object error = py::reinterpret_borrow<py::object>(PyExc_TimeoutError)(
            ETIMEDOUT, "another program holds it; nothing was written", pathText(held.path));
        PyErr_SetObject(PyExc_TimeoutError, error.ptr());
    } catch (const Refusal& refusal) {
        const py::object type = py::module_::import("d88cut._core").attr(refusal.noDisk ? "DiskIndexError" : "Error");
        const py::object error = type(decoded(refusal.text));
        error.attr("kind") = refusal.kind;
        error.attr("disk") = py::cast(refusal.disk);
        error.attr("file") = py::cast(refusal.file);
        error.attr("track") = py::cast(refusal.track);
        error.attr("sector") = py::cast(refusal.sector);
        error.attr("path") = refusal.path ? pathText(*refusal.path) : py::none();
        PyErr_SetObject(type.ptr(), error.ptr());
    }
}

// The module's calls into the library under way. An exiting interpreter waits for them: a
// thread stopped inside the library would leave its temporary file behind, and one that takes
// the GIL back while the interpreter finalizes ends the process. One for the process, as the
// interpreter's exit is; never destroyed, since threads may still leave it at exit.
class LibraryCalls {
public:
    // Called with the GIL held. Once the interpreter exits, a call (from a daemon thread) never
    // starts: it lets the GIL go and waits for the process to end. Raised, it would print its
    // thread's traceback into streams the exit is closing, which makes Python abort.
    void enter() {
        {
            const std::lock_guard<std::mutex> held(mutex);
            if (!exiting) {
                ++running;
                return;
            }
        }
        PyEval_SaveThread();
        std::mutex never;
        std::unique_lock<std::mutex> waiting(never);
        std::condition_variable ends;
        for (;;) ends.wait(waiting);
    }
    void leave() {
        const std::lock_guard<std::mutex> held(mutex);
        if (--running == 0) done.notify_all();
    }
    bool closing() {
        const std::lock_guard<std::mutex> held(mutex);
        return exiting;
    }
    // At the interpreter's exit, before it finalizes: no new call, and every call under way
    // finishes (a put waiting for another holder of its image stops waiting).
    void finishAll() {
        {
            const std::lock_guard<std::mutex> held(mutex);
            exiting = true;
        }
        const py::gil_scoped_release released;
        std::unique_lock<std::mutex> held(mutex);
        done.wait(held, [&] { return running == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
    bool exiting = false;
};

LibraryCalls& libraryCalls() {
    static auto* calls = new LibraryCalls;
    return *calls;
}

// Before the first write, not at import: a SIGTERM or SIGHUP still at its default then removes
// a pending temporary file before the process ends, and a file-size limit fails the write.
// Ctrl-C stays Python's KeyboardInterrupt, raised once a call returns. Called with the GIL
// held, so two threads never set the handlers at once; again, it changes nothing.
void guardWrites() { platform::guardDefaultInterruptions(); }

// A call into the library: counted, with the GIL released. The GIL is taken back before the
// call counts as finished, so the exit's wait never lets finalization meet it half-way.
class WithoutGil {
public:
    WithoutGil() {
        libraryCalls().enter();
        released.emplace();
    }
    ~WithoutGil() {
        released.reset();
        libraryCalls().leave();
    }
    WithoutGil(const WithoutGil&) = delete;
    WithoutGil& operator=(const WithoutGil&) = delete;

private:
    std::optional<py::gil_scoped_release> released;
};

// A kind's words (or its variant's), of the image at path and a disk of it.
std::string libraryWords(d88cut::ErrorKind kind, const std::string& path, bool variant = false, int disk = 0) {
    std::vector<char> buffer(path.size() * 4 + 1024);
    d88cut::TextBuffer text(buffer.data(), buffer.size());
    d88cut::MessageFields fields;
    fields.path = path.c_str();
    fields.image = path.c_str();
    fields.disk = disk;
    const d88cut::ErrorRow& row = d88cut::errorRow(kind);
    text.sayWords(nullptr, false, variant ? row.variant : row.words, fields);
    return messageOf(text.text());
}

// The kinds whose error the system gave: raised as OSError, unless a temporary file was left
// behind as well, which only the library's words say.
bool systemKind(d88cut::ErrorKind kind) {
    using Kind = d88cut::ErrorKind;
    switch (kind) {
        case Kind::imageUnopenable:
        case Kind::fileUnreadable:
        case Kind::readFailed:
        case Kind::readBackUnopenable:
        case Kind::fileNameTooLong:
        case Kind::writeFailed:
        case Kind::replaceFailed:
        case Kind::directoryUnusable:
            return true;
        default:
            return false;
    }
}

// A library's error as Python raises it: OSError for the system's, TimeoutError for an image
// held too long, d88cut.Error (DiskIndexError for a disk the image does not hold) for a refusal.
[[noreturn]] void raise(const d88cut::Error& error, bool noDisk = false) {
    if (systemKind(error.kind) && error.leftover.empty() && fromTheSystem(error.cause.value()))
        throw SystemFailure(error.cause.value(), error.path);
    if (error.kind == d88cut::ErrorKind::imageHeld) throw HeldTooLong(error.path);
    Refusal refused(d88cut::errorName(error.kind), error.message);
    refused.noDisk = noDisk;
    if (error.disk >= 0) refused.disk = error.disk;
    if (!error.file.empty()) refused.file = error.file;
    if (error.track >= 0) refused.track = error.track;
    if (error.sector >= 0) refused.sector = error.sector;
    if (!error.path.empty()) refused.path = error.path;
    throw refused;
}

template <typename T>
T valueOf(d88cut::Result<T> result, bool noDisk = false) {
    if (!result.ok()) raise(result.error(), noDisk);
    return std::move(result).value();
}

// The facts of one disk that Python asks for, read once (the digests only when asked for).
struct Known {
    bool read = false;
    bool hashed = false;
    d88cut::DiskInfo info;
};

class Image {
public:
    static std::shared_ptr<Image> fromPath(const py::object& path);
    static std::shared_ptr<Image> fromBytes(const py::buffer& data, const py::object& name);

    // Runs work on the library's image with the GIL released and the image held.
    template <typename Work>
    auto withImage(Work work) {
        const WithoutGil released;
        const std::lock_guard<std::mutex> held(mutex);
        if (!open) throw Refusal(d88cut::errorName(d88cut::ErrorKind::closed), libraryWords(d88cut::ErrorKind::closed, name));
        return work(*open);
    }
    // Called with the image held.
    const d88cut::DiskInfo& facts(d88cut::Image& image, int disk, bool hashes);
    void catalogue(d88cut::Image& image);
    void close() {
        withImage([&](d88cut::Image&) {
            open.reset();
            return 0;
        });
    }

    std::string name;  // the path's bytes, or the name given to bytes
    std::mutex mutex;
    std::optional<d88cut::Image> open;
    std::string notD88;
    std::vector<Known> known;
};

void Image::catalogue(d88cut::Image& image) {
    notD88 = valueOf(image.whyNotD88(diskLayout()));
    known.assign(static_cast<std::size_t>(notD88.empty() ? image.diskCount() : 0), Known());
}

std::shared_ptr<Image> Image::fromPath(const py::object& path) {
    auto image = std::make_shared<Image>();
    image->name = pathBytes(path);
    const WithoutGil released;
    image->open.emplace(valueOf(d88cut::Image::open(image->name)));
    image->catalogue(*image->open);
    return image;
}

std::shared_ptr<Image> Image::fromBytes(const py::buffer& data, const py::object& name) {
    auto image = std::make_shared<Image>();
    const std::vector<unsigned char> bytes = bufferBytes(data);
    image->name = pathBytes(name);
    const WithoutGil released;
    image->open.emplace(valueOf(d88cut::Image::fromBytes(bytes, image->name)));
    image->catalogue(*image->open);
    return image;
}

const d88cut::DiskInfo& Image::facts(d88cut::Image& image, int disk, bool hashes) {
    if (disk < 0 || static_cast<std::size_t>(disk) >= known.size()) {
        Refusal gone(d88cut::errorName(d88cut::ErrorKind::diskNotChosen),
                     libraryWords(d88cut::ErrorKind::diskNotChosen, name, true, disk));
        gone.noDisk = true;
        gone.disk = disk;
        throw gone;
    }
    Known& facts = known[static_cast<std::size_t>(disk)];
    if (facts.read && (facts.hashed || !hashes)) return facts.info;
    d88cut::ExamineOptions options;
    options.hashes = hashes;
    options.layout = diskLayout();
    facts.info = valueOf(image.examine(disk, options));
    facts.read = true;
    facts.hashed = hashes;
    return facts.info;
}

// What d88cut would get of one file.
struct FileInfo {
    std::string name;
    int size = 0;
    std::string state;
    int bytesRead = 0;
    std::optional<std::string> crc32;
    std::optional<std::string> sha1;
};

class Disk {
public:
    Disk(std::shared_ptr<Image> owner, int at) : image(std::move(owner)), index(at) {}

    d88cut::DiskInfo facts(bool hashes = false) {
        return image->withImage([&](d88cut::Image& open) { return image->facts(open, index, hashes); });
    }
    py::dict files();
    std::vector<std::string> sectorMap();
    py::dict cut();
    std::vector<std::pair<std::string, std::string>> cutTo(const py::object& directory, bool noClobber);

    std::shared_ptr<Image> image;
    int index;
};

py::dict Disk::files() {
    const d88cut::DiskInfo known = facts(true);
    py::dict files;
    for (const d88cut::FileInfo& read : known.files) {
        FileInfo file;
        file.name = read.name;
        file.size = read.size;
        file.bytesRead = read.bytesRead;
        file.state = d88cut::fileStateName(read.state);
        if (file.bytesRead != 0) {
            file.crc32 = read.crc32;
            file.sha1 = read.sha1;
        }
        files[py::str(file.name)] = file;
    }
    return files;
}

std::vector<std::string> Disk::sectorMap() {
    return image->withImage([&](d88cut::Image& open) {
        d88cut::ExamineOptions options;
        options.map = true;
        options.layout = diskLayout();
        return valueOf(open.examine(index, options)).map;
    });
}

// A disk that is not disk A is refused as d88cut -d N refuses it; an index past the catalogue
// (the image was replaced by a put) is an IndexError as well.
template <typename T>
T mustBeDiskA(d88cut::Image& open, int index, d88cut::Result<T> result) {
    return valueOf(std::move(result), index >= open.diskCount());
}

py::dict Disk::cut() {
    const std::vector<d88cut::CutFile> cut = image->withImage(
        [&](d88cut::Image& open) { return mustBeDiskA(open, index, open.cut(index, diskLayout())); });
    py::dict files;
    for (const d88cut::CutFile& file : cut) {
        // A file whose first sector cannot be read is not written by d88cut either.
        if (file.bytesRead == 0) continue;
        files[py::str(file.name)] =
            py::bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    }
    return files;
}

// What became of each file of the table, in its order: "written", "unchanged", "kept" ...
std::vector<std::pair<std::string, std::string>> Disk::cutTo(const py::object& directory, bool noClobber) {
    guardWrites();
    const std::string into = pathBytes(directory);
    const d88cut::CutReport report = image->withImage([&](d88cut::Image& open) {
        d88cut::CutOptions options;
        options.disk = index;
        options.noClobber = noClobber;
        options.layout = diskLayout();
        return mustBeDiskA(open, index, open.cutTo(into, options));
    });
    if (report.readFailure) raise(*report.readFailure);
    std::vector<std::pair<std::string, std::string>> outcomes;
    for (const d88cut::DiskCutReport& disk : report.disks) {
        for (const d88cut::CutFileReport& file : disk.files) {
            outcomes.emplace_back(file.name, d88cut::cutOutcomeName(file.outcome));
            if (!file.failure) continue;
            // The file and its path say which write failed: the disk is the one asked for.
            d88cut::Error failed = *file.failure;
            failed.disk = -1;
            raise(failed);
        }
    }
    return outcomes;
}

// What a put did to each file.
struct FilePut {
    std::vector<int> disks;      // written into
    std::vector<int> unchanged;  // already held these bytes
};

struct PutReport {
    std::string text;  // what d88put prints on standard output
    std::optional<std::string> output;
    bool written = false;
    bool dryRun = false;
    std::vector<std::string> warnings;
    std::vector<std::pair<std::string, FilePut>> files;  // in the table's order
};

// While another program holds the image: a Ctrl-C (or any signal handler that raises) stops
// the wait, and its exception is raised once the put has let go of everything.
class Interruption {
public:
    bool waiting() {
        // The interpreter exits: it waits for this put, which must not wait on.
        if (libraryCalls().closing()) return false;
        const py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() == 0) return true;
        interrupted = true;
        PyErr_Fetch(&type, &value, &traceback);
        return false;
    }
    void raiseIfInterrupted() {
        if (!interrupted) return;
        const py::gil_scoped_acquire held;
        PyErr_Restore(type, value, traceback);
        throw py::error_already_set();
    }

private:
    bool interrupted = false;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};

// The files of a put: a name to bytes (copied here, kept while the put reads them) or a path.
std::vector<d88cut::PutFile> takeFiles(const py::dict& files) {
    // d88put with no NAME takes the files of the current directory; a script names its files.
    if (files.empty()) {
        char buffer[1024];
        d88cut::TextBuffer text(buffer, sizeof buffer);
        d88cut::formatNoFilesNamed(text, nullptr, diskLayout());
        throw Refusal(d88cut::errorName(d88cut::ErrorKind::noFiles), text.text());
    }
    std::vector<d88cut::PutFile> taken;
    for (const auto& [key, value] : files) {
        d88cut::PutFile& file = taken.emplace_back();
        file.name = py::str(key);
        // Named files are checked before the other arguments, as d88put checks its NAMEs first.
        if (diskLayout().rowOf(file.name) < 0) {
            char buffer[16 * 1024];
            d88cut::TextBuffer text(buffer, sizeof buffer);
            d88cut::formatUnknownFile(text, nullptr, file.name.c_str(), diskLayout());
            Refusal refused(d88cut::errorName(d88cut::ErrorKind::unknownFile), text.text());
            refused.file = file.name;
            throw refused;
        }
        // Whatever has the buffer protocol is the file's bytes; anything else names a file.
        if (PyObject_CheckBuffer(value.ptr()) != 0)
            file.bytes = bufferBytes(value);
        else
            file.path = pathBytes(py::reinterpret_borrow<py::object>(value));
    }
    return taken;
}

PutReport reportOf(const d88cut::PutReport& done, bool hasOutput) {
    PutReport report;
    report.text = done.text;
    // A dry run into the image itself writes nowhere.
    if (hasOutput || !done.dryRun) report.output = done.output;
    report.written = done.written;
    report.dryRun = done.dryRun;
    // As d88put says them after its name.
    for (const d88cut::Warning& warning : done.warnings) report.warnings.push_back("warning: " + warning.message);
    for (const d88cut::PutFileReport& file : done.files) report.files.emplace_back(file.name, FilePut{file.disks, file.unchanged});
    return report;
}

// A disk number that the image cannot hold, however large or below 0, is an IndexError;
// one in int's range goes to the put, which refuses a disk past the catalogue in its words.
int diskNumber(const std::shared_ptr<Image>& image, const py::object& disk) {
    int overflow = 0;
    const long long chosen = PyLong_AsLongLongAndOverflow(disk.ptr(), &overflow);
    if (overflow == 0 && chosen >= 0 && chosen <= std::numeric_limits<int>::max()) return static_cast<int>(chosen);
    const std::size_t disks = image->withImage([&](d88cut::Image&) { return image->known.size(); });
    // A Python integer may have any number of digits: the buffer holds them all.
    const std::string number = py::str(disk);
    std::vector<char> buffer(number.size() + image->name.size() + 256);
    d88cut::TextBuffer text(buffer.data(), buffer.size());
    d88cut::formatDiskOutOfRange(text, nullptr, number.c_str(), image->name.c_str(), disks);
    Refusal refused(d88cut::errorName(d88cut::ErrorKind::diskNotChosen), text.text());
    refused.noDisk = true;
    throw refused;
}

PutReport put(const std::shared_ptr<Image>& image, const py::dict& files, const py::object& disk,
              const py::object& output, bool dryRun, const py::object& timeout) {
    guardWrites();
    d88cut::PutOptions options;
    options.layout = diskLayout();
    options.files = takeFiles(files);
    if (disk.is_none()) {
        options.disk = d88cut::PutOptions::kEveryDiskA;
    } else if (py::isinstance<py::str>(disk) && disk.cast<std::string>() == "all") {
        options.disk = d88cut::PutOptions::kAllDisksA;
    } else if (py::isinstance<py::int_>(disk) && !py::isinstance<py::bool_>(disk)) {
        options.disk = diskNumber(image, disk);
    } else {
        throw Refusal(d88cut::errorName(d88cut::ErrorKind::badDisk), "disk must be a disk number, \"all\" or None, not " + py::repr(disk).cast<std::string>());
    }
    if (!output.is_none()) options.output = pathBytes(output);
    options.dryRun = dryRun;
    if (!timeout.is_none()) {
        const double seconds = timeout.cast<double>();
        if (!(seconds >= 0) || seconds > 1e9) throw py::value_error("timeout must be a number of seconds from 0, or None");
        options.waitLimit = static_cast<std::int64_t>(seconds * 1000);
    }
    // A script chooses its disk by the put's own argument.
    options.chooseOne = "disk=N";
    options.chooseAll = "disk=\"all\"";
    Interruption interruption;
    options.waiting = [&](std::int64_t) { return interruption.waiting(); };
    return image->withImage([&](d88cut::Image& open) {
        d88cut::Result<d88cut::PutReport> done = open.put(options);
        if (!done.ok() && done.error().kind == d88cut::ErrorKind::imageHeld) {
            interruption.raiseIfInterrupted();
            throw HeldTooLong(image->name);
        }
        // A disk number past the catalogue is a disk the image does not hold.
        const bool noDisk = !done.ok() && done.error().kind == d88cut::ErrorKind::diskNotChosen &&
                            options.disk >= open.diskCount();
        const d88cut::PutReport report = valueOf(std::move(done), noDisk);
        // The image itself was replaced: what it holds now is read afresh.
        if (options.output.empty() && !dryRun && report.written) image->catalogue(open);
        return reportOf(report, !options.output.empty());
    });
}

// A file of a disk A, as d88info tells it.
void bindFileInfo(py::module_& module) {
    py::class_<FileInfo>(module, "FileInfo", "What d88cut would get of one file of a disk A.")
        .def_readonly("name", &FileInfo::name, "OP, MAIN, SUB or ED.")
        .def_readonly("size", &FileInfo::size, "The file's length in bytes.")
        .def_readonly("state", &FileInfo::state,
                      "\"whole\", \"incomplete\" (its run stops early; zeros follow) or \"missing\".")
        .def_readonly("bytes_read", &FileInfo::bytesRead, "Bytes of the file its run reads.")
        .def_readonly("crc32", &FileInfo::crc32, "CRC-32 of the file d88cut writes, lower-case hex; None if missing.")
        .def_readonly("sha1", &FileInfo::sha1, "SHA-1 of the file d88cut writes, lower-case hex; None if missing.")
        .def("__repr__", [](const FileInfo& file) {
            return "<FileInfo " + file.name + " " + file.state + ", " + std::to_string(file.bytesRead) + " of " +
                   std::to_string(file.size) + " bytes>";
        });
}

// A disk, its facts read when first asked for, and its cut; signatures as for the image.
void bindDisk(py::module_& module) {
    py::options options;
    options.disable_function_signatures();
    py::class_<Disk>(module, "Disk",
                     "One disk of an image, as d88info shows it. Its facts are read when first asked for.")
        .def_readonly("index", &Disk::index, "The disk's number, from 0, as the programs count.")
        .def_property_readonly("offset", [](Disk& disk) { return disk.facts().offset; }, "Where the disk starts in the file.")
        .def_property_readonly("size", [](Disk& disk) { return static_cast<unsigned>(disk.facts().size); },
                               "The header's size field.")
        .def_property_readonly("media", [](Disk& disk) { return disk.facts().media; }, "The header's media byte.")
        .def_property_readonly(
            "media_name",
            [](Disk& disk) -> std::optional<std::string> {
                std::string name = disk.facts().mediaName;
                if (name.empty()) return std::nullopt;
                return name;
            },
            "\"2D\", \"2DD\", \"2HD\", \"1D\", \"1DD\", or None for another media byte.")
        .def_property_readonly("label", [](Disk& disk) { return py::bytes(disk.facts().label); },
                               "The disk's name in its header, as bytes (up to 16, often Shift_JIS).")
        .def_property_readonly("write_protected", [](Disk& disk) { return disk.facts().writeProtected; },
                               "Whether the header marks the disk write-protected.")
        .def_property_readonly("readable_tracks", [](Disk& disk) { return disk.facts().readableTracks; },
                               "How many of the 164 track entries lead to a record inside the disk.")
        .def_property_readonly("truncated", [](Disk& disk) { return disk.facts().truncated; },
                               "Whether the file ends inside this disk.")
        .def_property_readonly("is_disk_a", [](Disk& disk) { return disk.facts().diskA; },
                               "Whether the boot sector carries disk A's system name.")
        .def_property_readonly(
            "why_not_disk_a",
            [](Disk& disk) -> std::optional<py::str> {
                const d88cut::DiskInfo facts = disk.facts();
                if (facts.diskA) return std::nullopt;
                return decoded(facts.whyNotDiskA);
            },
            "Why the disk is not disk A, in d88info's words; None for disk A.")
        .def_property_readonly("record_budget_spent", [](Disk& disk) { return !disk.facts().warnings.empty(); },
                               "Whether a walk stopped at the reader's budget of records or bytes (a hostile layout).")
        .def_property_readonly("content_sha1", [](Disk& disk) { return disk.facts(true).contentSha1; },
                               "SHA-1 of the data of every record of every readable track: the same for a\n"
                               "renamed or write-protected copy.")
        .def_property_readonly("files", &Disk::files,
                               "For disk A, a dict name -> FileInfo of OP, MAIN, SUB and ED; empty otherwise.")
        .def("sector_map", &Disk::sectorMap,
             "sector_map(self) -> list[str]\n\n"
             "The rows of d88info --map: one string per track, a mark per sector 1 to 16.")
        .def("cut", &Disk::cut,
             "cut(self) -> dict[str, bytes]\n\n"
             "The files d88cut would write of this disk A, as a dict name -> bytes; a file whose first\n"
             "sector cannot be read is absent. Raises d88cut.Error for a disk that is not disk A.")
        .def("_cut_to", &Disk::cutTo, py::arg("directory"), py::arg("no_clobber") = false,
             "_cut_to(self, directory: str | bytes | os.PathLike, no_clobber: bool = False)\n"
             "    -> list[tuple[str, str]]\n\n"
             "What cut_to does, as (name, outcome) pairs in the table's order.")
        .def("__repr__", [](const Disk& disk) { return "<d88cut.Disk " + std::to_string(disk.index) + ">"; });
}

// What a put did, file by file.
void bindPutReport(py::module_& module) {
    py::class_<FilePut>(module, "FilePut", "What a put did with one file.")
        .def_readonly("disks", &FilePut::disks, "The disks the file was (or would be) written into.")
        .def_readonly("unchanged", &FilePut::unchanged, "The disks that held these very bytes already.")
        .def("__repr__", [](const FilePut& file) {
            return "<FilePut disks=" + py::repr(py::cast(file.disks)).cast<std::string>() +
                   " unchanged=" + py::repr(py::cast(file.unchanged)).cast<std::string>() + ">";
        });

    py::class_<PutReport>(module, "PutReport", "What a put did, or with dry_run would do.")
        .def_readonly("text", &PutReport::text, "The report d88put prints, line for line.")
        .def_property_readonly(
            "output", [](const PutReport& report) -> py::object {
                return report.output ? pathText(*report.output) : py::none();
            },
            "The file written (the image itself, or output); None for a dry run of bytes.")
        .def_readonly("written", &PutReport::written, "Whether the output was written (an unchanged image is not).")
        .def_readonly("dry_run", &PutReport::dryRun, "Whether nothing was meant to be written.")
        .def_readonly("warnings", &PutReport::warnings, "The warnings d88put prints on standard error.")
        .def_property_readonly(
            "files",
            [](const PutReport& report) {
                py::dict files;
                for (const auto& [name, file] : report.files) files[py::str(name)] = file;
                return files;
            },
            "A dict name -> FilePut of the files put.")
        .def("__repr__", [](const PutReport& report) {
            std::string names;
            for (const auto& [name, file] : report.files) names += (names.empty() ? "" : ", ") + name;
            const std::string output = report.output ? py::repr(pathText(*report.output)).cast<std::string>() : "None";
            return "<PutReport " + names + " into " + output + (report.dryRun ? ", dry run" : "") +
                   (report.written ? ", written" : ", not written") + ">";
        });
}

// The image, opened from a path or from bytes, and its put. Its methods take objects of many
// kinds: their docstrings begin with the typed signature the stub has, in place of pybind11's.
void bindImage(py::module_& module) {
    py::options options;
    options.disable_function_signatures();
    py::class_<Image, std::shared_ptr<Image>>(
        module, "Image",
        "A D88 image: the disks back to back in one file.\n\n"
        "Image(path) opens a file (str, bytes or os.PathLike); Image.from_bytes(data) reads the\n"
        "image's own bytes. Opening reads only the disk headers; each disk's facts are read when\n"
        "asked for. Usable from several threads; the GIL is released while it reads and writes.")
        .def(py::init(&Image::fromPath), py::arg("path"),
             "__init__(self, path: str | bytes | os.PathLike) -> None\n\n"
             "Opens the image at path (str, bytes or os.PathLike) and reads its disk headers.")
        .def_static("from_bytes", &Image::fromBytes, py::arg("data"), py::arg("name") = "<bytes>",
                    "from_bytes(data: collections.abc.Buffer, name: str | bytes | os.PathLike = '<bytes>') -> Image\n\n"
                    "An image from its bytes (any object with the buffer protocol, taken as bytes(data) takes it),\n"
                    "copied; name names it in messages.")
        .def_property_readonly(
            "disks",
            [](const std::shared_ptr<Image>& image) {
                const std::size_t count = image->withImage([&](d88cut::Image&) { return image->known.size(); });
                std::vector<Disk> disks;
                for (std::size_t at = 0; at < count; ++at) disks.emplace_back(image, static_cast<int>(at));
                return disks;
            },
            "The disks, in file order (at most 64); none for a file that is no D88 image.")
        .def("__len__", [](Image& image) { return image.withImage([&](d88cut::Image&) { return image.known.size(); }); },
             "__len__(self) -> int\n\nThe number of disks.")
        .def_property_readonly(
            "more_disks",
            [](Image& image) {
                return image.withImage([&](d88cut::Image& open) { return image.notD88.empty() && open.hasMoreDisks(); });
            },
            "Whether the file holds more than 64 disks, of which only the first 64 are read.")
        .def_property_readonly(
            "file_size", [](Image& image) { return image.withImage([](d88cut::Image& open) { return open.fileSize(); }); },
            "The file's length in bytes.")
        .def_property_readonly(
            "not_d88",
            [](Image& image) -> std::optional<py::str> {
                const std::string why = image.withImage([&](d88cut::Image&) { return image.notD88; });
                if (why.empty()) return std::nullopt;
                return decoded(why);
            },
            "Why the file is no D88 image at all, in d88info's words; None for an image.")
        .def_property_readonly("path", [](const Image& image) -> py::object { return pathText(image.name); },
                               "The path opened, or the name given to bytes.")
        .def("put", &put, py::arg("files"), py::arg("disk") = py::none(), py::arg("output") = py::none(),
             py::arg("dry_run") = false, py::arg("timeout") = py::none(),
             "put(self, files: Mapping[str, Buffer | str | os.PathLike], disk: int | Literal['all'] | None = None,\n"
             "    output: str | bytes | os.PathLike | None = None, dry_run: bool = False,\n"
             "    timeout: float | None = None) -> PutReport\n\n"
             "Puts files back into the sectors of disk A they are cut from, as d88put does.\n\n"
             "files maps OP, MAIN, SUB or ED to bytes (any buffer, read as bytes() reads it) or to a\n"
             "path. disk is a disk number, \"all\" (every disk A, even where they differ) or None (every\n"
             "disk A, which must agree on the files). The result goes to output, or replaces the image\n"
             "(an image opened from a path only), whole or not at all, under the same lock as d88put:\n"
             "while another program holds the image, the put waits up to timeout seconds, then raises\n"
             "TimeoutError (None: as long as it takes); Ctrl-C stops the wait. Returns a PutReport;\n"
             "raises d88cut.Error for a refusal and OSError for a failure of the system.")
        .def("close", &Image::close, "close(self) -> None\n\nCloses the file; later reads raise d88cut.Error.")
        .def("__enter__", [](const std::shared_ptr<Image>& image) { return image; },
             "__enter__(self) -> Image\n\nwith d88cut.Image(path) as image: ... closes the file at the end.")
        .def("__exit__", [](Image& image, const py::args&) { image.close(); },
             "__exit__(self, *args: object) -> None\n\nCloses the file.")
        .def("__repr__", [](const Image& image) {
            return "<d88cut.Image " + py::repr(pathText(image.name)).cast<std::string>() + ", " +
                   std::to_string(image.known.size()) + " disks>";
        });
}

}  // namespace

PYBIND11_MODULE(_core, module) {
    module.doc() = "The compiled part of d88cut; import d88cut instead.";
    module.attr("__version__") = D88CUT_VERSION;
    py::register_exception_translator(translate);
    module.attr("_finish_calls") = py::cpp_function([] { libraryCalls().finishAll(); });
    py::module_::import("atexit").attr("register")(module.attr("_finish_calls"));
    module.attr("Error") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "d88cut.Error",
        "A refusal of the tools, in their own words: not disk A, no such disk, a file of the wrong\n"
        "size, disk A's that differ, an image changed during a put. A ValueError. Its kind names it\n"
        "as the programs' JSON does (\"disksDiffer\", \"sectorMissing\", \"diskNotChosen\" ...); disk,\n"
        "file, track, sector and path are set where they apply, None otherwise.",
        PyExc_ValueError, nullptr));
    // Scripts that catch d88cut.Error keep working; those that look a disk up catch IndexError.
    const py::tuple bases = py::make_tuple(module.attr("Error"), py::reinterpret_borrow<py::object>(PyExc_IndexError));
    module.attr("DiskIndexError") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "d88cut.DiskIndexError", "A disk number the image does not hold: both a d88cut.Error and an IndexError.",
        bases.ptr(), nullptr));

    // The files of disk A, in their order: (name, size, track, sector) of each.
    py::list table;
    for (const d88cut::LayoutFile& file : diskLayout().files())
        table.append(py::make_tuple(file.name, file.size, file.track, file.sector));
    module.attr("_table") = py::tuple(table);

    bindFileInfo(module);
    bindDisk(module);
    bindPutReport(module);
    bindImage(module);

    // Scripts meet them as d88cut.Image and so on: help() and tracebacks say so too.
    for (const char* name : {"FileInfo", "Disk", "FilePut", "PutReport", "Image"})
        module.attr(name).attr("__module__") = "d88cut";
}
