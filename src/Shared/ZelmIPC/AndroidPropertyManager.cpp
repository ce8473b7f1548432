/*
 * Turns system property values into text commands and runs them in order through an executor.
 * Parse reads the action list and one property per action, BuildLines makes the lines, and Run
 * parses each line and executes the result. BuildLines reads no properties itself, so its line
 * format can be checked with plain strings.
 */
#include "Shared/ZelmIPC/AndroidPropertyManager.h"

#include "Log/OrvexLog.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

namespace {

// Empty items are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty item.
// Parse and BuildLines both split the action list, so an argument stays at the index of its
// action.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        items.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

}  // namespace

AndroidPropertyManager::AndroidPropertyManager(std::shared_ptr<ICommandsExecute> pExecute)
    : m_pExecute(std::move(pExecute)), m_pParser(std::make_shared<CCommandsParser>()) {}

AndroidPropertyManager::~AndroidPropertyManager() = default;

std::vector<std::string> AndroidPropertyManager::BuildLines(
    const std::string& strActions, const std::vector<std::string>& vArguments) {
    std::vector<std::string> lines;
    if (strActions.empty()) {
        lines.push_back("apodump\n");
        return lines;
    }
    std::vector<std::string> actions = SplitCommas(strActions);
    for (size_t i = 0; i < actions.size() && i < vArguments.size(); ++i) {
        if (vArguments[i].empty())
            continue;
        for (const std::string& item : SplitCommas(vArguments[i])) {
            std::string line = actions[i] + " " + item + "\n";
            // The first '=' of the line becomes a space: action "set" with item "gain=3=x" gives
            // "set gain 3=x".
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                line[equals] = ' ';
            lines.push_back(line);
        }
    }
    return lines;
}

void AndroidPropertyManager::Parse() {
    ZLOG_ENTER();
    std::string actions = GetSystemProperty("orvex.action");
    std::vector<std::string> arguments;
    // Splitting an empty list would give one empty action and read the property "orvex.".
    if (!actions.empty())
        for (const std::string& action : SplitCommas(actions))
            arguments.push_back(GetSystemProperty(("orvex." + action).c_str()));
    for (const std::string& line : BuildLines(actions, arguments))
        Run(line);
}

void AndroidPropertyManager::Run(const std::string& strLine) {
    CCommandData data(strLine);
    CDataSocket command;
    command.m_pData = m_pParser->Parse(data);
    if (!command.m_pData)
        return;
    // No connection on this road: commands that reply send nothing.
    if (m_pExecute)
        m_pExecute->Execute(&command);
    else
        ZLOGW("no executor for property command %u", command.m_pData->nCommand);
}

}  // namespace OrvexFX
