// Change processing: children added, deleted, re-sorted and changed in a flat and in a grouped
// container, each checked against an oracle (the model after the change equals the children
// sorted and grouped afresh) together with the batches the change produced; and the
// fully-populated flag, which only ever turns on.
#include "Browser/DataSource/TBVDSChangeProcessing.h"
#include "Browser/DataSource/TGroupManager.h"
#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TRENodeSortedMap.h"
#include "tests/Browser/DataSource/ChangeListTestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the change-processing functions on a small model and checks every step twice: the batches
// they append, as text, and the model they leave. The fixture's Open makes the container's entry
// and the group data, and Added, Deleted, Resorted and Changed each run one function on a worker
// thread over that shared state. Model then reads the entries back, while Oracle builds the same
// text from the set of children and the manager's assignments. A test must assign a node's group
// before the call that processes it, since the group is looked up during the call.
constexpr uint32_t kTestGrouping = 'tgrp';

// Keeps its name as a plain string too, so that GroupName can read it back from a group node
// without converting a TString.
class TLetterGroup : public TGroup {
public:
    TLetterGroup(TGroupManager* manager, std::string name, int32_t order)
        : TGroup(manager, order), fName(std::move(name)) {}
    TString Name() const override { return TString(fName.c_str()); }
    const std::string fName;
};

// Groups nodes by a name the test assigns (no name: no group); groups are ordered by name.
class TTestGroupManager : public TGroupManager {
public:
    TTestGroupManager() : TGroupManager(kTestGrouping) {}
    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override {
        auto made = TCustomNode::MakeInstance<TNamedGroupCustomNode>(group, container);
        return {made.first, made.second};
    }
    bool NodeMayHaveChangedGroup(const TRENode&, uint32_t property) const override {
        return property == kTestGrouping;
    }
    // Answers the same TGroup object for a name every time. It is made on first use and stays in
    // fGroups after its last member has left, so a group that empties and fills again is still the
    // same group. The order number is the code of the first letter, 88 for "X" and 89 for "Y", so
    // test groups need different first letters to rank apart. A node without a name gets null,
    // meaning no group.
    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override {
        std::lock_guard lock(fMutex);
        auto named = fAssigned.find(node);
        if (named == fAssigned.end()) return nullptr;
        std::shared_ptr<TGroup>& group = fGroups[named->second];
        if (!group) group = std::make_shared<TLetterGroup>(this, named->second, named->second[0]);
        return group;
    }
    // An empty name removes the assignment instead of storing it, so that GroupForNode finds
    // nothing and answers null.
    void Assign(const TRENode& node, const std::string& group) {
        std::lock_guard lock(fMutex);
        if (group.empty())
            fAssigned.erase(node);
        else
            fAssigned[node] = group;
    }
    // Lets Oracle read an assignment without creating the group, which GroupForNode would do.
    std::string Assigned(const TRENode& node) {
        std::lock_guard lock(fMutex);
        auto found = fAssigned.find(node);
        return found == fAssigned.end() ? "" : found->second;
    }

private:
    // A node missing here belongs to no group.
    std::map<TRENode, std::string> fAssigned;
    std::map<std::string, std::shared_ptr<TGroup>> fGroups;
};

// Gives "?" for a node that is no group node, or whose group is not a TLetterGroup, so that a
// wrong node shows up in the compared text.
std::string GroupName(const TRENode& groupNode) {
    if (auto* custom = TCustomNode::FindWithType<TGroupCustomNode>(groupNode))
        if (auto* letter = dynamic_cast<TLetterGroup*>(custom->Group().get())) return letter->fName;
    return "?";
}

// Holds the state the processing functions work on, with fTruth as the independent record of which
// children there should be. Added and Deleted update both; Resorted and Changed leave fTruth
// alone, because they alter a child's data or group and not its membership.
class ChangeProcessing : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        nodetest::NodeFactoryTest::SetUp();
        fContainer = nodetest::NodeAt(fDir.path());
        fLabels.Set(fContainer, "C");
    }
    // The fixture's members are destroyed only after TearDown, so the entries, changes and nodes
    // cleared here would otherwise outlive the base fixture's own teardown.
    void TearDown() override {
        fEntries.clear();
        fGroupData = TGroupModeData();
        fChanges.clear();
        fTruth.clear();
        fContainer = TRENode();
        nodetest::NodeFactoryTest::TearDown();
    }

    TRENode File(const std::string& name) {
        TRENode node = nodetest::NodeAt(fDir.file(name));
        fLabels.Set(node, name);
        return node;
    }

    // An open container: flat, or grouped by the test manager.
    void Open(bool grouped, TSortBy sortBy = 'dnam') {
        fSortComparator = std::make_shared<TRENodeComparator>(
            TRENodeComparatorParameters(sortBy, true, false, fContainer, false));
        fGrouped = grouped;
        fEntries.clear();
        fGroupData = TGroupModeData();
        if (grouped) {
            fGroupData.groupManager = &fManager;
            // A grouped container needs two comparators: this one sorts the members inside each
            // group, while the container's own children are group nodes and are sorted by one made
            // from the manager.
            fGroupData.memberComparator = fSortComparator;
            fEntries[fContainer].sortedChildren = TRENodeSortedMap(
                std::make_shared<TRENodeComparator>(TRENodeComparatorParameters(&fManager, true, false)));
        } else {
            fEntries[fContainer].sortedChildren = TRENodeSortedMap(fSortComparator);
        }
    }

    // Runs the processing on another thread, as the worker queue does, and answers the batches.
    std::string Run(const std::function<void()>& process) {
        fChanges.clear();
        std::thread worker(process);
        worker.join();
        return Batches(fChanges);
    }
    // Nodes that are already listed may be passed again: fTruth is a set and takes each once, and
    // the processing is expected to report only the new ones.
    std::string Added(const TRENodeVector& nodes) {
        for (const TRENode& node : nodes)
            fTruth.insert(node);
        return Run([&] {
            ProcessNodesAddedToContainerNode(fContainer, nodes, fGrouped, fTags, fEntries, fGroupData,
                                             fChanges);
        });
    }
    std::string Deleted(const TRENodeVector& nodes) {
        for (const TRENode& node : nodes)
            fTruth.erase(node);
        return Run([&] {
            ProcessNodesDeletedFromContainerNode(fContainer, nodes, fGrouped, fTags, fEntries, fGroupData,
                                                 fChanges);
        });
    }
    // Also the way a change of group is processed: after a new assignment, re-sorting the node
    // takes it from its old group to the new one. The attributeSync argument shows up as " A" on
    // the payloads.
    std::string Resorted(const TRENodeVector& nodes, bool attributeSync = false) {
        return Run([&] {
            ProcessNodesResortedInContainerNode(fContainer, nodes, fGrouped, fTags, fEntries, fGroupData,
                                                fChanges, attributeSync);
        });
    }
    std::string Changed(const TChangedPropertiesMap& changed) {
        return Run([&] {
            ProcessNodesChangedInContainerNode(fContainer, changed, fGrouped, fTags, fEntries, fGroupData,
                                               fChanges);
        });
    }

    // Group nodes are made during processing and never registered with fLabels, so they are named
    // after their group, as in "g:X".
    std::string Label(const TRENode& node) {
        if (TCustomNode::FindWithType<TGroupCustomNode>(node)) return "g:" + GroupName(node);
        return fLabels(node);
    }
    std::string Labels(const TRENodeVector& nodes) {
        std::string out = "[";
        for (size_t i = 0; i < nodes.size(); ++i)
            out += (i ? "," : "") + Label(nodes[i]);
        return out + "]";
    }
    std::string Batches(const TDataSourceChangeList& changes) {
        return changetest::ChangeListText(changes, [this](const TRENode& node) { return Label(node); });
    }

    // The model as the views read it: the container's children, or its groups with their members.
    std::string Model() {
        auto found = fEntries.find(fContainer);
        if (found == fEntries.end()) return "closed";
        if (!fGrouped) return Labels(found->second.sortedChildren.Order());
        std::string out;
        for (const TRENode& groupNode : found->second.sortedChildren.Order()) {
            auto members = fEntries.find(groupNode);
            out +=
                GroupName(groupNode) +
                (members == fEntries.end() ? "<no entry>" : Labels(members->second.sortedChildren.Order()));
        }
        return out;
    }
    // The same, made afresh from the children: sorted by name (the test names sort as plain
    // text), grouped by the manager's assignments, groups by name.
    std::string Oracle() {
        std::vector<std::string> names;
        for (const TRENode& node : fTruth)
            names.push_back(fLabels(node));
        std::sort(names.begin(), names.end());
        auto list = [](const std::vector<std::string>& v) {
            std::string out = "[";
            for (size_t i = 0; i < v.size(); ++i)
                out += (i ? "," : "") + v[i];
            return out + "]";
        };
        if (!fGrouped) return list(names);
        // The ordered map puts the groups in order of name, and walking the sorted names keeps
        // each member list sorted.
        std::map<std::string, std::vector<std::string>> groups;
        for (const std::string& name : names)
            for (const TRENode& node : fTruth)
                if (fLabels(node) == name && !fManager.Assigned(node).empty())
                    groups[fManager.Assigned(node)].push_back(name);
        std::string out;
        for (const auto& group : groups)
            out += group.first + list(group.second);
        return out;
    }
    // The pairing and the entries agree with the container's group nodes.
    void ExpectConsistentGroupData() {
        if (!fGrouped) {
            EXPECT_EQ(fEntries.size(), 1u);
            return;
        }
        const TRENodeVector& groupNodes = fEntries.at(fContainer).sortedChildren.Order();
        TRENodeVector paired = fGroupData.groupToClientNodeMap.ClientNodes();
        // Equal sizes together with the search below mean that the pairing knows exactly the group
        // nodes the container lists, with no stale one left over.
        EXPECT_EQ(paired.size(), groupNodes.size());
        for (const TRENode& groupNode : groupNodes) {
            EXPECT_NE(std::find(paired.begin(), paired.end(), groupNode), paired.end()) << Label(groupNode);
            // Goes from node to group and back, which fails if only one direction of the pairing
            // was updated.
            EXPECT_EQ(fGroupData.groupToClientNodeMap.ClientNodeForGroup(
                          fGroupData.groupToClientNodeMap.GroupForClientNode(groupNode)),
                      groupNode);
            auto entry = fEntries.find(groupNode);
            // A group that lost its last member must be gone from the container, so an empty one
            // still listed here is an error.
            EXPECT_TRUE(entry != fEntries.end() && !entry->second.sortedChildren.Empty()) << Label(groupNode);
        }
        // Catches the entry of a removed group that stayed behind: three groups, for example, must
        // give four entries.
        EXPECT_EQ(fEntries.size(), groupNodes.size() + 1) << "an entry for the container and each group node";
    }

    rovantest::TempDir fDir;
    TRENode fContainer;
    std::shared_ptr<TRENodeComparator> fSortComparator;
    // Declared before fGroupData, which is given its address, and so destroyed after it.
    TTestGroupManager fManager;
    bool fGrouped = false;
    // Passed to the processing as the switch for colour tags; when it is false no tagged children
    // are tracked.
    bool fTags = false;
    TNodeToChildrenDataMap fEntries;
    TGroupModeData fGroupData;
    TDataSourceChangeList fChanges;
    std::set<TRENode> fTruth;
};

TEST_F(ChangeProcessing, FlatAddDeleteAndChangeFollowTheOracle) {
    const TRENode almond = File("almond"), banana = File("banana"), cherry = File("cherry"),
                  date = File("date");
    const TRENode stranger = File("stranger");
    Open(false);

    struct Step {
        const char* what;
        std::function<std::string()> run;
        std::string batches;
        double animation;
    };
    // The steps build on one another: each starts from the model the previous one left, so moving
    // or dropping one changes what the later ones expect.
    const std::vector<Step> steps = {
        {"two into an empty container",
         [&] {
             // Passed as cherry, almond but reported as almond, cherry: the batch lists added
             // nodes in sorted order. Two nodes moved, so the duration is 0.
             return Added({cherry, almond});
         },
         "C:+[almond,cherry]", 0},
        {"one between them", [&] { return Added({banana}); }, "C:+[banana]", 0.25},
        {"already listed",
         [&] {
             return Added({banana, almond});
         },
         "", 0},
        {"one new among listed ones",
         [&] {
             // Three nodes are passed but only date is new, so one node counts and the duration is
             // 0.25.
             return Added({almond, date, banana});
         },
         "C:+[date]", 0.25},
        {"deleted, with one never listed",
         [&] {
             return Deleted({stranger, cherry, almond});
         },
         "C:-[almond,cherry]", 0},
        {"deleted again", [&] { return Deleted({almond}); }, "", 0},
        {"a property that moves nothing",
         [&] {
             // The container is sorted by name, so a new date is reported as a property change and
             // moves nothing.
             return Changed({{banana, {'modd', 'logs'}}});
         },
         "C:props{banana='logs''modd'}", 0},
        {"the names' own resort moves nothing",
         [&] {
             return Resorted({banana, date});
         },
         "", 0},
    };
    for (const Step& step : steps) {
        // Has to run before the duration is checked, since it refills fChanges.
        EXPECT_EQ(step.run(), step.batches) << step.what;
        EXPECT_EQ(AnimationDurationForChanges(fChanges), step.animation) << step.what;
        EXPECT_EQ(Model(), Oracle()) << step.what;
        ExpectConsistentGroupData();
    }
}

TEST_F(ChangeProcessing, GroupedAddMoveAndDeleteKeepGroupsAndBatchesInOrder) {
    const TRENode almond = File("almond"), banana = File("banana"), cherry = File("cherry"),
                  date = File("date");
    const TRENode elder = File("elder");
    TRENode acorn;
    fManager.Assign(almond, "X");
    fManager.Assign(banana, "Y");
    fManager.Assign(cherry, "X");
    fManager.Assign(date, "Z");
    fManager.Assign(elder, "Y");
    Open(true);

    // The assignment alone changes nothing in the model; the re-sort makes the processing ask for
    // the group again.
    auto moveTo = [&](const TRENode& node, const char* group) {
        fManager.Assign(node, group);
        return Resorted({node});
    };
    struct Step {
        const char* what;
        std::function<std::string()> run;
        std::string batches;
    };
    // The batches of a move follow a fixed order: new group nodes join the container, members
    // leave their old groups, members enter their new ones, and emptied groups leave last. A
    // reader applying them in turn thus always has the group node whose members a batch names. As
    // in the flat test, each step continues from the last.
    const std::vector<Step> steps = {
        {"new groups come before their members",
         [&] {
             // The two group nodes make up the first batch; the second holds one payload for each
             // group, so X takes almond and cherry while Y takes banana.
             return Added({cherry, banana, almond});
         },
         "C:+[g:X,g:Y]; g:X:+[almond,cherry] g:Y:+[banana]"},
        {"the first child of a new group", [&] { return Added({date}); }, "C:+[g:Z]; g:Z:+[date]"},
        {"a member of an existing group",
         [&] {
             return Added({elder, date});
         },
         "g:Y:+[elder]"},
        {"to another existing group", [&] { return moveTo(cherry, "Y"); }, "g:X:-[cherry]; g:Y:+[cherry]"},
        {"the last member to a new group", [&] { return moveTo(almond, "W"); },
         "C:+[g:W]; g:X:-[almond]; g:W:+[almond]; C:-[g:X]"},
        {"staying in its group", [&] { return Resorted({banana}); }, ""},
        {"into no group", [&] { return moveTo(elder, ""); }, "g:Y:-[elder]"},
        {"the last member of a group deleted", [&] { return Deleted({date}); }, "g:Z:-[date]; C:-[g:Z]"},
        {"properties go to the child's group",
         [&] {
             // The date node was deleted one step earlier and has no group in the model any more,
             // so only banana is reported.
             return Changed({{banana, {'modd'}}, {date, {'modd'}}});
         },
         "g:Y:props{banana='modd'}"},
        {"properties of children in no group",
         [&] {
             // No child is left to report, yet a batch without payloads is still appended, which
             // reads "()".
             return Changed({{date, {'modd'}}});
         },
         "()"},
        {"members of two groups deleted",
         [&] {
             // At this point W holds only almond, while Y holds banana and cherry. Only W empties,
             // so only its group node is removed.
             return Deleted({almond, banana});
         },
         "g:W:-[almond] g:Y:-[banana]; C:-[g:W]"},
        {"the last member to a new group again", [&] { return moveTo(cherry, "V"); },
         "C:+[g:V]; g:Y:-[cherry]; g:V:+[cherry]; C:-[g:Y]"},
        {"children of another group (one made after the others)",
         [&] {
             // The file is created when the step runs, not when the table is built. Group Y was
             // emptied one step earlier, so its group node has to be made anew.
             acorn = File("acorn");
             fManager.Assign(acorn, "Y");
             fManager.Assign(banana, "Y");
             return Added({banana, acorn});
         },
         "C:+[g:Y]; g:Y:+[acorn,banana]"},
        // The group a move made sorts its members as every group does.
        {"more members into the group a move made, before the first",
         [&] {
             // V holds only cherry, so both newcomers must sort in front of it, which fails if a
             // group made by a move has no member comparator.
             fManager.Assign(acorn, "V");
             fManager.Assign(banana, "V");
             return Resorted({acorn, banana});
         },
         "g:Y:-[acorn,banana]; g:V:+[acorn,banana]; C:-[g:Y]"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.run(), step.batches) << step.what;
        EXPECT_EQ(Model(), Oracle()) << step.what;
        ExpectConsistentGroupData();
    }
    // Pins the end state without the oracle: almond and date were deleted, and elder is still a
    // child but has no group.
    EXPECT_EQ(Model(), "V[acorn,banana,cherry]");
}

TEST_F(ChangeProcessing, ChangedSortDataMovesOnlyTheChangedChildren) {
    const TRENode almond = File("almond"), banana = File("banana"), cherry = File("cherry");
    // Ten hours back, so that the offsets of 0 to 5 hours used below all stay in the past.
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(10);
    // A new date, read back once so that the node layer holds it, as it does before it reports
    // the change.
    auto touch = [&](const char* name, int hours) {
        std::filesystem::last_write_time(fDir / name, base + std::chrono::hours(hours));
        (void)nodetest::NodeAt(fDir / name).GetModificationDate();
    };
    touch("almond", 1);
    touch("banana", 2);
    touch("cherry", 3);
    Open(false, 'modd');
    EXPECT_EQ(Added({banana, cherry, almond}), "C:+[almond,banana,cherry]");
    // The dates are now banana 2, cherry 3, almond 4, so almond goes from first to last and is the
    // one node moved.
    touch("almond", 4);
    EXPECT_EQ(Resorted({almond}), "C:~[almond]");
    EXPECT_EQ(AnimationDurationForChanges(fChanges), 0.25);
    EXPECT_EQ(Model(), "[banana,cherry,almond]");
    // Both were passed, but their sorting data is the same as at the last sort, so no batch is
    // made.
    EXPECT_EQ(Resorted({almond, banana}), "") << "nothing changed since";
    touch("cherry", 0);
    EXPECT_EQ(Resorted({cherry}, true), "C:~[cherry] A");
    EXPECT_EQ(Model(), "[cherry,banana,almond]");

    // In a group the stayers are re-sorted within it.
    fManager.Assign(almond, "X");
    fManager.Assign(banana, "X");
    fManager.Assign(cherry, "X");
    Open(true, 'modd');
    // The dates at this point are cherry 0, banana 2, almond 4.
    EXPECT_EQ(Added({almond, banana, cherry}), "C:+[g:X]; g:X:+[cherry,banana,almond]");
    touch("banana", 5);
    // With banana at 5 the order is cherry 0, almond 4, banana 5. The payload names both nodes
    // that were passed, though cherry keeps its place; almond changes position but was not passed
    // and is not named.
    EXPECT_EQ(Resorted({banana, cherry}), "g:X:~[banana,cherry]");
    EXPECT_EQ(Model(), "X[cherry,almond,banana]");
}

TEST_F(ChangeProcessing, ColourTagFlipsAreReportedAfterTheirChange) {
    const TRENode almond = File("almond"), banana = File("banana"), cherry = File("cherry");
    // Reads the cached index back, so a step goes on only from a label the node layer already
    // holds.
    auto label = [](const TRENode& node, int16_t index) {
        ASSERT_EQ(node.SetPropertyAsInt16(kNodePropertyLabel, index), kNodeNoErr);
        ASSERT_EQ(node.GetCachedLabelIndex(), index);
    };
    // A " T" is reported only when the set of tagged children turns from empty to not empty or
    // back. Here almond's tag fills it, banana's adds a second, clearing almond leaves one, and
    // deleting banana empties it, so the first and last of these are reported.
    fTags = true;
    Open(false);
    EXPECT_EQ(Added({almond, banana}), "C:+[almond,banana]");
    label(almond, 2);
    EXPECT_EQ(Changed({{almond, {'labl'}}}), "C:props{almond='labl'}; C: T") << "the first tagged child";
    label(banana, 3);
    EXPECT_EQ(Changed({{banana, {'labl'}}}), "C:props{banana='labl'}") << "the set was not empty";
    label(almond, 0);
    EXPECT_EQ(Changed({{almond, {'labl'}}}), "C:props{almond='labl'}");
    EXPECT_EQ(Deleted({banana}), "C:-[banana]; C: T") << "the last tagged child left";
    label(cherry, 1);
    EXPECT_EQ(Added({cherry}), "C:+[cherry]; C: T");
    EXPECT_EQ(fEntries.at(fContainer).childrenWithColorTags.size(), 1u);

    // Without the check no set is kept and nothing is reported.
    fTags = false;
    // The cherry file still has its label, so the missing " T" comes from the switch and not from
    // the tag.
    Open(false);
    EXPECT_EQ(Added({cherry}), "C:+[cherry]");
    EXPECT_TRUE(fEntries.at(fContainer).childrenWithColorTags.empty());

    // Grouped: the group's set flips; the payload is keyed by the container.
    fTags = true;
    fManager.Assign(cherry, "X");
    fManager.Assign(almond, "X");
    Open(true);
    EXPECT_EQ(Added({almond, cherry}), "C:+[g:X]; g:X:+[almond,cherry]; C: T");
    // The only tagged child moves out of every group: its group's set empties.
    fManager.Assign(cherry, "");
    // The tag itself did not change; leaving the group is enough to empty the set of X.
    EXPECT_EQ(Resorted({cherry}), "g:X:-[cherry]; C: T");
    label(almond, 4);
    EXPECT_EQ(Changed({{almond, {'labl'}}}), "g:X:props{almond='labl'}; C: T");
}

TEST_F(ChangeProcessing, EveryPayloadCarriesTheContainersFlagAndTheResortKind) {
    const TRENode almond = File("almond"), banana = File("banana");
    fManager.Assign(almond, "X");
    fManager.Assign(banana, "X");
    Open(true);
    // Set by hand, because Open makes an entry that is not yet fully populated.
    fEntries.at(fContainer).isFullyPopulated = true;
    EXPECT_EQ(Added({almond}), "C:+[g:X] F; g:X:+[almond] F");
    EXPECT_TRUE(fEntries.at(fGroupData.groupToClientNodeMap.ClientNodes().at(0)).isFullyPopulated)
        << "a new group entry is complete when its container is";
    fManager.Assign(banana, "Y");
    EXPECT_EQ(Added({banana}), "C:+[g:Y] F; g:Y:+[banana] F");
    fManager.Assign(banana, "X");
    // All three batches of the move carry both marks, including the last one, which only removes
    // the emptied group node.
    EXPECT_EQ(Resorted({banana}, true), "g:Y:-[banana] F A; g:X:+[banana] F A; C:-[g:Y] F A");
    EXPECT_EQ(Model(), "X[almond,banana]");
}

TEST_F(ChangeProcessing, AClosedContainerIsLeftAlone) {
    const TRENode almond = File("almond");
    for (bool grouped : {false, true}) {
        Open(grouped);
        fManager.Assign(almond, "X");
        // A container without an entry counts as closed. The processing must neither create one by
        // looking it up nor pair a group node, which the two checks on emptiness below confirm.
        fEntries.erase(fContainer);
        EXPECT_EQ(Added({almond}), "");
        EXPECT_EQ(Deleted({almond}), "");
        EXPECT_EQ(Resorted({almond}), "");
        EXPECT_EQ(Changed({{almond, {'modd'}}}), "");
        EXPECT_TRUE(fEntries.empty());
        EXPECT_TRUE(fGroupData.groupToClientNodeMap.empty());
    }
}

TEST_F(ChangeProcessing, FullyPopulatedFlagOnlyTurnsOnAndEachFlipIsReported) {
    const TRENode other = File("other"), unknown = File("unknown");
    fLabels.Set(other, "O");
    struct Case {
        bool before;
        bool populated;
        std::string batches;
        bool after;
    };
    const std::vector<Case> cases = {
        {false, true, "C: F", true},
        {true, true, "", true},
        {true, false, "", true}, // never reported as "not populated" while the entry stays populated
        {false, false, "", false},
    };
    for (const Case& test : cases) {
        fEntries.clear();
        fEntries[fContainer].isFullyPopulated = test.before;
        TDataSourceChangeList changes;
        // The unknown node has no entry and must be skipped without creating one.
        UpdateFullyPopulatedState({fContainer, unknown}, fEntries, changes, test.populated);
        EXPECT_EQ(Batches(changes), test.batches) << test.before << " + " << test.populated;
        EXPECT_EQ(fEntries.at(fContainer).isFullyPopulated, test.after);
        EXPECT_EQ(fEntries.count(unknown), 0u) << "no entry is made";
    }
    // Two entries flip: one batch each.
    fEntries.clear();
    // Indexing is enough to make an entry, and its flag starts out false, so both entries flip
    // below.
    fEntries[fContainer];
    fEntries[other];
    TDataSourceChangeList changes;
    UpdateFullyPopulatedState({fContainer, other}, fEntries, changes, true);
    EXPECT_EQ(Batches(changes), "C: F; O: F");
}

TEST_F(ChangeProcessing, InvisibleChildrenAndTheContainerAreFilteredInPlace) {
    const TRENode almond = File("almond"), hidden = File(".hidden"), banana = File("banana");
    // Covers every reason to drop a node: invisible, the container itself, and null. The two that
    // remain keep their order.
    TRENodeVector nodes = {hidden, almond, fContainer, banana, TRENode()};
    FilterInvisibleNodesAndObservedNode(nodes, fContainer, {});
    EXPECT_EQ(fLabels(nodes), "[almond,banana]");
    nodes = {hidden, almond, fContainer};
    // The hidden file is in the always-visible set and stays, in its old place before almond.
    FilterInvisibleNodesAndObservedNode(nodes, fContainer, {hidden, fContainer});
    EXPECT_EQ(fLabels(nodes), "[.hidden,almond]") << "the container is dropped even when always visible";
}

} // namespace
