#include "modbus/serialports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <string_view>

#if __has_include(<dirent.h>)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace divezor {

namespace {

#if __has_include(<dirent.h>)
// The directory walk and the reads are plain system calls: the standard library's file system
// and stream code, used nowhere else at start, cost the window's start more than the walk.

// A UART slot of the serial core whose probe found no UART reports type 0 (PORT_UNKNOWN);
// the legacy 8250 driver registers such slots for ports that are not fitted.
bool IsEmptyUartSlot(int classFd, const std::string &tty)
{
    const int fd = ::openat(classFd, (tty + "/type").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[32];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    if (size <= 0)
        return false;
    std::string_view number(text, std::size_t(size));
    number.remove_prefix(std::min(number.find_first_not_of(" \t\n"), number.size()));
    int value = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end != number.data() && value == 0;
}
#endif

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
#if __has_include(<dirent.h>)
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(ttyClass.c_str()), ::closedir);
    if (!folder)
        return std::nullopt;
    const int classFd = ::dirfd(folder.get());
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const bool portWithoutDevice = name.starts_with("rfcomm") || name.starts_with("ttyGS");
        if (!portWithoutDevice && ::faccessat(classFd, (name + "/device").c_str(), F_OK, 0) != 0)
            continue;
        if (IsEmptyUartSlot(classFd, name))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    for (std::string &name : names)
        name.insert(0, "/dev/");
    return names;
#else
    (void)ttyClass;
    return std::nullopt;
#endif
}

} // namespace divezor
