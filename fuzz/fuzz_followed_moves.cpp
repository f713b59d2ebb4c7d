// Items moved out of a watched folder into one nobody watches, under any new name: the event
// source hears only the old folder's record of the move, and finds where a followed folder went
// from the path the kernel gives for the descriptor it keeps. A folder registered for itself keeps
// its node, is found under its new name at its new place, and is reported moved; a file, or a
// folder deleted or replaced before the record is read, is reported deleted and its node retired.
// Any path text splits into a folder and a name that give the text back, or is refused.
//
// Input, by lines: 0 is the new name's bytes (cut at a "/" or NUL; "moved" when nothing is left, or
// for "." and ".."); 1 says what the item is and becomes before the record is read: 'f' a file,
// 'd' a folder then deleted, 'r' a folder then replaced by another folder of the name, anything
// else a folder; 2 is a path text to split.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeEvents.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

std::string gHome;
NodeRef gWatched = nullptr;
NodeEventQueueRef gQueue = nullptr;
NodeChangeHandlerRef gHandler = nullptr;
int gInput = 0;

NodeRef NodeAt(const std::string& path) {
    return NodeCopyFromURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())), nullptr, 0);
}

void CheckSplit(std::string_view text) {
    std::string parent, name;
    if (!ns::SplitFollowedPath(text, parent, name)) return;
    QO_FATAL_CHECK(!parent.empty() && parent.front() == '/' && !name.empty() &&
                       name.find('/') == std::string::npos && name != "." && name != "..",
                   "a path split into something that is not a folder and a name");
    QO_FATAL_CHECK((parent == "/" ? "/" + name : parent + "/" + name) == text,
                   "a split path does not give the text back");
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gHome = home;
    std::filesystem::create_directories(home + "/watched");
    std::filesystem::create_directories(home + "/away");
    // The event source reads nothing from the kernel: the records made here are the only ones.
    ns::SetDroppingRecordsForTesting(true);
    gWatched = NodeAt(home + "/watched");
    QO_FATAL_CHECK(gWatched, "the watched folder has no node");
    gQueue = NodeNewEventQueueWithTickleBlock([](NodeEventQueueRef) {});
    gHandler = NodeNewChangeHandlerOnQueue(gQueue, [](NodeEventRef) {}, 0, nullptr);
    // The folder stays watched whatever its moved children do.
    QO_FATAL_CHECK(NodeRegisterChangeNotification(gWatched, gHandler, kNodeNotifyChildren) == kNodeNoErr,
                   "cannot watch the folder");
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    CheckSplit(lines[2]);

    std::string name(lines[0].substr(0, lines[0].find_first_of(std::string_view("/\0", 2))));
    if (name.empty() || name == "." || name == "..") name = "moved";
    const char what = lines[1].empty() ? ' ' : lines[1][0];
    const bool folder = what != 'f';
    const std::string oldName = "item " + std::to_string(gInput++);
    const std::string oldPath = gHome + "/watched/" + oldName, newPath = gHome + "/away/" + name;
    if (folder) {
        std::filesystem::create_directory(oldPath);
    } else {
        const int fd = open(oldPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    NodeRef item = NodeAt(oldPath);
    QO_FATAL_CHECK(item, "the item has no node");
    QO_FATAL_CHECK(NodeRegisterChangeNotification(item, gHandler, kNodeNotifyNode) == kNodeNoErr,
                   "cannot register for the item");
    std::error_code error;
    std::filesystem::remove_all(newPath, error);
    if (rename(oldPath.c_str(), newPath.c_str()) == 0) {
        if (what == 'd' || what == 'r') std::filesystem::remove_all(newPath);
        if (what == 'r') std::filesystem::create_directory(newPath);
        std::vector<ns::InotifyRecord> records{
            {ns::WatchOfFolderForTesting(gWatched), IN_MOVED_FROM | (folder ? IN_ISDIR : 0u), 1, oldName}};
        ns::ProcessRecords(records);
        const bool followed = folder && what != 'd' && what != 'r';
        if (followed) {
            QO_FATAL_CHECK(NodeValidate(item) == kNodeNoErr, "a followed folder's node was retired");
            QO_FATAL_CHECK(ns::AbsolutePath(item) == newPath, "a followed folder is not at its new place");
            NodeRef again = ns::CopyNodeForPath(newPath, false, nullptr);
            QO_FATAL_CHECK(again == item, "the new place gives another node");
            DisposeNode(again);
        } else {
            QO_FATAL_CHECK(NodeValidate(item) == kNodeNotFoundErr, "an item moved out of reach is still valid");
        }
    } else {
        std::filesystem::remove_all(oldPath); // a name the file system refuses
    }
    NodeUnregisterChangeNotification(item, gHandler, kNodeNotifyNode);
    for (NodeEventRef e = nullptr; NodeEventBlockUntilNextEventNew(&e, gQueue);)
        NodeEventRelease(e);
    DisposeNode(item);
    std::filesystem::remove_all(newPath, error);
}
