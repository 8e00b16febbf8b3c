// libFuzzer target for what the push server reads in a request: the notice rule, the declared
// end, and the summary of the decoded upload.
#include "comm/chunked.h"
#include "comm/pushrequest.h"
#include "fuzz_require.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void CheckSummary(std::string_view upload)
{
    const divezor::UploadSummary fields = divezor::SummaryOf(upload);
    for (const divezor::UploadValue *value : {&fields.id, &fields.key, &fields.device})
        for (const auto *form : {&value->xml, &value->json})
            // A value is a part of the upload, its control bytes dropped.
            Require(!*form || ((*form)->size() <= upload.size() &&
                               (*form)->find_first_of("\t\r\n") == std::string::npos));
    const std::string summary = divezor::SummaryText(fields);
    // Six values at most, each a part of the upload, with their short labels.
    Require(summary.size() <= 6 * upload.size() + 64);
    // Values carry no control bytes: only the separators' tab, CR and LF appear.
    for (const char c : summary)
        Require(static_cast<unsigned char>(c) > 30 || c == '\t' || c == '\r' || c == '\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view request(reinterpret_cast<const char *>(data), size);
    (void)divezor::IsNoticeRequest(request);
    if (divezor::IsDeclaredComplete(request))
        Require(request.find("\r\n\r\n") != std::string_view::npos);
    CheckSummary(request);
    CheckSummary(divezor::DecodeChunked(request));
    return 0;
}
