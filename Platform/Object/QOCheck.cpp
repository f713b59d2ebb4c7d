#include "Platform/Object/QOCheck.h"

#include "Platform/Object/QOLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qo_detail {

void CheckFailed(const char* file, int line, const char* condition, std::string_view message) {
    std::string text = "RovanKit: ";
    text.append(message);
    if (condition) {
        text += " (check failed: ";
        text += condition;
        text += ")";
    }
    text += " at ";
    text += file ? file : "?";
    text += ":";
    text += std::to_string(line);
    // Standard error first: a death must say why even when the log goes to the journal or a sink.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (QOLogCurrentDestination() != QOLogDestination::StandardError)
        QOLogFault(QOLogDefault(), text);
    std::abort();
}

} // namespace qo_detail
