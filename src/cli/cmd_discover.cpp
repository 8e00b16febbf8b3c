// divezor discover: one run of the discovery worker; a line per controller as the window's
// table fills, with --probe also its model and firmware.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/discovery.h"
#include "comm/discoveryprobe.h"
#include "net/localaddr.h"

namespace divezor::cli {

namespace {

// One controller found: a line of tab-separated fields, or one JSON object.
void PrintAnswer(const DiscoveryAnswer &answer, int number, const ModelFirmware *values, bool json)
{
    if (json) {
        JsonObject object;
        object.Add("number", number)
            .AddBytes("hostname", answer.hostName)
            .AddBytes("mac", answer.serial)
            .AddBytes("address", answer.address)
            .Add("sender", answer.sender.address);
        if (values)
            object.AddBytes("model", values->model).AddBytes("firmware", values->firmware);
        PrintLine(object.Text());
        return;
    }
    std::string line = std::to_string(number) + "\t" + answer.hostName + "\t" + answer.serial +
                       "\t" + answer.address;
    if (values)
        line += "\t" + values->model + "\t" + values->firmware;
    PrintLine(line);
}

// The search list of --interface: each IPv4 address of that interface, comma-terminated.
std::string InterfaceAddressList(const Invocation &args)
{
    if (args.Has("no-bind-all"))
        throw UsageError("--interface and --no-bind-all exclude each other");
    const std::string name = args.Value("interface");
    std::string list;
    for (const std::string &address : InterfaceIPv4Addresses(name))
        list += address + ",";
    if (list.empty())
        throw UsageError("no network interface \"" + name + "\" that is up with an IPv4 address");
    return list;
}

} // namespace

int RunDiscover(Context &context)
{
    const Invocation &args = context.args;
    const bool probe = args.Has("probe");
    const Credentials credentials = CredentialsOf(args);
    BroadcastAddress.Set(args.Value("broadcast", "255.255.255.255"));
    BindAllLocal.store(!args.Has("no-bind-all"));
    DiscoveryNetwork network;
    network.silence =
        std::chrono::milliseconds(args.SecondsMs("wait", kDiscoverySilence.count(), 0.1, 3600));
    if (args.Has("interface"))
        network.addressList = InterfaceAddressList(args);
    network.canceller = context.console.Canceller();
    if (!TDiscoveryTH::Start(std::move(network))) {
        ApplyWaitingReports(context);
        return kExitFailed;
    }

    int found = 0;
    const auto apply = [&](const ConsoleEvent &event) {
        if (const auto *answer = event.record<DiscoveryAnswer>()) {
            // After a stop no probe starts, and what the search still hands over is dropped.
            if (context.console.StopRequested())
                return false;
            ++found;
            if (probe) {
                const StatusProbe status = ProbeStatus(answer->address, credentials);
                PrintAnswer(*answer, found, &status.values, context.json);
            } else {
                PrintAnswer(*answer, found, nullptr, context.json);
            }
            return false;
        }
        const Report *report = event.report();
        if (!report)
            return false;
        if (report->code == rcDiscoveryIdle)
            return true;
        ApplyCommonReport(*report, context.debug);
        return false;
    };
    if (context.console.Pump(apply, std::chrono::steady_clock::time_point::max()) ==
        ConsoleTarget::End::Stopped) {
        // The search stops waiting at once: let it close its socket.
        context.console.Pump(apply, std::chrono::steady_clock::now() + std::chrono::seconds(5),
                             false);
        return kExitFailed;
    }
    if (found == 0) {
        PrintNote("No Divezor Device found!");
        return kExitFailed;
    }
    return kExitAnswered;
}

} // namespace divezor::cli
