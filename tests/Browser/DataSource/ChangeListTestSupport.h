// A change list as text, for comparing whole lists in tests: batches joined by "; ", the
// payloads of a batch sorted and joined by " ", each as
// "key:+[added]-[removed]~[resorted]props{child='code'...}" with " F", " T" and " A" for the
// fully-populated, tagged-children and attribute-sync flags. Re-sorted nodes and changed
// properties, which have no order, are sorted by label; an empty batch reads "()".
#pragma once

#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace changetest {

using TNodeLabel = std::function<std::string(const TRENode&)>;

inline std::string NodesText(const TRENodeVector& nodes, const TNodeLabel& label) {
    std::string out = "[";
    for (size_t i = 0; i < nodes.size(); ++i)
        out += (i ? "," : "") + label(nodes[i]);
    return out + "]";
}

inline std::string Joined(std::vector<std::string> parts, const char* separator) {
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

inline std::string PayloadText(const TRENode& key, const TBVDSChangedPayload& p, const TNodeLabel& label) {
    std::string s = label(key) + ":";
    if (!p.addedNodes.empty()) s += "+" + NodesText(p.addedNodes, label);
    if (!p.removedNodes.empty()) s += "-" + NodesText(p.removedNodes, label);
    if (!p.resortedNodes.empty()) {
        TRENodeVector sorted = p.resortedNodes;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const TRENode& a, const TRENode& b) { return label(a) < label(b); });
        s += "~" + NodesText(sorted, label);
    }
    if (!p.changedProperties.empty()) {
        std::vector<std::string> props;
        for (const auto& changed : p.changedProperties) {
            std::vector<std::string> codes;
            for (uint32_t code : changed.second)
                codes.push_back(nodetest::Code(code));
            props.push_back(label(changed.first) + "=" + Joined(codes, ""));
        }
        s += "props{" + Joined(props, ",") + "}";
    }
    if (p.isFullyPopulated) s += " F";
    if (p.taggedChildrenChanged) s += " T";
    if (p.isAttributeSyncResort) s += " A";
    return s;
}

inline std::string ChangeListText(const TDataSourceChangeList& changes, const TNodeLabel& label) {
    std::string out;
    for (const TDataSourceChangeBatch& batch : changes) {
        std::vector<std::string> payloads;
        for (const auto& entry : batch)
            payloads.push_back(PayloadText(entry.first, entry.second, label));
        if (!out.empty()) out += "; ";
        out += payloads.empty() ? "()" : Joined(payloads, " ");
    }
    return out;
}

} // namespace changetest
