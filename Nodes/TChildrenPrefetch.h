// TChildrenPrefetch: reads a folder's children, with their stat data and names, ahead of the
// folder's first listing, on a thread of its own (the node layer's NodeStartPrefetch). A host that
// knows the folder it will show before its window exists starts it first; the data source's open
// then answers from the listing read (or waits for the reading under way) instead of reading the
// folder afresh. The folder is watched meanwhile, so that a change made after the reading is
// still reported and the listing kept current. Ending it (End, or the destructor) waits for the
// reading and stops the watch; the listing stays only while someone else observes the folder's
// children, so end it once the folder is open, or whenever it will not be.
#pragma once

#include "Nodes/TRENode.h"

class TChildrenPrefetch {
public:
    // Nothing is read for a nil node or a node that is not an item of the file system.
    explicit TChildrenPrefetch(const TRENode& folder);
    ~TChildrenPrefetch();
    TChildrenPrefetch(const TChildrenPrefetch&) = delete;
    TChildrenPrefetch& operator=(const TChildrenPrefetch&) = delete;

    // Whether it is reading or holding the folder (started and not ended).
    bool IsActive() const { return fPrefetch != nullptr; }
    // Waits for the reading to end and lets the folder go; later calls do nothing.
    void End();

private:
    NodePrefetchRef fPrefetch = nullptr; // owned: ended with NodeEndPrefetch
};
