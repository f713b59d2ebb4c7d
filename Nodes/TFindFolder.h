// TFindFolder: the nodes of the platform's standard folders by folder domain and folder type,
// looked up once and kept. A kept folder leaves the cache when the library reports it deleted or
// renamed, or when it no longer validates at the next lookup. A lookup the platform answers "not
// found" is asked once more after the platform's folder cache is invalidated.
//
// Any thread. FindFolderLock() is held across each lookup (the platform call included) and while
// the cache starts or stops observing a folder, which takes the observer registry's mutex after
// it; the node events arrive with no node-layer lock held and take FindFolderLock() alone.
#pragma once

#include "Nodes/TNodeObserver.h"
#include "Nodes/TRENode.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

class TFindFolder : public TNodeObserver {
public:
    // The folder domain and the folder type.
    using TKey = std::pair<int16_t, OSType>;
    // The folder type plus the sign-extended domain, as a 32-bit sum.
    struct TFindFolderPairHasher {
        size_t operator()(const TKey& key) const;
    };

    // The folder's node, or nil.
    static TRENode FindFolder(int16_t domain, OSType folderType, bool create);
    // FindFolder in the user's domain.
    static TRENode FindUserFolder(OSType folderType, bool create);
    // Drops the shared instance (the last process-wide teardown); a later lookup makes a new one.
    static void Finalize();

    // The mutex of every lookup, every change of the cache and the shared instance's holder.
    static std::mutex& FindFolderLock();
    // The shared instance, made when missing. With FindFolderLock() held.
    static std::shared_ptr<TFindFolder> Instance();

    // The cached lookup. With FindFolderLock() held.
    TRENode FindFolderPriv(const TKey& key, bool create);
    // Keeps the node under the key and observes it (option 1); a different node kept under the key
    // before is no longer observed. With FindFolderLock() held.
    void AddFolderToCache(const TRENode& node, const TKey& key);
    // Forgets the entry whose node is the node's source and stops observing it; nothing when no
    // entry holds it. With FindFolderLock() held.
    void RemoveFolderFromCache(const TRENode& node);

    // A change of the name ('pnam') or a deletion removes the folder from the cache.
    void NodeChanged(const TRENode& parent, const TRENode& node, unsigned int property) override;
    void NodeDeleted(const TRENode& parent, const TRENode& node) override;

    // Stops observing every cached folder and empties the cache.
    ~TFindFolder() override;

protected:
    explicit TFindFolder(TMakeSharedSteps& steps);

private:
    std::unordered_map<TKey, TRENode, TFindFolderPairHasher> fFolders; // guarded by FindFolderLock()
};
