// Alerts in tests: while an AlertRecorder lives, every alert the toolkit shows is recorded and
// answered by its fallback (Return, the default button, unless told otherwise) or by the answers
// pushed, through the toolkit's own script (Platform/Toolkit/QOAlert.h): the alert really runs,
// modally or as a sheet, and the answer goes through the window's event dispatch.
#pragma once

#include "Platform/Toolkit/QOAlert.h"

#include <string>
#include <utility>
#include <vector>

namespace rovantest {

class AlertRecorder {
public:
    explicit AlertRecorder(QOAlertAnswer fallback = QOAlertAnswer::Key(u'\r')) {
        QOAlertScript::Begin(std::move(fallback));
    }
    ~AlertRecorder() { QOAlertScript::End(); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    void Push(QOAlertAnswer answer) { QOAlertScript::Push(std::move(answer)); }
    const std::vector<QOAlertRecord>& Records() const { return QOAlertScript::Records(); }
    size_t Count() const { return Records().size(); }
    void Clear() { QOAlertScript::ClearRecords(); }
    // The main text of each alert shown, in order.
    std::vector<std::string> MainTexts() const {
        std::vector<std::string> texts;
        for (const QOAlertRecord& r : Records())
            texts.push_back(r.messageText);
        return texts;
    }
    // "main | sub" of each alert shown, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const QOAlertRecord& r : Records())
            texts.push_back(r.messageText + " | " + r.informativeText);
        return texts;
    }
};

} // namespace rovantest
