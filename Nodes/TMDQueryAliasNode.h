// TMDQueryAliasNode: a search shown as a folder. A custom node whose client node is a query node of
// the library: the library runs the query and keeps the hits in its hits container; this node
// decides what is searched (query string, scopes, fetched attributes, options), when the query is
// set again, stopped or held back, and how the search presents itself. One class serves saved
// searches (".savedSearch" files), built-in searches (".cannedSearch" packages), the search typed
// in a window, a filtered search inside a saved one, and the search for the items of one tag.
// Everything runs on the main thread, except the lookups of the registries (any thread, under one
// mutex held for the map operation alone, never around a custom node).
//
// The saved-search file is a property list whose top level is a dictionary: "CompatibleVersion"
// (1 when written), "RawQuery" (the query without the exclusion suffix), "RawQueryDict" (the
// query service's description; only "RovanFilesOnly" and "UserFilesOnly" are read back),
// "SearchCriteria", "ViewSettings" (only when the search has its own) and "SuggestedAttributes".
#pragma once

#include "Nodes/TCustomNode.h"
#include "Nodes/TRENode.h"
#include "Shared/TRunAfter.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <memory>
#include <cstdint>
#include <limits>
#include <vector>

class StFetchAndReleaseNodeForQuery;

// What the library query was last set to; compared to decide whether it must be set again.
struct TMDQueryDefinition {
    TString fQueryString{"false"}; // the raw query followed by the exclusion suffix
    TString fUserSearchString;
    TRef<KFArrayRef> fValueList;
    TRef<KFArrayRef> fScopes;
    int64_t fMaxCount = 0;
    uint32_t fOptions = 0;

    // Equal maximum counts, options and query strings, and scopes and value lists both absent or
    // equal (CompareKFObjects); the user search string is not compared.
    bool operator==(const TMDQueryDefinition& other) const;
    // Whether a query of this definition may be extended to the next one (the same scopes, and
    // one user search string begins with the other).
    bool ShouldExtendSearch(const TMDQueryDefinition& next) const;
    const TString& UserSearchString() const { return fUserSearchString; }
};

class TMDQueryAliasNode : public TCustomNode {
public:
    using QueryCreatedFor = uint32_t;
    using SearchScope = OSType;
    using TBackupQueryStyle = uint32_t;

    // One entry of the scope bar.
    struct SearchScopeDefinition {
        TRef<KFArrayRef> fLocations; // path strings or scope constants
        TRef<KFStringRef> fTitle;
        TRef<KFStringRef> fHelp;
        SearchScope fScope = 0;
        TString fQuery; // the raw query this entry restores
        bool fFlag = true;
    };

    // The process-wide start (nothing to do) and end of searches, from the counted set-up: the
    // end closes the built-in searches and empties both registries.
    static void Initialize() {}
    static void Finalize();

    // -- The saved-search file.

    // The extensions of a saved search (a file) and of a built-in search (a package holding
    // "Resources/search.savedSearch").
    static const TString& SavedSearchExtension();
    static const TString& CannedSearchExtension();
    // A node that is not nil, lacks kind flag 0x1 and whose raw name ends with the extension.
    static bool IsSavedSearch(const TRENode& node);
    static bool IsCannedSearch(const TRENode& node);

    // Writes the dictionary to the saved-search file as an XML property list: into a new file
    // beside it, synced, then renamed over it with the old file's mode, so that a write that fails
    // leaves the old file whole. Answers 0, -50 (no dictionary), -38 (no path for the file), -61
    // (the new file cannot be made) or -36 (nothing written, or the write, sync or rename failed).
    static OSStatus WriteSavedSearchFile(const TRENode& file, KFDictionaryRef dictionary);

    // Where the reader reports a file it cannot use ("NE1", "N147"): the main and sub text of the
    // standard error message. Installed by the browser at set-up; without one nothing is shown.
    using UserMessageHook = void (*)(const TString& mainText, const TString& subText);
    static void SetUserMessageHook(UserMessageHook hook);
    // What a drop on a tag search does with the dropped nodes: adds the tag (name and label
    // number) to them. Installed by the browser at set-up (the file operations'
    // TNodeOperations::AddTagToNodes); without one a drop tags nothing.
    using TagNodesHook = void (*)(const TString& tagName, int16_t label, const TRENodeVector& nodes);
    static void SetTagNodesHook(TagNodesHook hook);
    // What searches ask of the browser's view settings (installed by the browser at set-up, see
    // Browser/RVQueryNodeSeams.h; a missing function answers none): the per-name store of tag
    // windows, and whether a list column's identifier is a metadata attribute.
    struct ViewSettingsSeams {
        KFMutableDictionaryRef (*settingsForName)(KFStringRef name) = nullptr; // autoreleased
        void (*setSettingsForName)(KFDictionaryRef settings, KFStringRef name) = nullptr;
        bool (*isMetadataColumn)(KFStringRef identifier) = nullptr;
        TViewStyle (*viewStyleForName)(KFStringRef name) = nullptr;
        void (*setViewStyleForName)(TViewStyle style, KFStringRef name) = nullptr;
        // The column identifier of a sort key ('dnam' when it has none).
        KFStringRef (*identifierForSortBy)(uint32_t key) = nullptr;
        // The standard list view settings with the modification date and size columns hidden and
        // the last-opened date shown and sorted descending (+1; null without standard settings).
        KFMutableDictionaryRef (*copyDefaultListViewSettings)() = nullptr;
    };
    static void SetViewSettingsSeams(const ViewSettingsSeams& seams);
    // What searches ask of the search (installed by the browser at set-up, see
    // Browser/RVQueryNodeSeams.h; without a function nothing is added): the folders searched from a
    // here node, stored under "CurrentFolderPath" of the dictionary (made, +1, when null), and the
    // criteria rows of a tag search (+1).
    struct SearchSeams {
        void (*addCurrentFolderPath)(const TRENode& folder, KFMutableDictionaryRef& dictionary) = nullptr;
        KFArrayRef (*slicesForTag)(const TString& tagName, int16_t label) = nullptr;
    };
    static void SetSearchSeams(const SearchSeams& seams);
    // The metadata-attribute columns of list settings ("columns", each "identifier"), in order;
    // the pixel and resolution widths follow their heights.
    static TRef<KFArrayRef> CopyGlimraAttributesFromViewSettings(KFDictionaryRef settings);

    // The node's description for its file (null while its query does not run).
    TRef<KFDictionaryRef> SerializeQuery() const;
    // The query service's description of the running query, or null.
    TRef<KFDictionaryRef> CopyCurrentRawQueryDictionary() const;
    // Writes the dictionary to the saved file (statuses of WriteSavedSearchFile, and -43 without a
    // saved file or for one no longer valid, -45 for a locked one). A failed write forgets the
    // saved file; the origin saved search is kept.
    OSStatus SaveDictionary(KFDictionaryRef dictionary);
    // SerializeQuery, then SaveDictionary; on success the node is saved, unmodified, scope 'SCsf'.
    OSStatus Save();

    // -- The query.

    static const TString& BlankQueryString();
    // Appended to every query before it reaches the library (never stored or saved).
    static const TString& ExclusionSuffix();

    virtual void SetTag(const TRENode& tag, bool run);
    virtual bool ResetQuery(const TString& rawQuery, const TString& searchString, KFDictionaryRef criteria,
                            SearchScope scope, bool notUserFilesOnly, bool notRovanFilesOnly, bool notify,
                            bool rebuildScopes, bool run);
    virtual void CloseQuery();
    virtual void StopQuery();
    virtual void RunQuery(bool notify);
    virtual TBackupQueryStyle BackupQueryStyle() { return 0; }
    virtual void FetchContainerNode(bool notify);
    virtual TString DestinationDateMatchingSnapshotPath(const TString&) { return TString(); }

    void ConfigureQueryNode();
    void DisableResultsFor(double seconds);
    TString MakeQueryString() const;
    bool IsBlankQuery() const;
    bool IsUnsavedSmartFolder() const;

    // -- Scopes and titles.

    void BuildScopes(bool rebuild);
    TRef<KFArrayRef> CopyEffectiveScopes() const;
    SearchScope ScopeAtIndex(unsigned int index) const;
    TRef<KFArrayRef> LocationAtIndex(unsigned int index) const;
    TRef<KFArrayRef> GetScope() const;
    TString CurrentScopeName() const;
    TRef<KFArrayRef> LocationForCurrentFolder() const;
    void SearchScopeTitlesAndHelpTags(std::vector<TString>& titles, std::vector<TString>& helps) const;
    static TString TextForScope(SearchScope scope);
    static void GetPlacesNameAndHelp(const TRENodeVector& places, TString& title, TString& help);
    static TString NameForQueryAlias(KFDictionaryRef criteria, const TRENode& savedFile, const TRENode& here,
                                     QueryCreatedFor purpose);
    static TString NameWithoutCannedSearch(const TRENode& node);
    // The node's grandparent when that is a canned search, else the node itself.
    static TRENode CannedSearchForNode(const TRENode& node);
    static TString SavedQueryName(const TRENode& file);

    // -- Creation, the registries and the built-in searches.

    static TRENode CreateMDQueryAliasNode(const TString& rawQuery, KFDictionaryRef criteria,
                                          const TRENode& here, QueryCreatedFor purpose,
                                          const TRENode& savedFile, const TRENode& library,
                                          const TRENode& origin, const TString& snapshotPath,
                                          bool notUserFilesOnly, bool notRovanFilesOnly, bool backupBrowser,
                                          KFDictionaryRef viewSettings, KFArrayRef suggestedAttributes,
                                          bool holdResultsWhileTyping, TBackupQueryStyle style);
    // The search custom node of the node, or null.
    static TMDQueryAliasNode* ForNode(const TRENode& node);
    static TMDQueryAliasNode* ForSavedFileNode(const TRENode& file);
    void SetSavedFileNode(const TRENode& file);
    static TRENode QueryNodeForSearch(const TRENode& node);
    static TRENode QueryNodeForSavedSearch(const TRENode& file);
    static TRENode QueryNodeForCannedSearch(const TRENode& package);
    static TRENode QueryForLibrary(const TRENode& package, bool create);
    static TRENode AllShared(bool create);
    static TRENode SharedWithMe(bool create);
    static TRENode SharedByMe(bool create);
    static TRENode SearchForCannedSearch(const TRENode& node);
    static TRENode QueryNodeForTag(const TRENode& tag, bool backupBrowser, const TString& snapshotPath);
    static bool IsBuiltInSearch(const TRENode& node);
    // Whether the node is the Recents search.
    static bool IsAllMyFilesSearch(const TRENode& node);
    static bool IsSharedSmartSearch(const TRENode& node);

    // -- Answers.

    bool IsTagSearch() const { return static_cast<bool>(fTagNode); }
    TString TagName() const;
    bool IsDocumentLibrary() const;
    bool ContainsHits(const TRENode& node) const;
    TRENode NodeForSidebar() const;
    TRef<KFArrayRef> SuggestedAttributes() const { return fSuggestedAttributes; }
    TRENode GetDropTargetNode() const { return TRENode(); }

    void NodeChanged(const TRENode& observed, const TRENode& node, unsigned int property) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeQueryStopped(const TRENode&) override {}
    TRENode GetSource() const override { return ClientNode(); }
    TRENode FileOpNode() const override { return fSavedFile; }
    uint32_t GetPermissions(uint32_t mask) const override;
    TRENode FindChild(const TString& name) const override;
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override;
    TString Name() const override;
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    // A tag search: the sidebar's circle of the tag's label, 12 by 12; otherwise none.
    TQORef<QOImage> IconImage(uint32_t size, double scale, bool flag) const override;
    bool IconIsFetched() const override;
    bool AcceptsDrag(const TDropOperation&) const override { return IsTagSearch(); }
    int16_t DropAction(const TDropOperation&, int16_t) const override { return IsTagSearch() ? 4 : 0; }
    // A tag search tags what is dropped on it when all of it can take tags (0), else nothing (6);
    // any other search takes no drop (6).
    OSStatus ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin, bool onItem) override;
    RegistryID ViewSettingsRegID() const override { return fViewSettingsRegID; }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    OSStatus StartObserving(TNodeObserver& observer, NodeNotificationOptions options) override;
    void StopObserving(TNodeObserver& observer, NodeNotificationOptions options) override;
    void ForwardNodeEvent(const TNodeEvent& event) override;
    RegistryID PreGlacineViewOptionsRegID() const override { return RegistryID(-1); }
    // The view style of searches lives in preferences shared by all of them: the Recents search's
    // switch in 95 and style in 212 and 213, a tag search's style per tag name, every other
    // search's in 94, 185 and 186. The setters answer whether the value changed.
    bool BrowseWithCustomViewStyle() const override;
    bool SetBrowseWithCustomViewStyle(bool value) override;
    bool RemoveBrowseWithCustomViewStyle() override;
    int32_t SavedViewStyleVersion() const override;
    bool SetSavedViewStyleVersion(int32_t version) override;
    TViewStyle SavedViewStyle() const override;
    bool SetSavedViewStyle(TViewStyle style) override;
    TViewStyle DefaultViewStyle() const override;
    // The base's icon settings arranged by last-opened date (the Recents search) or by name.
    OSStatus GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const override;
    // CopyDefaultListViewSettings; -8051 when it is empty.
    OSStatus GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const override;
    // The list settings of searches (see ViewSettingsSeams::copyDefaultListViewSettings), or null.
    static TRef<KFMutableDictionaryRef> CopyDefaultListViewSettings();
    // A tag search keeps its settings per tag name; a search whose file carries its settings
    // (registry id -1) saves the file with each change.
    KFMutableDictionaryRef ViewSettingsDictionary() const override;
    void SetViewSettingsDictionary(KFDictionaryRef dictionary) const override;
    // A newly shown metadata column is fetched: the query is set again with it.
    OSStatus SetExtendedListViewSettings(OSType code, KFDictionaryRef dictionary) override;
    TRENode ResolveChildNode(const TRENode& child) const override;

    // -- What tests and the creation path read.
    const TString& RawQuery() const { return fRawQuery; }
    const TString& InitialRawQuery() const { return fInitialRawQuery; }
    const TString& SearchString() const { return fSearchString; }
    KFDictionaryRef Criteria() const { return fCriteria.get(); }
    SearchScope Scope() const { return fScope; }
    TRENode SavedFile() const { return fSavedFile; }
    TRENode OriginSavedSearch() const { return fOriginSavedSearch; }
    TRENode HereNode() const { return fHereNode; }
    TRENode LibraryNode() const { return fLibraryNode; }
    TRENode TagNode() const { return fTagNode; }
    TRENode HitsContainer() const { return fHitsContainer; }
    QueryCreatedFor CreationPurpose() const { return fCreationPurpose; }
    bool IsSaved() const { return fSaved; }
    bool IsModified() const { return fModified; }
    // Whether the search bar shows the scope bar and the criteria rows for this search.
    bool ScopeIsVisible() const { return fScopeIsVisible; }
    void SetScopeIsVisible(bool visible) { fScopeIsVisible = visible; }
    bool CriteriaAreVisible() const { return fCriteriaAreVisible; }
    void SetCriteriaAreVisible(bool visible) { fCriteriaAreVisible = visible; }
    // The two option flags a refinement of the search takes over.
    bool NotUserFilesOnly() const { return fNotUserFilesOnly; }
    bool NotRovanFilesOnly() const { return fNotRovanFilesOnly; }
    bool IsConfigured() const { return fConfigured; }
    bool OpenSyncCompleted() const { return fOpenSyncCompleted; }
    bool CloseWhenUnobserved() const { return fCloseWhenUnobserved; }
    const std::vector<SearchScopeDefinition>& ScopeList() const { return fScopeList; }
    unsigned int SelectedScopeIndex() const { return fSelectedScopeIndex; }
    const TMDQueryDefinition& CurrentDefinition() const { return fCurrentDefinition; }

protected:
    TMDQueryAliasNode(QueryCreatedFor purpose, const TRENode& savedFile, const TString& snapshotPath,
                      bool notUserFilesOnly, bool notRovanFilesOnly, bool backupBrowser,
                      bool holdResultsWhileTyping);
    ~TMDQueryAliasNode() override;

private:
    friend class StFetchAndReleaseNodeForQuery;

    void SetTagInternal(const TRENode& tag);
    TRef<KFMutableArrayRef> CopyValueList() const;

    std::vector<SearchScopeDefinition> fScopeList;
    std::vector<SearchScopeDefinition> fScopeListAtLastChange;
    TString fSnapshotPath;
    unsigned int fSelectedScopeIndex = 0;
    TRENode fHitsContainer;
    TRENode fSavedFile;
    TRENode fLibraryNode;
    TRENode fOriginSavedSearch;
    TString fRawQuery{"false"};
    TString fInitialRawQuery;
    TString fSearchString;
    TRef<KFDictionaryRef> fCriteria;
    QueryCreatedFor fCreationPurpose = 0;
    SearchScope fScope = 'SCev';
    bool fCloseWhenUnobserved = true;
    bool fSaved = false;
    bool fNotUserFilesOnly = false;
    bool fNotRovanFilesOnly = false;
    bool fFetchMenuRelevance = false;
    bool fModified = false;
    bool fFirstResetPending = false;
    bool fBackupBrowser = false;
    bool fHoldResultsWhileTyping = false;
    bool fConfigured = false;
    bool fScopeIsVisible = false;
    bool fCriteriaAreVisible = false;
    bool fStopped = false;
    bool fOpenSyncCompleted = false;
    TRENode fHereNode;
    RegistryID fViewSettingsRegID = RegistryID(327);
    TRef<KFArrayRef> fSuggestedAttributes;
    TRef<KFArrayRef> fColumnAttributes;
    TRENode fTagNode;
    TMDQueryDefinition fCurrentDefinition;
    TRunAfterToken fResultsToken;
    // Whether the results are held back by this node and the pending call behind
    // `fResultsToken` still has to let them through (main thread).
    std::shared_ptr<bool> fResultsHeld;
};

// The scope-bound builder every search is made through: callers describe the search and ask for
// its query node.
class StFetchAndReleaseNodeForQuery {
public:
    using QueryCreatedFor = TMDQueryAliasNode::QueryCreatedFor;

    StFetchAndReleaseNodeForQuery() = default;
    void SetSavedFileNode(const TRENode& file, QueryCreatedFor purpose, const TString& snapshotPath);
    void SetQuerySpec(const TString& rawQuery, KFDictionaryRef criteria, QueryCreatedFor purpose,
                      const TString& snapshotPath, bool backupBrowser);
    void SetHereLocation(const TRENode& here);
    void SetSelectedScope(TMDQueryAliasNode::SearchScope scope);
    void SetSearchString(const TString& text, const TRENode& origin);
    static TRef<KFDictionaryRef> CreateCriteriaWithNewSearchString(KFDictionaryRef criteria,
                                                                   const TString& text);
    void MakeFilteredSearch(TMDQueryAliasNode* inside, const TString& text, const TString& snapshotPath);
    TRENode NodeForQueryAlias();

    TRENode fSavedFile;
    TRENode fLibraryNode;
    TRENode fHereNode;
    QueryCreatedFor fCreationPurpose = 0;
    TString fRawQuery;
    TString fInitialRawQuery;
    TRef<KFDictionaryRef> fCriteria;
    TRef<KFDictionaryRef> fViewSettings;
    TRef<KFArrayRef> fSuggestedAttributes;
    TString fSnapshotPath;
    TRENode fOriginSavedSearch;
    TRENode fResult;
    bool fNotUserFilesOnly = false;
    bool fNotRovanFilesOnly = false;
    bool fBackupBrowser = false;
    bool fHoldResultsWhileTyping = false;
    TRENode fTagNode;
};

// "~/" at the start stands for the home folder.
TString CreateExpandedPath(const TString& path);
// A one-element array comes back unchanged; otherwise groups of a scope followed by the paths
// excluded from it (elements starting with "-").
TRef<KFArrayRef> CreateScopesWithExclusions(KFArrayRef locations);

// Reads a saved-search file (or, when it cannot be read or is too new, the default description
// of TRENodeFactory::SmartPlist) into the outputs. The raw query, criteria and suggested
// attributes are replaced (by nothing when absent or of the wrong type); the view settings only
// for a current-format file; the two flags only when the file's "RawQueryDict" names them. A file
// of the old format (no version) keeps only the scope keys of its criteria. When not even the
// default description can be read, nothing is written. The file itself is only read.
void GetCriteriaAndOptionsForSavedSearch(const TRENode& file, TString& rawQuery, bool& notUserFilesOnly,
                                         bool& notRovanFilesOnly, TRef<KFDictionaryRef>& criteria,
                                         TRef<KFArrayRef>& suggestedAttributes,
                                         TRef<KFDictionaryRef>& viewSettings);
