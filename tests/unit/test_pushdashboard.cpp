/*
 * Feeds hand-built samples to a PushDashboard and compares the rows it holds afterwards, field by
 * field. Times are offsets from a fixed zero, so the interval results don't depend on the real
 * clock. Two further tests cover the steps on either side of the folding: turning an upload record
 * into a sample, and writing values as CSV records and seconds.
 */
#include "comm/pushdashboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace divezor {
namespace {

using std::chrono::milliseconds;

WallTime At(int ms)
{
    return WallTime{} + milliseconds(ms);
}

// The default size of 100 lets a row show whether its size still comes from an ordinary upload: a
// row that ends with 7 or 0 took it from a later sample.
PushSample Upload(int ms, std::string peer, std::string id, std::size_t size = 100)
{
    PushSample sample;
    sample.arrival = At(ms);
    sample.peer = std::move(peer);
    sample.id = std::move(id);
    sample.size = size;
    return sample;
}

// Sets exactly one of the two flags and leaves the ID empty, so the dashboard has just the address
// to find a row by.
PushSample Failed(int ms, std::string peer, bool readError)
{
    PushSample sample = Upload(ms, std::move(peer), {}, 0);
    (readError ? sample.readError : sample.cut) = true;
    return sample;
}

// `last` and `mean` stay empty until a row has two uploads, since a single arrival has no
// interval.
struct Expected {
    std::string id, peer;
    std::uint64_t uploads;
    std::optional<milliseconds> last, mean;
    std::size_t size;
    std::uint64_t readErrors, cut;
};

// Each case gets its own dashboard, and rows are expected in order of first appearance. A read
// error is counted without being an upload: after arrivals at 0 and 500 (read error), the cut
// upload at 900 gives an interval of 900, not 400. The cut one does count as an upload and sets
// the size to 0.
TEST(PushDashboard, FoldsConnectionsIntoControllerRows)
{
    struct Case {
        const char *name;
        std::vector<PushSample> samples;
        std::vector<Expected> rows;
    };
    const std::vector<Case> cases = {
        {"one row per ID, whatever the address",
         {Upload(0, "10.0.0.1", "A"), Upload(60000, "10.0.0.2", "A", 7)},
         {{"A", "10.0.0.2", 2, milliseconds(60000), milliseconds(60000), 7, 0, 0}}},
        {"no ID: keyed by address",
         {Upload(0, "10.0.0.1", ""), Upload(1000, "10.0.0.2", ""), Upload(3000, "10.0.0.1", "")},
         {{"", "10.0.0.1", 2, milliseconds(3000), milliseconds(3000), 100, 0, 0},
          {"", "10.0.0.2", 1, std::nullopt, std::nullopt, 100, 0, 0}}},
        {"last and mean interval differ",
         {Upload(0, "h", "A"), Upload(10000, "h", "A"), Upload(40000, "h", "A")},
         {{"A", "h", 3, milliseconds(30000), milliseconds(20000), 100, 0, 0}}},
        {"failures go to the controller last seen at that address",
         {Upload(0, "10.0.0.1", "A"), Failed(500, "10.0.0.1", true), Failed(900, "10.0.0.1", false),
          Failed(950, "10.0.0.9", true)},
         {{"A", "10.0.0.1", 2, milliseconds(900), milliseconds(900), 0, 1, 1},
          {"", "10.0.0.9", 0, std::nullopt, std::nullopt, 0, 1, 0}}},
        {"two IDs from one address stay apart; a failure goes to the one seen last",
         {Upload(0, "gw", "A"), Upload(100, "gw", "B"), Upload(200, "gw", "A"),
          Failed(250, "gw", true)},
         {{"A", "gw", 2, milliseconds(200), milliseconds(200), 100, 1, 0},
          {"B", "gw", 1, std::nullopt, std::nullopt, 100, 0, 0}}},
        {"a clock stepped back gives no negative gap",
         {Upload(5000, "h", "A"), Upload(1000, "h", "A")},
         {{"A", "h", 2, milliseconds(0), milliseconds(0), 100, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PushDashboard dashboard;
        for (const PushSample &sample : c.samples)
            dashboard.Fold(sample);
        // Stops here on a wrong row count, because the loop below indexes the rows by the expected
        // count.
        ASSERT_EQ(dashboard.Rows().size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const PushRow &row = dashboard.Rows()[i];
            const Expected &want = c.rows[i];
            EXPECT_EQ(row.id, want.id);
            EXPECT_EQ(row.peer, want.peer);
            EXPECT_EQ(row.uploads, want.uploads);
            EXPECT_EQ(row.lastInterval, want.last);
            EXPECT_EQ(row.MeanInterval(), want.mean);
            EXPECT_EQ(row.lastSize, want.size);
            EXPECT_EQ(row.readErrors, want.readErrors);
            EXPECT_EQ(row.cutUploads, want.cut);
        }
    }
}

TEST(PushDashboard, SampleTakesTheJsonValuesAndTheDecodedSize)
{
    UploadRecord upload;
    upload.peer.address = "127.0.0.1";
    // The 42 characters differ from the 60 received, so the size check tells which of the two was
    // used.
    upload.upload = std::string(42, 'x');
    upload.received = 60;
    upload.summary.id = {std::string("xml-id"), std::string("json-id")};
    upload.summary.device = {std::string("Boiler"), std::nullopt};
    const PushSample sample = SampleOf(upload);
    EXPECT_EQ(sample.id, "json-id");
    EXPECT_EQ(sample.device, "Boiler");
    EXPECT_EQ(sample.key, "");
    EXPECT_EQ(sample.size, 42u);
    EXPECT_FALSE(sample.readError);
}

TEST(PushDashboard, CsvQuotesOnlyWhereNeeded)
{
    // RFC 4180: a field with a comma, quote or line break is quoted, a quote doubled.
    EXPECT_EQ(CsvRecord({"a", "b c", ""}), "a,b c,\r\n");
    EXPECT_EQ(CsvRecord({"x,y", "say \"hi\"", "1\n2"}), "\"x,y\",\"say \"\"hi\"\"\",\"1\n2\"\r\n");
    // Rounded to one decimal, not cut off: 59.96 s becomes 60.0 and 1.234 s becomes 1.2.
    EXPECT_EQ(SecondsText(milliseconds(59960)), "60.0");
    EXPECT_EQ(SecondsText(milliseconds(1234)), "1.2");
}

} // namespace
} // namespace divezor
