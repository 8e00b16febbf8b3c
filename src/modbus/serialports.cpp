#include "modbus/serialports.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace divezor {

namespace {

namespace fs = std::filesystem;

// A UART slot of the serial core whose probe found no UART reports type 0 (PORT_UNKNOWN);
// the legacy 8250 driver registers such slots for ports that are not fitted.
bool IsEmptyUartSlot(const fs::path &tty)
{
    std::ifstream type(tty / "type");
    int value = -1;
    return type >> value && value == 0;
}

// Names compared with their runs of digits taken as numbers.
bool NaturalLess(const std::string &a, const std::string &b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            const std::size_t aStart = i, bStart = j;
            while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])))
                ++i;
            while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j])))
                ++j;
            std::string_view x(a.data() + aStart, i - aStart), y(b.data() + bStart, j - bStart);
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

} // namespace

std::optional<std::vector<std::string>> ListSerialPorts(const std::string &ttyClass)
{
    std::error_code error;
    fs::directory_iterator entries(ttyClass, error);
    if (error)
        return std::nullopt;
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : entries) {
        const std::string name = entry.path().filename().string();
        const bool portWithoutDevice = name.starts_with("rfcomm") || name.starts_with("ttyGS");
        if (!portWithoutDevice && !fs::exists(entry.path() / "device", error))
            continue;
        if (IsEmptyUartSlot(entry.path()))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    for (std::string &name : names)
        name.insert(0, "/dev/");
    return names;
}

} // namespace divezor
