// Drops as another program makes them, for the tests of receiving a drop: the window backend reports a
// drag of file URLs (or of promised files) over a test window, the modifier keys change through
// the backend, and the drop is performed by a destination view that hands it to the drop state,
// so that what the drop told its source comes back as the operation the drop carried out.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TDropOperation.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingBackend.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Toolkit/Tessen.h"
#include "Shared/TRef.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace receivedrop {

// The keys of a drag as the desktop's file managers read them, as the backend reports the seat's
// keys: Shift moves, the Control key (the backend's Command flag) copies.
inline constexpr QOEventModifierFlags kMoveKey = QOEventModifierFlagShift;
inline constexpr QOEventModifierFlags kCopyKey = QOEventModifierFlagCommand;

// The destination: it takes every drag and hands the drop to the test's function.
class TReceiveDropView : public QOView {
    QO_CLASS(TReceiveDropView, QOView)
public:
    QODragOperation draggingEntered(QODraggingInfo*) override { return QODragOperationCopy; }
    QODragOperation draggingUpdated(QODraggingInfo*) override { return QODragOperationCopy; }
    bool performDragOperation(QODraggingInfo* info) override {
        if (perform) perform(info);
        return true;
    }
    std::function<void(QODraggingInfo*)> perform;
};

// The dragging info of a drag of promised files: the model's answers, and the promised names.
class TReceivePromisingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(TReceivePromisingInfo, QOObject)
public:
    QOPoint draggingLocation() override { return {}; }
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
    QOInteger draggingSequenceNumber() override { return number; }
    QOPasteboard* draggingPasteboard() override { return pasteboard.get(); }
    QOArray* namesOfPromisedFilesDroppedAtDestination(QOURL*) override {
        std::vector<const QOObject*> objects;
        for (const std::string& name : promised)
            objects.push_back(QOString::stringWithUTF8String(name.c_str()));
        return QOArray::arrayWithObjects_count(objects.data(), objects.size());
    }
    QOInteger number = 0;
    TQORef<QOPasteboard> pasteboard;
    std::vector<std::string> promised;
};

// Tag of the drag of promised files.
struct Promising {};
inline constexpr Promising kPromising{};
// Tag of a drag of data that names no file: text, or an address with its text.
struct Data {};
inline constexpr Data kData{};

class TestDrag {
public:
    // A drag of the nodes' file URLs, entered over the test window.
    explicit TestDrag(const TRENodeVector& nodes) {
        Start();
        std::vector<const QOObject*> urls;
        std::vector<TQORef<QOURL>> held;
        for (const TRENode& node : nodes) {
            held.push_back(node.URL());
            urls.push_back(held.back().get());
        }
        fPasteboard->writeObjects(QOArray::arrayWithObjects_count(urls.data(), urls.size()));
        Enter();
    }
    // A drag of promised files of these names.
    TestDrag(Promising, const std::vector<std::string>& names) {
        Start();
        std::vector<TQORef<QOPasteboardItem>> items;
        std::vector<const QOObject*> objects;
        for (const std::string& name : names) {
            items.push_back(AdoptQORef(static_cast<QOPasteboardItem*>((new QOPasteboardItem)->init())));
            const std::string url = "file:///promised/" + name;
            items.back()->setString_forType(QOString::stringWithUTF8String(url.c_str()), QOPasteboardTypeFilePromiseURL);
            items.back()->setString_forType(QOSTR("public.plain-text"), QOPasteboardTypeFilePromiseContent);
            objects.push_back(items.back().get());
        }
        fPasteboard->writeObjects(QOArray::arrayWithObjects_count(objects.data(), objects.size()));
        Enter();
        fPromising = AdoptQORef(static_cast<TReceivePromisingInfo*>((new TReceivePromisingInfo)->init()));
        fPromising->number = fNumber;
        fPromising->pasteboard = fPasteboard;
        fPromising->promised = names;
    }
    // A drag of one item of text (`address` false) or of an address as another program offers it.
    TestDrag(Data, const std::string& text, bool address) {
        Start();
        TQORef<QOPasteboardItem> item = AdoptQORef(static_cast<QOPasteboardItem*>((new QOPasteboardItem)->init()));
        QOString* string = QOString::stringWithUTF8String(text.c_str());
        if (address) item->setString_forType(string, QOPasteboardTypeURL);
        item->setString_forType(string, QOPasteboardTypeString);
        const QOObject* objects[] = {item.get()};
        fPasteboard->writeObjects(QOArray::arrayWithObjects_count(objects, 1));
        Enter();
    }
    TestDrag(const TestDrag&) = delete;
    TestDrag& operator=(const TestDrag&) = delete;
    ~TestDrag() {
        if (fNumber) QODraggingBackend::dragFinished(fNumber);
        if (fWindow) fWindow->orderOut(nullptr);
    }

    QOInteger Number() const { return fNumber; }
    // The keys held now (the backend's report of the seat's keys).
    void SetModifiers(QOEventModifierFlags flags) {
        fFlags = flags;
        QODraggingBackend::dragModifiersChanged(fNumber, flags);
    }
    // A drop state for the drag as a view makes one.
    std::shared_ptr<TDropOperation> Drop() {
        QODraggingInfo* info = fPromising ? static_cast<QODraggingInfo*>(fPromising.get()) : ModelInfo();
        return std::make_shared<TDropOperation>(fNumber, info);
    }
    // A drop state made at the end of the drag, without dragging info.
    std::shared_ptr<TDropOperation> EndedDrop() { return std::make_shared<TDropOperation>(fNumber, nullptr); }
    // The drop performed on the destination: the drop state receives it on `target` (and, with
    // `report`, explains a refusal as the browser does); answers the status and the operation the
    // drop carried out, as its source learns it.
    std::pair<int32_t, QODragOperation> Receive(const TRENode& target, bool onItem, bool report = false) {
        int32_t status = -1;
        fView->perform = [&](QODraggingInfo* info) {
            auto drop = std::make_shared<TDropOperation>(fNumber, info);
            status = drop->ReceiveDropOnNode(target, nullptr, onItem).first;
            if (report && status != 0 && status != 7) drop->ReportStatus(target, status);
        };
        const QODragOperation done = QODraggingBackend::dragDropped(fNumber, {60, 60}, fFlags);
        fView->perform = nullptr;
        return {status, done};
    }
    OSType StandardDropLocation() const {
        OSType location = 0;
        TessenGetStandardDropLocation(fNumber, &location);
        return location;
    }

private:
    void Start() {
        fWindow = AdoptQORef(toolkittest::MakeWindow({{100, 100}, {300, 200}}).detach());
        fView = AdoptQORef(static_cast<TReceiveDropView*>((new TReceiveDropView)->initWithFrame({{10, 10}, {200, 150}})));
        fView->registerForDraggedTypes(QOArray::arrayWithObjects(
            {QOPasteboardTypeFileURL, QOPasteboardTypeFilePromiseURL, QOPasteboardTypeFilePromiseContent,
             QOSTR("public.content"), QOPasteboardTypeURL}));
        fWindow->contentView()->addSubview(fView.get());
        fWindow->makeKeyAndOrderFront(nullptr);
        fPasteboard = TQORef<QOPasteboard>(QOPasteboard::pasteboardWithUniqueName());
        fPasteboard->clearContents();
    }
    void Enter() {
        QODragOperation operation = 0;
        fNumber = QODraggingBackend::dragEntered(fWindow.get(), {60, 60}, 0, fPasteboard.get(),
                                                 QODragOperationCopy | QODragOperationMove | QODragOperationLink |
                                                     QODragOperationGeneric,
                                                 nullptr, &operation);
    }
    QODraggingInfo* ModelInfo();

    TQORef<QOWindow> fWindow;
    TQORef<TReceiveDropView> fView;
    TQORef<QOPasteboard> fPasteboard;
    TQORef<TReceivePromisingInfo> fPromising;
    QOInteger fNumber = 0;
    QOEventModifierFlags fFlags = 0;
};

} // namespace receivedrop
