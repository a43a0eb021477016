/*
 * Turns the arguments into one command and returns its exit code. Help, usage errors and the demo
 * are finished inside the switch, while sync and run go on to shared steps that settle the API
 * token and the device id. Only then are the options moved into the command object, so a bad token
 * or id ends the program before either command starts.
 */
#include "hosts/desktop/Obl.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "base/Result.h"
#include "hosts/desktop/ApiToken.h"
#include "hosts/desktop/CommandLine.h"
#include "hosts/desktop/DemoCommand.h"
#include "hosts/desktop/RunCommand.h"
#include "hosts/desktop/SyncCommand.h"
#include "protocol/DeviceIdRule.h"

namespace obl::app {

namespace {

/// The device id given by option, else by `fromEnvironment` (unset or
/// empty: none), checked as the server checks it; none: derive it.
Result<std::optional<std::string>> GivenDeviceId(const std::optional<std::string>& option,
                                                 const char* fromEnvironment) {
    std::optional<std::string> id = option;
    // The environment is consulted only when the option is absent. An option given as an empty
    // string still counts as given and goes to the check below.
    if (!id && fromEnvironment != nullptr && *fromEnvironment != '\0') {
        id = fromEnvironment;
    }
    // The rule applies to both sources, and the message names the one the id came from.
    if (id && !DeviceIdRule::Allows(*id)) {
        return Unexpected(std::string(option ? "--device-id: " : "OBL_DEVICE_ID: ") +
                          std::string(DeviceIdRule::Reason));
    }
    return id;
}

}  // namespace

int RunObl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ParsedCommand command = CommandLine::Parse(args);
    switch (command.kind) {
        case ParsedCommand::Kind::UsageError:
            err << command.text << '\n';
            return SyncCommand::UsageError;
        case ParsedCommand::Kind::Help:
            out << command.text;
            return 0;
        case ParsedCommand::Kind::Demo:
            return DemoCommand::Run();
        case ParsedCommand::Kind::Sync:
        case ParsedCommand::Kind::Run:
            break;
    }
    // Only sync and run get here, so this one flag chooses both the option set and the message
    // prefix.
    const bool run = command.kind == ParsedCommand::Kind::Run;
    auto token = ApiToken::Resolve(run ? command.run.tokenFile : command.sync.tokenFile, std::getenv("OBL_API_TOKEN"));
    if (!token) {
        err << (run ? "obl run: " : "obl sync: ") << token.error() << '\n';
        return SyncCommand::UsageError;
    }
    auto deviceId = GivenDeviceId(run ? command.run.deviceId : command.sync.deviceId, std::getenv("OBL_DEVICE_ID"));
    if (!deviceId) {
        err << (run ? "obl run: " : "obl sync: ") << deviceId.error() << '\n';
        return SyncCommand::UsageError;
    }
    (run ? command.run.deviceId : command.sync.deviceId) = std::move(*deviceId);
    if (run) {
        return RunCommand(std::move(command.run), std::move(*token), out, err).Run();
    }
    return SyncCommand(std::move(command.sync), std::move(*token), out, err).Run();
}

}  // namespace obl::app
