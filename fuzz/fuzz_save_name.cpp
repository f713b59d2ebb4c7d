// The chooser's save name check: any bytes typed in the name field are either one path component
// (not empty, not "." or "..", without "/" or NUL) and accepted, or refused with a message. The
// check never answers a name that would leave the folder shown or name the folder itself, and
// the message the field shows is printable.
//
// Input: the name's bytes, as they are.
#include "support/FuzzSupport.h"

#include "Hosts/PanelArguments.h"
#include "Hosts/PanelChooser.h"
#include "Platform/Object/QOCheck.h"

#include <string>
#include <string_view>

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> problem = PanelSaveNameProblem(name);
    const bool component = !name.empty() && name != "." && name != ".." &&
                           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
    QO_FATAL_CHECK(!problem == component, "the check disagrees with one path component");
    if (problem) {
        QO_FATAL_CHECK(!problem->empty(), "refused without a message");
        QO_FATAL_CHECK(PanelPrintable(*problem) == *problem, "the message is not printable as it stands");
    }
    // The folder plus an accepted name names an item directly inside the folder.
    if (!problem) {
        const std::string path = "/folder/" + std::string(name);
        QO_FATAL_CHECK(path.rfind('/') == 7, "the name reaches outside the folder");
    }
}
