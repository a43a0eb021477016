#include "hosts/desktop/Obl.h"

#include <cstdlib>

#include "hosts/desktop/ApiToken.h"
#include "hosts/desktop/CommandLine.h"
#include "hosts/desktop/DemoCommand.h"
#include "hosts/desktop/RunCommand.h"
#include "hosts/desktop/SyncCommand.h"

namespace obl::app {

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
    const bool run = command.kind == ParsedCommand::Kind::Run;
    auto token = ApiToken::Resolve(run ? command.run.tokenFile : command.sync.tokenFile, std::getenv("OBL_API_TOKEN"));
    if (!token) {
        err << (run ? "obl run: " : "obl sync: ") << token.error() << '\n';
        return SyncCommand::UsageError;
    }
    if (run) {
        return RunCommand(std::move(command.run), std::move(*token), out, err).Run();
    }
    return SyncCommand(std::move(command.sync), std::move(*token), out, err).Run();
}

}  // namespace obl::app
