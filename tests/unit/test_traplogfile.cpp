// The trap log file: rotation by size with every text kept in order, its permissions, and a
// write error told once.
#include "comm/traplogfile.h"

#include "../peers/report_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace divezor {
namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder()
    {
        char name[] = "/tmp/divezor-traplog-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Folder() { fs::remove_all(path); }
    std::string path;
};

std::string Read(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(TrapLogFile, RotatesBySizeKeepingEveryTextInOrder)
{
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/traps.log";
    // Texts of 10 bytes; a file holds 3 of them (30 bytes), so 20 texts make 7 files and the
    // 3 oldest files (9 texts) go beyond the 3 kept.
    std::vector<std::string> texts;
    for (int i = 0; i < 20; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "trap %03d\n", i);
        texts.push_back(std::string(text) + "\n"); // 9 + 1 bytes
    }
    {
        TrapLogFile log({path, 30, 3});
        for (std::size_t i = 0; i < texts.size(); ++i) {
            log.Append(texts[i]);
            if (i % 4 == 0)
                log.Flush(); // written in batches of every size
        }
    }
    std::string expected;
    for (std::size_t i = 9; i < texts.size(); ++i)
        expected += texts[i];
    const std::string kept = Read(path + ".3") + Read(path + ".2") + Read(path + ".1") + Read(path);
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(Read(path), texts[18] + texts[19]);
    EXPECT_EQ(Read(path + ".3"), texts[9] + texts[10] + texts[11]);
    EXPECT_FALSE(fs::exists(path + ".4"));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u & ~static_cast<unsigned>(umask(umask(0))));
}

TEST(TrapLogFile, AppendsToAFileThatIsThereAndRotatesItWhenFull)
{
    Folder folder;
    const std::string path = folder.path + "/traps.log";
    std::ofstream(path) << "earlier run\n"; // 12 bytes
    {
        TrapLogFile log({path, 20, 5});
        log.Append("first\n");   // 18 bytes: still fits
        log.Append("second!\n"); // 26 would not: rotated
    }
    EXPECT_EQ(Read(path + ".1"), "earlier run\nfirst\n");
    EXPECT_EQ(Read(path), "second!\n");
}

TEST(TrapLogFile, AWriteErrorIsToldOnceNotPerText)
{
    testing::ReportRecorder recorder;
    {
        // A folder of that name cannot be opened for writing.
        Folder folder;
        TrapLogFile log({folder.path, 1024, 5});
        for (int i = 0; i < 5; ++i)
            log.Append("trap\n");
        log.Flush();
    }
    const std::vector<Report> reports = recorder.All();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, rcLogStamped);
    EXPECT_NE(reports[0].text.find("SNMP Trap log file /tmp/divezor-traplog-"), std::string::npos);
    EXPECT_NE(reports[0].text.find("open failed with error code: 21 : Is a directory"),
              std::string::npos)
        << reports[0].text;
}

} // namespace
} // namespace divezor
