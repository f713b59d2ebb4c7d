#include "Operations/UAlerts.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/DebugPrint.h"

#include <mutex>

namespace {

constexpr int kUserCanceledStatus = -128;

// The main table's text for a key, or the key itself when the table has none.
TString Localized(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// The key's text filled with the arguments in order; the rest are left out.
TString Filled(const char* key, const TString& a0, const TString& a1 = TString::NotProvided()) {
    const TString& none = TString::NotProvided();
    return TString::WithFormat(Localized(key), a0, a1, none, none, none);
}

bool InRange(int status, int low, int high) {
    return status >= low && status <= high;
}

std::mutex& PresenterMutex() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}

TUserMessage::Presenter& CurrentPresenter() {
    static TUserMessage::Presenter* const sPresenter = new TUserMessage::Presenter;
    return *sPresenter;
}

TAlert::Presenter& CurrentAlertPresenter() {
    static TAlert::Presenter* const sPresenter = new TAlert::Presenter;
    return *sPresenter;
}

} // namespace

void UAlerts::GetStandardErrorMessage(int status, const TRENode& node, TString& mainText, TString& subText) {
    mainText = TString();
    subText = TString();
    const TString number = TAsSimpleNumber().FormatAsString(status);
    const TString name = node.Name();
    const auto volumeName = [&node] { return node.GetVolume().Name(); };

    if (InRange(status, -84, -64)) {
        mainText = Localized("NE9");
        subText = Filled("NE10", number);
    } else if (status == -33) {
        mainText = Filled("NE3", name);
        subText = Localized("NE4");
    } else if (status == -34 || status == -1429 || status == -5008) {
        mainText = Filled("NE5", volumeName());
        subText = Localized("NE6");
    } else if (status == -35 || status == -53 || status == -124 || status == -5016 || status == -5022) {
        mainText = Filled("NE7", volumeName());
        subText = Filled("NE8", number);
    } else if (status == -41 || status == -108) {
        mainText = Localized("NE11");
        subText = Localized("NE12");
    } else if (status == -44) {
        mainText = Localized("NE13");
        subText = Localized("NE14");
    } else if (status == -45) {
        mainText = Filled("NE17", name);
        subText = Localized("NE18");
    } else if (status == -46 || status == -5031) {
        mainText = Localized("NE15");
        subText = Localized("NE16");
    } else if (status == -47 || status == -49 || status == -5010 || status == -8087) {
        mainText = Filled("NE19", name);
        subText = Localized("NE20");
    } else if (status == -48 || status == -5017) {
        mainText = Localized("NE21");
        subText = Localized("NE22");
    } else if (status == -61 || status == -5000) {
        mainText = Localized("NE23");
        subText = Localized("NE24");
    } else if (status == 19 || status == -120 || status == -5018 || status == -5029) {
        mainText = Localized("NE25");
        subText = Localized("NE26");
    } else if (status == -122 || status == -5005) {
        mainText = Filled("NE27", name);
        subText = Localized("NE28");
    } else if (status == -1310) {
        mainText = Localized("NE29");
        subText = Localized("NE30");
    } else if (status == -1311) {
        if (node.IsSharedServer())
            mainText = Filled("NE79", name);
        else if (node.IsSharePoint())
            mainText = Filled("NE80", name, node.GetParent().Name());
        else
            mainText = Filled("NE31", name);
    } else if (InRange(status, 50, 61) || status == 67 || status == 68 || InRange(status, -98, -91) ||
               InRange(status, -1068, -1066) || InRange(status, -1075, -1070)) {
        mainText = Localized("NE33");
        subText = Filled("NE34", number);
    } else if (status == 41) {
        mainText = Filled("N144", name);
    } else if (status == -5044) {
        CannotOpenApplicationOrDocumentInTrash(node, mainText, subText);
    } else if (InRange(status, -8017, -8013)) {
        // These codes have no storage-provider texts: they get the generic message, which shows
        // the code.
        mainText = Localized("NE1");
        subText = Filled("NE2", number);
    } else if (status == -8064) {
        mainText = Filled("NE78", name);
    } else if (status == -8065) {
        mainText = Localized("NE82");
        subText = Localized("NE83");
    } else if (status == -8081) {
        mainText = Localized("NE42");
        subText = Localized("NE43");
    } else if (status == -10660) {
        mainText = Filled(node ? "LA40" : "LA41", name);
    } else if (status == -10661) {
        mainText = Filled("LA39", name);
    } else if (status == -10818) {
        mainText = Filled(node ? "N145" : "N146", name);
    } else if (status == -10825) {
        mainText = Filled(node ? "N147.1" : "N147", name);
    } else if (status == -10826) {
        mainText = Filled(node ? "LA30" : "LA31", name);
        subText = Localized("LA32");
    } else if (status == -10827) {
        mainText = Filled(node ? "LA33" : "LA34", name);
    } else if (status == -10828) {
        mainText = Filled(node ? "LA35" : "LA35.1", name);
    } else if (status == -15260) {
        mainText = Localized("NE64");
    } else if (status == -15266) {
        mainText = Filled(node ? "NE42.1" : "NE42", name);
    } else if (status == -15267) {
        mainText = Localized("NE73");
    } else if (status == -18700) {
        mainText = Filled("NE65", name);
    } else if (status == -18701) {
        mainText = Filled("NE59", name);
    } else {
        mainText = Localized("NE1");
        subText = Filled("NE2", number);
    }
}

void UAlerts::CannotOpenApplicationOrDocumentInTrash(const TRENode& node, TString& mainText,
                                                     TString& subText) {
    const TString name = node.Name();
    if (node.IsApplication()) {
        mainText = Filled("NE44", name);
        subText = Localized("NE45");
    } else {
        mainText = Filled("NE46", name);
        subText = Localized("NE47");
    }
}

void UAlerts::DisplayStdError(int status, const TRENode& node, bool atOnce) {
    if (status == kUserCanceledStatus) return;
    TString mainText;
    TString subText;
    GetStandardErrorMessage(status, node, mainText, subText);
    if (atOnce)
        TUserMessage(mainText, subText).Display();
    else
        TUserMessage::QueueMessage(mainText, subText);
}

void UAlerts::DisplayStdError(const TString& mainText, const TString& subText) {
    TUserMessage::QueueMessage(mainText, subText);
}

void UAlerts::DisplayPermissionError(const TRENode& node) {
    TUserMessage::QueueMessage(Filled("NE57", node.Name()), Localized("NE58"));
}

TUserMessage::TUserMessage(const TString& mainText, const TString& subText)
    : fMainText(mainText), fSubText(subText) {}

void TUserMessage::Display() const {
    QO_DEBUG_CHECK(IsMainThread(), "a message is shown on the main thread");
    Presenter presenter;
    {
        std::lock_guard<std::mutex> lock(PresenterMutex());
        presenter = CurrentPresenter();
    }
    if (presenter) {
        presenter(fMainText, fSubText);
        return;
    }
    // No alert can be shown: the message at least reaches the log.
    std::string text = fMainText.c_str();
    if (fSubText.Length() > 0) {
        text += " ";
        text += fSubText.c_str();
    }
    QOLogError(__RovanLogGeneral(), text);
}

void TUserMessage::QueueMessage(const TString& mainText, const TString& subText) {
    CallOnMainThreadHelper(
        rstd::unique_function<void()>([message = TUserMessage(mainText, subText)] { message.Display(); }),
        true);
}

void TUserMessage::SetPresenter(Presenter presenter) {
    std::lock_guard<std::mutex> lock(PresenterMutex());
    CurrentPresenter() = std::move(presenter);
}

TAlert::TAlert(const TString& mainText, const TString& subText, const TString& button1Title,
               const TString& button2Title, const TString& button3Title)
    : fMainText(mainText), fSubText(subText), fButton1Title(button1Title), fButton2Title(button2Title),
      fButton3Title(button3Title) {}

void TAlert::Button2TitleCancel() {
    fButton2Title = Localized("AL1");
}

int16_t TAlert::DisplayStdAlert() const {
    QO_DEBUG_CHECK(IsMainThread(), "an alert is shown on the main thread");
    Presenter presenter;
    {
        std::lock_guard<std::mutex> lock(PresenterMutex());
        presenter = CurrentAlertPresenter();
    }
    if (presenter) {
        presenter(*this);
        return 0;
    }
    // No alert can be shown: its texts at least reach the log.
    std::string text = fMainText.c_str();
    if (fSubText.Length() > 0) {
        text += " ";
        text += fSubText.c_str();
    }
    for (const TString* title : {&fButton1Title, &fButton2Title, &fButton3Title}) {
        if (title->Length() == 0) continue;
        text += " [";
        text += title->c_str();
        text += "]";
    }
    QOLogError(__RovanLogGeneral(), text);
    return 0;
}

void TAlert::SetPresenter(Presenter presenter) {
    std::lock_guard<std::mutex> lock(PresenterMutex());
    CurrentAlertPresenter() = std::move(presenter);
}
