// Type-select in the list: typed text, any bytes, reaching the list's candidates keystroke by
// keystroke. Whatever is typed, the list's selection is nothing or one item row (never the
// header row, never an item that is not a candidate), the typed text holds no control
// character, and after a keystroke of printable text the selection is what a fresh search of the
// candidates' strings finds (the list keeps their keys between keystrokes).
//
// Input: one keystroke a line. A line's first byte is the pause before the key in hundredths of
// a second (so that the typed text expires now and then); the rest is the key's text, as UTF-8
// (invalid bytes read as the text layer reads them).
#include "support/FuzzSupport.h"

#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/TTypeSelect.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/ICollator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

using rovanfuzz::Show;

namespace {

TRENode NodeOf(QOObject* item) {
    RVNode* node = qo_cast<RVNode>(item);
    return node ? TRENode(node) : TRENode();
}

} // namespace

// The list's controller over an outline whose rows are the header row's item and the folder's
// items; the list's own set-up is left out, so only type-select and the selection act on it.
class RVFuzzTypeSelectList : public RV_TListViewController {
    QO_CLASS(RVFuzzTypeSelectList, RV_TListViewController)
public:
    std::unordered_map<TRENode, TRENodeVector> tree;

    void loadView() override {
        TQORef<QOView> root = AdoptQORef((new QOView)->initWithFrame(QORect{{0, 0}, {400, 300}}));
        fScroll = AdoptQORef(
            static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(QORect{{0, 0}, {400, 300}})));
        fOutline = AdoptQORef(
            static_cast<QOOutlineView*>((new QOOutlineView)->initWithFrame(QORect{{0, 0}, {400, 300}})));
        TQORef<QOTableColumn> column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        column->setWidth(380);
        fOutline->addTableColumn(column.get());
        fOutline->setOutlineTableColumn(column.get());
        fOutline->setAllowsMultipleSelection(true);
        fOutline->setDataSource(this);
        fOutline->setDelegate(this);
        fScroll->setDocumentView(fOutline.get());
        root->addSubview(fScroll.get());
        setBrowserView(fOutline.get());
        setView(root.get());
    }
    void configureView() override { RV_TBrowserViewController::configureView(); }
    void setDataSource(RV_TBrowserViewDataSource* dataSource) override {
        RV_TBrowserViewController::setDataSource(dataSource);
    }
    void dataSourceChanged(const TDataSourceChangeList&) override {}
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        auto found = tree.find(NodeOf(item));
        return found == tree.end() ? 0 : static_cast<QOInteger>(found->second.size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        return tree[NodeOf(item)].at(static_cast<size_t>(index)).GetRVNode();
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override {
        return tree.contains(NodeOf(item));
    }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) override {
        return static_cast<QOTableCellView*>(
            (new QOTableCellView)->initWithFrame({{0, 0}, {100, 20}})->autorelease());
    }
    QOTableRowView* outlineView_rowViewForItem(QOOutlineView*, QOObject*) override { return nullptr; }
    double outlineView_heightOfRowByItem(QOOutlineView*, QOObject*) override { return 20; }
    void outlineView_didRemoveRowView_forRow(QOOutlineView*, QOTableRowView*, QOInteger) override {}
    bool outlineView_isGroupItem(QOOutlineView*, QOObject*) override { return false; }

    void Show(const TRENode& header) {
        _fakeHeaderRowNode = header;
        fOutline->reloadData();
        fOutline->expandItem(header.GetRVNode());
    }
    QOOutlineView* Outline() const { return fOutline.get(); }

private:
    TQORef<QOScrollView> fScroll;
    TQORef<QOOutlineView> fOutline;
};

QO_DEFINE_CLASS(RVFuzzTypeSelectList, RV_TListViewController)
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

namespace {

RVFuzzTypeSelectList* gList = nullptr;
double gTime = 1000;

// Names as a folder may hold them: cases, accents, digits, equal starts, bytes that are not
// UTF-8.
const char* const kNames[] = {"Receipts",
                              "Recent",
                              "Report",
                              "Reptile",
                              "Zebra",
                              "report 2",
                              "R\xc3\xa9sum\xc3\xa9",
                              "10 files",
                              "9 files",
                              "_under",
                              "Rep\xff"
                              "bad",
                              "\xe2\x80\x8bhidden",
                              "AAA",
                              "aaa",
                              "\xe6\x97\xa5\xe6\x9c\xac"};

// A fresh search: the least candidate string (name, tab, "0x" and the index in hexadecimal) not
// below the typed text, the earlier candidate among equal ones; the nil node when none is.
TRENode FreshSearch(const TRENodeVector& candidates, const TString& typed) {
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    TRENode found;
    TString best;
    for (size_t i = 0; i < candidates.size(); ++i) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "\t0x%zX", i);
        TString s = candidates[i].CheapName();
        s.Append(suffix);
        if (collator(s, typed) < 0 || (found && collator(s, best) >= 0)) continue;
        found = candidates[i];
        best = s;
    }
    return found;
}

bool HasControlCharacter(QOString* text) {
    for (QOUInteger k = 0; text && k < text->length(); ++k)
        if (text->characterAtIndex(k) < 0x20 || text->characterAtIndex(k) == 0x7F) return true;
    return false;
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    const std::string folder = home + "/type-select";
    mkdir(folder.c_str(), 0700);
    for (const char* name : kNames)
        close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
    const TRENode target(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
    auto* made = new RVFuzzTypeSelectList;
    // Kept for the whole run.
    gList = static_cast<RVFuzzTypeSelectList*>(
        made->initWithTargetPath_containerLayoutManager_containerController({target}, nullptr, nullptr));
    (void)gList->view();
    const TRENode header = TCustomNode::MakeInstance<TEmptyCustomNode>().first;
    TRENodeVector items;
    for (const char* name : kNames)
        if (TRENode node{
                QOURL::fileURLWithPath(QOString::stringWithUTF8String((folder + "/" + name).c_str()))})
            items.push_back(node);
    gList->tree[TRENode()] = {header};
    gList->tree[header] = items;
    gList->Show(header);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOOutlineView* outline = gList->Outline();
    gList->deselectAllNodes();
    gList->clearTypeSelectBuffer();
    const TRENodeVector candidates = gList->typeSelectCandidateNodes();
    QO_FATAL_CHECK(candidates.size() == static_cast<size_t>(outline->numberOfRows() - 1) &&
                       candidates.size() > 5,
                   "the candidates are every row but the header row: " + std::to_string(candidates.size()) +
                       " of " + std::to_string(outline->numberOfRows()));
    TTypeSelectController* engine = RV_TBaseBrowserViewController::typeSelectControllerWithDelegate(gList);
    const rovanfuzz::Lines lines(data, size);
    for (size_t i = 0; i < lines.count() && i < 64; ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        gTime += static_cast<unsigned char>(line[0]) / 100.0;
        QOString* text = rovanfuzz::String(line.substr(1));
        gList->handleUnicodeTextInput_atTime(text, gTime);

        QOIndexSet* selected = outline->selectedRowIndexes();
        QO_FATAL_CHECK(selected->count() <= 1, Show(text) + ": type-select selected several rows");
        const TString& typed = engine->Buffer();
        for (long k = 0; k < typed.Length(); ++k) {
            const unsigned short c = typed.GetUniChar(k);
            QO_FATAL_CHECK(c >= 0x20 && c != 0x7F,
                           Show(text) + ": a control character joined the typed text");
        }
        if (typed.Length() != 0 && !HasControlCharacter(text)) {
            const TRENode expected = FreshSearch(candidates, typed);
            const TRENode shown = selected->count()
                                      ? gList->nodeAtIndex(static_cast<QOInteger>(selected->firstIndex()))
                                      : TRENode();
            QO_FATAL_CHECK(shown == expected,
                           Show(text) + ": type-select selected another item than a fresh search");
        }
        if (selected->count() == 0) continue;
        const QOInteger row = static_cast<QOInteger>(selected->firstIndex());
        QO_FATAL_CHECK(row >= 1, Show(text) + ": type-select landed on the header row");
        const TRENode node = gList->nodeAtIndex(row);
        QO_FATAL_CHECK(std::find(candidates.begin(), candidates.end(), node) != candidates.end(),
                       Show(text) + ": type-select landed on an item that is not a candidate");
    }
}
