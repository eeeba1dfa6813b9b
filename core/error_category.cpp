// The category of the public API's errors: the system's reasons, worded as the programs word
// them. Compiled with run-time type information, unlike the rest of the library, so that a
// caller's code may inspect the category as any other.
#include <d88cut/result.h>

#include "platform/platform.h"

namespace d88cut {

namespace {

class SystemCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "d88cut.system"; }
    std::string message(int value) const override { return platform::errorText(value); }
    // The errno values are the generic ones: a cause compares equal to std::errc's conditions.
    std::error_condition default_error_condition(int value) const noexcept override {
        if (value > 0) return {value, std::generic_category()};
        return {value, *this};
    }
};

}  // namespace

const std::error_category& systemCategory() {
    static const SystemCategory category;
    return category;
}

}  // namespace d88cut
