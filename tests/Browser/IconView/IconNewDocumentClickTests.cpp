// The new-document item of a cloud open panel under the mouse: a click sends "newDocument:"
// along the host's responder chain once, on the release, and only when the press was on it.
#include "IconControllerSupport.h"

#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOResponder.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The host application's handler of the new-document action.
class IconNewDocumentHandler : public QOResponder {
    QO_CLASS(IconNewDocumentHandler, QOResponder)
public:
    int received = 0;
    void newDocument(QOObject*) { ++received; }

protected:
    ~IconNewDocumentHandler() override = default;
};
QO_DEFINE_CLASS(IconNewDocumentHandler, QOResponder)
QO_METHOD(newDocument, "newDocument:")
QO_END_CLASS

} // namespace

TEST(IconNewDocumentClick, AClickOnTheItemSendsTheActionOnceOnTheRelease) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    const fs::path folder = fs::canonical(dir.path());
    for (const char* name : {"a.txt", "b.txt"})
        std::ofstream(folder / name) << name;
    rovantest::IconControllerHost host(nodetest::NodeAt(folder),
                                       {.isNimbra = true, .allowsNewDocumentButton = true});
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    host.PaintIcons();
    RV_TIconCollectionViewController* controller = host.controller();
    ASSERT_EQ(controller->hasNewDocumentButton(), kTriStateOn);
    const TRENode button = TRENodeFactory::NewDocumentButtonNode();
    ASSERT_EQ(controller->nodeAtIndex(0), button);

    TQORef<IconNewDocumentHandler> handler =
        AdoptQORef(static_cast<IconNewDocumentHandler*>((new IconNewDocumentHandler)->init()));
    QOObject* previousDelegate = QOApp->delegate();
    QOApp->setDelegate(handler.get());

    // A click on the item: once, and the item is not selected.
    host.ClickAt(host.IconPointOf(button));
    EXPECT_EQ(handler->received, 1);
    EXPECT_TRUE(host.SelectedNames().empty());

    // Pressed on another item and released over it: nothing.
    host.DragAt(host.IconPointOf(host.NodeOf("a.txt")), {host.IconPointOf(button)});
    EXPECT_EQ(handler->received, 1);

    // Pressed on it and released over another item: nothing either.
    host.DragAt(host.IconPointOf(button), {host.IconPointOf(host.NodeOf("b.txt"))});
    EXPECT_EQ(handler->received, 1);

    QOApp->setDelegate(previousDelegate);
    host.Close();
}
