// Runs the tuning commands that system properties name: "orvex.action" lists
// actions (text keywords of the tuning protocol), "orvex.<action>" lists the
// argument items of each; every item makes one text line. Without actions a
// pass dumps every effect ("apodump").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/ICommandsExecute.h"

namespace OrvexFX {

class AndroidPropertyManager {
  public:
    explicit AndroidPropertyManager(std::shared_ptr<ICommandsExecute> pExecute);
    virtual ~AndroidPropertyManager();

    // One pass over the properties.
    void Parse();
    // The text lines a pass builds from these property values.
    static std::vector<std::string> BuildLines(const std::string& strActions,
                                               const std::vector<std::string>& vArguments);

  private:
    void Run(const std::string& strLine);

    std::shared_ptr<ICommandsExecute> m_pExecute;
    std::shared_ptr<CCommandsParser> m_pParser;
};

}  // namespace OrvexFX
