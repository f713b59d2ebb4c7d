// Type-select over typed text: whatever the user types (characters, control keys, input-method
// text) against whatever names a folder holds, type-select selects nothing or one of the items;
// a search by typed text lands on the first item in collation order that is not below the typed
// text and not dimmed (nothing when there is none), Tab moves to an item, the buffer holds only
// printable units and is empty after the keys that clear it.
//
// Input: line 0 the item names, separated by '|' (at most 64); line 1 one character per item,
// '1' for a dimmed one; every further line (at most 64) one keystroke: a digit 0 to 7 for the
// modifier keys held (1 Shift, 2 Command, 4 Control), the pause before it in tenths of a second
// up to the first space, then the typed text.
#include "support/FuzzSupport.h"

#include "Browser/TTypeSelect.h"
#include "Nodes/TRENode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Shared/ICollator.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {

class RVFuzzTypeSelectDelegate : public QOObject, public TTypeSelectDelegate {
    QO_CLASS(RVFuzzTypeSelectDelegate, QOObject)
public:
    TRENodeVector candidates;
    std::set<TRENode> dimmed;
    TRENodeVector selection;
    std::vector<TRENode> selected;

    TRENodeVector typeSelectCandidateNodes() override { return candidates; }
    uint64_t typeSelectGetSelectedNodes(TRENodeVector& out) override {
        out = selection;
        return selection.size();
    }
    void typeSelectNode(const TRENode& node) override {
        selected.push_back(node);
        selection = node ? TRENodeVector{node} : TRENodeVector{};
    }
    bool nodeIsDimmed(const TRENode& node) override { return dimmed.contains(node); }

protected:
    ~RVFuzzTypeSelectDelegate() override = default;
};

QO_DEFINE_CLASS(RVFuzzTypeSelectDelegate, QOObject)
QO_ADOPTS(TTypeSelectDelegate)
QO_METHOD(typeSelectCandidateNodes, "typeSelectCandidateNodes")
QO_METHOD(typeSelectGetSelectedNodes, "typeSelectGetSelectedNodes:")
QO_METHOD(typeSelectNode, "typeSelectNode:")
QO_METHOD(nodeIsDimmed, "nodeIsDimmed:")
QO_END_CLASS

TRENode MakeNode(const TString& name) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, name.c_str(), 0, 0, &made);
    return TRENode(made, false);
}

bool Clears(const TString& chars) {
    for (unsigned short unit : {0x1B, 0x7F, 0x08})
        if (chars.Contains(unit)) return true;
    return false;
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    rovanfuzz::Lines lines(data, size);
    RVFuzzTypeSelectDelegate* delegate = new RVFuzzTypeSelectDelegate;
    TTypeSelectController controller(delegate);

    std::string_view names = lines[0];
    const std::string_view dimmedFlags = lines[1];
    while (delegate->candidates.size() < 64) {
        const size_t bar = names.find('|');
        const TRENode node = MakeNode(rovanfuzz::Text(names.substr(0, bar)));
        if (node) {
            if (delegate->candidates.size() < dimmedFlags.size() && dimmedFlags[delegate->candidates.size()] == '1')
                delegate->dimmed.insert(node);
            delegate->candidates.push_back(node);
        }
        if (bar == std::string_view::npos) break;
        names.remove_prefix(bar + 1);
    }
    const TTypeSelectCollator& collator = GTypeSelectCompare();

    double time = 100;
    for (size_t line = 2; line < lines.count() && line < 66; ++line) {
        std::string_view keystroke = lines[line];
        const int modifiers = !keystroke.empty() && keystroke[0] >= '0' && keystroke[0] <= '7' ? keystroke[0] - '0' : 0;
        if (!keystroke.empty()) keystroke.remove_prefix(1);
        const size_t space = keystroke.find(' ');
        time += std::clamp(rovanfuzz::Number(keystroke.substr(0, space)), 0L, 1000L) / 10.0;
        const TString chars = rovanfuzz::Text(space == std::string_view::npos ? std::string_view() : keystroke.substr(space + 1));
        QOEventSetCurrentModifierFlags((modifiers & 1 ? 0x20000 : 0) | (modifiers & 2 ? 0x100000 : 0) |
                                       (modifiers & 4 ? 0x40000 : 0));

        const size_t before = delegate->selected.size();
        const bool handled = controller.TypeSelectEvent(chars, time);
        const TString& buffer = controller.Buffer();
        for (long i = 0; i < buffer.Length(); ++i)
            QO_FATAL_CHECK(buffer.GetUniChar(i) >= 0x20 && buffer.GetUniChar(i) != 0x7F,
                           "the buffer " + Show(buffer) + " holds a control character");
        QO_FATAL_CHECK(delegate->selected.size() <= before + 1, "one keystroke selected twice");
        if (handled && Clears(chars))
            QO_FATAL_CHECK(buffer.Length() == 0, "the buffer " + Show(buffer) + " stays after " + Show(chars));
        if (delegate->selected.size() == before) continue;

        const TRENode node = delegate->selected.back();
        const auto found = std::find(delegate->candidates.begin(), delegate->candidates.end(), node);
        QO_FATAL_CHECK(!node || found != delegate->candidates.end(), "type-select selected no item of the folder");
        // A search by typed text: the first not-dimmed item not below the text.
        if (buffer.Length() == 0) continue;
        controller.FetchCandidateNodes(true);
        std::vector<TString> strings;
        for (size_t i = 0; i < delegate->candidates.size(); ++i)
            strings.push_back(controller.TypeSelectNodeToString(delegate->candidates[i], static_cast<long long>(i), true));
        controller.ClearCandidateNodes();
        const TString* chosen = node ? &strings[static_cast<size_t>(found - delegate->candidates.begin())] : nullptr;
        if (chosen) {
            QO_FATAL_CHECK(!delegate->dimmed.contains(node), "type-select selected a dimmed item");
            QO_FATAL_CHECK(collator(*chosen, buffer) >= 0,
                           "the item " + Show(*chosen) + " is below the typed " + Show(buffer));
        }
        for (size_t i = 0; i < strings.size(); ++i) {
            if (delegate->dimmed.contains(delegate->candidates[i]) || collator(strings[i], buffer) < 0) continue;
            QO_FATAL_CHECK(chosen && collator(strings[i], *chosen) >= 0,
                           "the item " + Show(strings[i]) + " comes first for " + Show(buffer) + " but " +
                               (chosen ? Show(*chosen) : std::string("nothing")) + " was selected");
        }
    }
    QOEventSetCurrentModifierFlags(0);
    delegate->release();
}
