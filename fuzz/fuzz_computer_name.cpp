// The computer's name as the host-name service and gethostname give it (line 1: the service's
// pretty name, line 2: the host name; any bytes). For any input:
// - the name is the first of the two that is non-empty UTF-8, else empty (a name is shown as text,
//   never read as anything else);
// - the computer node shows that name, or the "Computer" fallback when it is empty, and never an
//   empty name.
#include "support/FuzzSupport.h"

#include "Nodes/TComputerNode.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Sharing/QOComputerName.h"

#include <glib.h>

#include <string>

namespace {

bool IsName(const std::string& bytes) {
    return !bytes.empty() && g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr);
}

// The computer node, made once: it asks the name anew on every call.
TComputerNode* gComputer = nullptr;

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string&) {
    static const std::pair<TRENode, TComputerNode*> sComputer = TCustomNode::MakeInstance<TComputerNode>();
    gComputer = sComputer.second;
}

void TestInput(const uint8_t* data, size_t size) {
    const Lines lines(data, size);
    const std::string pretty(lines[0]), host(lines[1]);
    QOComputerName::setNamesForTesting(pretty.c_str(), host.c_str());
    const std::string name = QOComputerName::computerName();
    // A NUL ends each text as the platform's calls give it.
    const std::string prettyText(pretty.c_str()), hostText(host.c_str());
    const std::string expected = IsName(prettyText) ? prettyText : IsName(hostText) ? hostText : std::string();
    QO_FATAL_CHECK(name == expected, "the first valid name of the two, else none");
    const TString shown = gComputer->Name();
    QO_FATAL_CHECK(shown.Length() > 0, "the computer always has a name");
    if (!expected.empty()) QO_FATAL_CHECK(std::string(shown.c_str()) == expected, "the name shown is the name");
}

} // namespace rovanfuzz
