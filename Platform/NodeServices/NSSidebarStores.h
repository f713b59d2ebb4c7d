// The backing stores of the volumes container ('vols', NSSidebarVolumes.cpp) and of the two tag
// containers ('dtag' every tag, 'proj' the sidebar's tags, NSSidebarTags.cpp), on the sidebar
// containers' mechanism (NSSidebarContainers.h).
//
// Inside the layer (and its tests, the fuzz target of the stored lists); not part of its
// interface.
#pragma once

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// The layer's own folder of files, `$XDG_DATA_HOME/rovan` (made 0700 when missing); empty when it
// is no folder of the user's own (one another user made first) or the user has no home.
std::string LayerDataFolder();
// Replaces the file at `path` with `bytes` in one step: a temporary file in the same folder
// (`O_EXCL`, the mode of the file it replaces, else `mode`), written, synced, renamed over the
// file, and the folder synced. Answers 0 or the errno of the step that failed (nothing replaced).
int ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode);

// How a store brings its containers up to date: one thread applies at a time, and a caller returns
// once a reading at least as new as its call has been applied. A call made while its own thread
// applies (from a handler the events reach) returns at once: the loop applies it next. `apply`
// runs with no lock of the loop held; it reads the store's state under the store's own lock.
class RefreshLoop {
public:
    void Run(const std::function<void()>& apply) {
        std::unique_lock lock(fLock);
        const uint64_t wanted = ++fWanted;
        if (fApplying) {
            if (fApplier == std::this_thread::get_id()) return;
            fDone.wait(lock, [&] { return fApplied >= wanted; });
            return;
        }
        fApplying = true;
        fApplier = std::this_thread::get_id();
        while (fApplied < fWanted) {
            const uint64_t target = fWanted;
            lock.unlock();
            apply();
            lock.lock();
            fApplied = target;
            fDone.notify_all();
        }
        fApplying = false;
        fApplier = {};
    }

private:
    std::mutex fLock; // a leaf lock
    std::condition_variable fDone;
    uint64_t fWanted = 0, fApplied = 0;
    bool fApplying = false;
    std::thread::id fApplier;
};

// ---------------------------------------------------------------------------------------------
// The tag list: every tag the user has, in the user's order, kept as an XML property list (an
// array of dictionaries) in `$XDG_DATA_HOME/rovan/sidebar-tags.plist`. 'dtag' lists every tag,
// 'proj' those whose 'vsbl' is true, in the same order.

struct TagListEntry {
    std::string name;  // not empty, valid UTF-8, no NUL, at most kTagNameLimit bytes
    int64_t label = 0; // the colour, 0 to 7
    bool tsbr = true;  // shown in the sidebar's list
    bool losb = false; // listed in the sidebar by the user
    bool vsbl = true;  // in the sidebar's tags ('proj')
    friend bool operator==(const TagListEntry&, const TagListEntry&) = default;
};

inline constexpr size_t kTagNameLimit = kNodeSidebarTagNameLimit;
// Larger files are not read (they read as empty and are kept aside).
inline constexpr size_t kTagListFileLimit = 4u << 20;

struct TagListReading {
    std::vector<TagListEntry> tags;
    // Whether every byte of the file was understood: a file that was not is kept aside before
    // anything replaces it.
    bool whole = true;
};

// The stored list's parser: a property list that is an array; each entry a dictionary with a
// name ("TagName", a string) and optionally a colour ("TagColor", a number 0 to 7) and the
// Booleans "tsbr", "losb", "vsbl". An entry without a usable name, a repeated name (the first
// counts), a colour out of range or a flag of another kind is left out or read as its default,
// and the reading is not whole; anything that is no such array reads as empty.
TagListReading ParseTagList(std::string_view bytes);
// The stored form of a list (what ParseTagList reads back as the same list).
std::string TagListToXML(const std::vector<TagListEntry>& tags);

// The names of tags written to an item ('ftat', with their colours): those the list does not have
// join it at its end (in 'dtag', and in 'proj' as recent tags). Any thread, no lock held.
void JoinTagList(KFArrayRef tags);
// A new tag of the list (NodeCreateSidebarTag): 0, or kNodeParamErr, kNodeDuplicateNameErr, or
// why the list could not be kept.
OSStatus CreateSidebarTag(const std::string& name, int64_t label, const std::string& after);
// Tests: the list is read again from its file (as the environment names it now) and the
// containers follow.
void ReloadTagListForTesting();
// Tests: what the watch of the list's folder does when the file changed, now.
void TagListFileChangedForTesting();

// ---------------------------------------------------------------------------------------------
// The volumes container: the computer (the layer's root) while the favourite volumes show it, and
// one item per shown volume of the mount table (`/` first, network mounts as connected servers),
// left out by category as the favourite-volumes and network-browser lists say.

// The category of a shown volume: 'SDB2' a hard disk (local, not removable), 'SD10' a removable
// disk, 'SDB6' ejectable media (an optical drive, a disk image), 'SDB5' a connected server.
OSType SidebarVolumeCategory(const Volume& volume);

// The mount table changed (the event source calls it after reading it again).
void SidebarVolumesChanged();

// Sets a kind bit of an item the containers made (the computer's 0x4000, a tag's 0x200000000000:
// the marks the node model finds them by).
void MarkVirtualNodeKind(NodeRef node, NodeKindFlags flag);

// Tests: the requests the container kept are forgotten and it reads the mount table and the
// lists again.
void ResetVolumesForTesting();
// Tests: the block device counts as removable (or not) whatever /sys says.
void SetRemovableDeviceForTesting(uint32_t major, uint32_t minor, bool removable);
// Tests: the event source reads the mount table again now, as when the kernel signals a change.
void MountTableChangedForTesting();
// Tests: an eject of the volume mounted at `mountPoint` as the file operations run one: its item
// gets 'aumt' true (dimmed), `during` runs (the test takes the mount away, or not), and 'aumt' is
// false again. Answers false when no item stands for that mount.
bool RunEjectForTesting(const std::string& mountPoint, const std::function<void()>& during);

} // namespace ns
