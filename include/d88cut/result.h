// What a call of the library answers: the value asked for, or the Error that stopped it, never
// both. Both own their data. Nothing here holds state: usable from any thread.
#pragma once

#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include <d88cut/kinds.h>

namespace d88cut {

// The category of an Error's cause: the system's reasons, as errno values of the platform the
// library runs on (Windows' own codes are translated to them), and two of the library's own
// below 0 (a path that is no regular file; a link planted in a shared directory). message()
// gives the words the programs print; a cause compares equal to std::errc's conditions.
const std::error_category& systemCategory();

// Why a call did not do what it was asked, and changed nothing it was not asked to.
struct Error {
    ErrorKind kind = ErrorKind::none;  // errorName(kind) is its name in JSON and Python
    std::error_code cause;             // the system's reason, when the system refused; else empty
    std::string path;                  // the file it concerns, or empty
    int disk = -1;                     // the disk it concerns, or -1
    std::string file;                  // the layout file it concerns, or empty
    int track = -1;                    // the sector it concerns (a put's that does not fit), or -1
    int sector = -1;
    std::string leftover;              // a temporary file that could not be removed either, or empty
    // The whole sentence, as the programs say it after their name: "cannot open x.d88: No such
    // file or directory"; a second line, when a temporary file could not be removed either.
    std::string message;
};

// The value of a call that succeeded, or the Error of one that did not. value() of a failed
// result, and error() of a successful one, throw std::bad_variant_access.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state); }
    const T& value() const& { return std::get<0>(state); }
    T&& value() && { return std::get<0>(std::move(state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(state); }

private:
    std::variant<T, Error> state;
};

}  // namespace d88cut
