// divezor discover: one run of the discovery worker; a line per controller as the window's
// table fills, with --probe also its model and firmware.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/discovery.h"
#include "comm/discoveryprobe.h"

namespace divezor::cli {

int RunDiscover(Context &context)
{
    const Invocation &args = context.args;
    const bool probe = args.Has("probe");
    const Credentials credentials = CredentialsOf(args);
    BroadcastAddress.Set(args.Value("broadcast", "255.255.255.255"));
    BindAllLocal.store(!args.Has("no-bind-all"));
    if (!TDiscoveryTH::Start()) {
        ApplyWaitingReports(context);
        return kExitFailed;
    }

    int found = 0;
    DiscoveryReply device;
    const auto apply = [&](const ConsoleEvent &event) {
        if (!event.report())
            return false;
        const Report &report = *event.report();
        switch (report.code) {
        case rcDeviceHostname:
            ++found;
            device = {report.text, {}, {}};
            return false;
        case rcDeviceSerial: device.serial = report.text; return false;
        case rcDeviceAddress: {
            device.address = report.text;
            ModelFirmware values;
            if (probe)
                values = ParseModelFirmware(
                    StatusProbeExchange(device.address, credentials.user, credentials.password));
            if (context.json) {
                JsonObject record;
                record.Add("number", static_cast<std::int64_t>(found))
                    .Add("hostname", device.hostName)
                    .Add("mac", device.serial)
                    .Add("address", device.address);
                if (probe)
                    record.Add("model", values.model).Add("firmware", values.firmware);
                PrintLine(record.Text());
            } else {
                std::string line = std::to_string(found) + "\t" + device.hostName + "\t" +
                                   device.serial + "\t" + device.address;
                if (probe)
                    line += "\t" + values.model + "\t" + values.firmware;
                PrintLine(line);
            }
            return false;
        }
        case rcDiscoveryIdle: return true;
        default: ApplyCommonReport(report, context.debug); return false;
        }
    };
    if (context.console.Pump(apply, std::chrono::steady_clock::time_point::max()) ==
        ConsoleTarget::End::Stopped) {
        // The search ends within a second of silence per address: let it close its socket.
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
