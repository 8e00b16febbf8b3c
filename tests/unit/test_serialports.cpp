#include "modbus/serialports.h"

#include <QSerialPortInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using divezor::ListSerialPorts;

namespace {

// A tty class directory laid out as sysfs lays it out: one link per tty, to a directory that
// holds a `device` link when hardware backs the tty, and `type` for UART slots.
class FakeTtyClass {
public:
    FakeTtyClass()
    {
        char folder[] = "/tmp/dz-ttyclass-XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        root_ = folder;
        fs::create_directories(root_ / "class" / "tty");
        fs::create_directories(root_ / "devices" / "hw");
    }
    ~FakeTtyClass() { fs::remove_all(root_); }

    void Add(const std::string &name, bool withDevice, const char *uartType = nullptr)
    {
        const fs::path node = root_ / "devices" / name;
        fs::create_directories(node);
        if (withDevice)
            fs::create_directory_symlink(root_ / "devices" / "hw", node / "device");
        if (uartType)
            std::ofstream(node / "type") << uartType << "\n";
        fs::create_directory_symlink(node, root_ / "class" / "tty" / name);
    }

    std::string Class() const { return (root_ / "class" / "tty").string(); }

private:
    fs::path root_;
};

} // namespace

TEST(SerialPorts, ListsDeviceBackedTtysInNaturalOrder)
{
    FakeTtyClass sysfs;
    sysfs.Add("console", false);
    sysfs.Add("tty0", false);
    sysfs.Add("ptmx", false);
    sysfs.Add("ttyS0", true, "4"); // a 16550A
    sysfs.Add("ttyS1", true, "0"); // a slot with no UART behind it
    sysfs.Add("ttyS10", true, "4");
    sysfs.Add("ttyS2", true, "4");
    sysfs.Add("ttyUSB0", true); // USB adapters and modems have no UART type
    sysfs.Add("ttyACM0", true);
    sysfs.Add("rfcomm0", false); // Bluetooth and gadget ports are virtual but real ports
    sysfs.Add("ttyGS0", false);

    const auto ports = ListSerialPorts(sysfs.Class());
    ASSERT_TRUE(ports.has_value());
    const std::vector<std::string> expected = {"/dev/rfcomm0", "/dev/ttyACM0", "/dev/ttyGS0",
                                               "/dev/ttyS0",   "/dev/ttyS2",   "/dev/ttyS10",
                                               "/dev/ttyUSB0"};
    EXPECT_EQ(*ports, expected);
}

TEST(SerialPorts, EmptyAndUnreadableClass)
{
    FakeTtyClass sysfs;
    sysfs.Add("tty1", false);
    const auto none = ListSerialPorts(sysfs.Class());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(ListSerialPorts("/nonexistent/class/tty").has_value());
}

// This machine's own ports, against the serial-port library's enumeration.
TEST(SerialPorts, SameAsTheSerialPortLibraryHere)
{
    const auto ports = ListSerialPorts();
    if (!ports)
        GTEST_SKIP() << "no /sys/class/tty here";
    std::vector<std::string> library;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        library.push_back(port.systemLocation().toStdString());
    std::vector<std::string> ours = *ports;
    std::sort(library.begin(), library.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, library);
}
