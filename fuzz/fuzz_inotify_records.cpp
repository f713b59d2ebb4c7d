// The records the kernel hands the node-services layer's event source, and the re-listing of a
// folder after an overflow. Any read buffer parses within its bounds into records whose names are
// single components, and writing those records out again reads back as the same records. Children
// deleted and made while the folder is listed, with their records handled then (after the listing
// read their entries and before it made their nodes), leave the listing it keeps naming exactly
// the folder's children, and a handler that takes the listing and then its events knowing them.
// Any batch of records, true or not, about a folder whose children changed, followed by an
// overflow, leaves a handler of the folder knowing exactly the folder's children: each child added
// once before it is deleted, each one deleted only while known, and the known set equal to what is
// on disk once the overflow's re-listing is through.
//
// Input, by lines: 0 is a read buffer in hex digits (anything else on the line is skipped), whose
// records with watch 0 are taken as records of the folder; every further line names a child, its
// first character saying when it exists: 'b' only before the folder is listed, 'a' only after, 'd'
// until the listing has read the entries (it is deleted while the folder is listed), 'c' from
// then on (made while it is listed), anything else both before and after (a "/" or NUL in the
// name cuts it there).
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeEvents.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

std::string gHome;
int gInput = 0;

std::string Bytes(std::string_view hex) {
    std::string out;
    int half = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (half < 0) {
            half = v;
        } else {
            out += char(half << 4 | v);
            half = -1;
        }
    }
    return out;
}

std::string Write(const std::vector<ns::InotifyRecord>& records) {
    std::string out;
    for (const ns::InotifyRecord& r : records) {
        const uint32_t len = r.name.empty() ? 0 : uint32_t((r.name.size() + 16) / 16 * 16);
        inotify_event header{r.wd, r.mask, r.cookie, len};
        out.append(reinterpret_cast<const char*>(&header), sizeof header);
        std::string name = r.name;
        name.resize(len, '\0');
        out += name;
    }
    return out;
}

void CheckParsing(const std::string& buffer, std::vector<ns::InotifyRecord>& records) {
    const size_t used = ns::ParseInotifyRecords(buffer.data(), buffer.size(), records);
    QO_FATAL_CHECK(used <= buffer.size(), "the records read past the buffer");
    for (const ns::InotifyRecord& r : records)
        QO_FATAL_CHECK(r.name != "." && r.name != ".." && r.name.find('/') == std::string::npos &&
                           r.name.find('\0') == std::string::npos && !(r.mask & IN_IGNORED),
                       "a record kept a name that is not one component");
    const std::string again = Write(records);
    std::vector<ns::InotifyRecord> reread;
    QO_FATAL_CHECK(ns::ParseInotifyRecords(again.data(), again.size(), reread) == again.size() &&
                       reread.size() == records.size(),
                   "written records do not read back whole");
    for (size_t i = 0; i < reread.size(); ++i)
        QO_FATAL_CHECK(reread[i].wd == records[i].wd && reread[i].mask == records[i].mask &&
                           reread[i].cookie == records[i].cookie && reread[i].name == records[i].name,
                       "a written record reads back as another");
}

struct Child {
    char when;
    std::string name;
};

void Make(const std::string& folder, const Child& c) {
    const int fd = open((folder + "/" + c.name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

// The listing under way: the children deleted and made while it reads the folder, and the
// kernel's records of that, handled as the event source would handle them then.
struct DuringListing {
    NodeRef folder = nullptr;
    std::string path;
    const std::vector<Child>* children = nullptr;
    bool done = false;
};
DuringListing gDuring;

void WhileListed(NodeRef folder) {
    if (folder != gDuring.folder || gDuring.done) return;
    gDuring.done = true;
    std::vector<ns::InotifyRecord> records;
    const int wd = ns::WatchOfFolderForTesting(folder);
    for (const Child& c : *gDuring.children) {
        if (c.when == 'd') {
            unlink((gDuring.path + "/" + c.name).c_str());
            records.push_back({wd, IN_DELETE, 0, c.name});
        } else if (c.when == 'c') {
            Make(gDuring.path, c);
            records.push_back({wd, IN_CREATE, 0, c.name});
        }
    }
    ns::ProcessRecords(records);
}

std::set<std::string> NamesOnDisk(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

std::set<std::string> NamesOf(const std::set<NodeRef>& nodes) {
    std::set<std::string> names;
    for (NodeRef n : nodes) {
        const std::string path = ns::AbsolutePath(n);
        names.insert(path.substr(path.rfind('/') + 1));
    }
    return names;
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gHome = home;
    // The event source reads nothing from the kernel: the input's records are the only ones.
    ns::SetDroppingRecordsForTesting(true);
    ns::SetListingReadHookForTesting(&WhileListed);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    std::vector<ns::InotifyRecord> records;
    CheckParsing(Bytes(lines[0]), records);

    std::vector<Child> children;
    std::set<std::string> names;
    for (size_t i = 1; i < lines.count() && children.size() < 64; ++i) {
        std::string_view line = lines[i];
        if (line.empty()) continue;
        Child c{line[0], std::string(line.substr(1))};
        c.name = c.name.substr(0, std::min(c.name.find_first_of(std::string_view("/\0", 2)), size_t(255)));
        if (c.name.empty() || c.name == "." || c.name == ".." || !names.insert(c.name).second) continue;
        children.push_back(c);
    }

    const std::string folderPath = gHome + "/folder " + std::to_string(gInput++);
    std::filesystem::create_directory(folderPath);
    for (const Child& c : children)
        if (c.when != 'a' && c.when != 'c') Make(folderPath, c);

    NodeRef folder = NodeCopyFromURL(
        QOURL::fileURLWithPath(QOString::stringWithUTF8String(folderPath.c_str())), nullptr, 0);
    QO_FATAL_CHECK(folder, "the folder has no node");
    std::set<NodeRef> known;
    std::string faults;
    // While the events of the listing's own time are taken, a child reported both in the listing
    // and by an event, or reported deleted after the listing no longer held it, is no fault.
    bool lenient = true;
    NodeEventQueueRef queue = NodeNewEventQueueWithTickleBlock([](NodeEventQueueRef) {});
    NodeChangeHandlerRef handler = NodeNewChangeHandlerOnQueue(
        queue,
        [&](NodeEventRef e) {
            NodeEventKind kind = 0;
            NodeRef child = nullptr;
            NodeEventGetKind(e, &kind);
            NodeEventGetChild(e, &child);
            if (kind == kNodeEventChildAdded) {
                if (known.insert(child).second)
                    CopyNodeRef(child);
                else if (!lenient)
                    faults += "a child added twice\n";
            } else if (kind == kNodeEventChildDeleted) {
                if (known.erase(child))
                    DisposeNode(child);
                else if (!lenient)
                    faults += "an unknown child deleted\n";
            }
        },
        0, nullptr);
    QO_FATAL_CHECK(NodeRegisterChangeNotification(folder, handler, kNodeNotifyChildren) == kNodeNoErr,
                   "cannot register for the folder");
    gDuring = {folder, folderPath, &children, false};
    NodeIteratorRef it = nullptr;
    QO_FATAL_CHECK(NodeNewIterator(folder, nullptr, 0, &it) == kNodeNoErr, "cannot list the folder");
    gDuring.folder = nullptr;
    while (NodeRef child = NodeIteratorNext(it))
        if (known.insert(child).second)
            CopyNodeRef(child);
        else
            faults += "a child listed twice\n";
    DisposeNodeIterator(it);
    const auto drain = [&] {
        std::vector<NodeEventRef> taken;
        for (NodeEventRef e = nullptr; NodeEventBlockUntilNextEventNew(&e, queue);) {
            taken.push_back(e);
            NodeDispatchEvent(e);
        }
        NodeEventsRelease(taken.data(), taken.size());
    };
    // The events settle: what readers found gone is reported.
    ns::ReportRetired();
    drain();
    lenient = false;
    QO_FATAL_CHECK(faults.empty(), faults);
    const std::set<std::string> listedNow = NamesOnDisk(folderPath);
    QO_FATAL_CHECK(NamesOf(known) == listedNow, "after the listing the known children are not the folder's");
    {
        // The kept listing, which the next listing answers.
        std::set<NodeRef> kept;
        NodeIteratorRef again = nullptr;
        QO_FATAL_CHECK(NodeNewIterator(folder, nullptr, 0, &again) == kNodeNoErr,
                       "cannot list the folder again");
        while (NodeRef child = NodeIteratorNext(again)) {
            QO_FATAL_CHECK(kept.insert(child).second, "the kept listing holds a child twice");
            QO_FATAL_CHECK(NodeValidate(child) == kNodeNoErr, "the kept listing holds a child that is gone");
        }
        QO_FATAL_CHECK(NamesOf(kept) == listedNow, "the kept listing is not the folder's children");
        DisposeNodeIterator(again);
    }

    for (const Child& c : children) {
        if (c.when == 'a') Make(folderPath, c);
        if (c.when == 'b' || c.when == 'd') unlink((folderPath + "/" + c.name).c_str());
    }
    const int wd = ns::WatchOfFolderForTesting(folder);
    for (ns::InotifyRecord& r : records)
        if (r.wd == 0) r.wd = wd;
    records.push_back({-1, IN_Q_OVERFLOW, 0, {}});
    ns::ProcessRecords(records);
    drain();

    ns::ReportRetired();
    drain();
    QO_FATAL_CHECK(faults.empty(), faults);
    QO_FATAL_CHECK(NamesOf(known) == NamesOnDisk(folderPath),
                   "after the overflow the known children are not the folder's");

    NodeUnregisterChangeNotification(folder, handler, kNodeNotifyChildren);
    NodeDisposeNotifier(handler);
    drain();
    NodeDisposeEventQueue(queue);
    for (NodeRef n : known)
        DisposeNode(n);
    DisposeNode(folder);
    std::filesystem::remove_all(folderPath);
}
